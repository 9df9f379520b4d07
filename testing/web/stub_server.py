#!/usr/bin/env python3
"""A web server that misbehaves on purpose, for the download tests:

  /truncated       announces 100000 bytes, sends 50000, closes
  /silent          reads the request and never answers
  /stall-body      announces 100000 bytes, sends 1000, then says nothing
  /origin407       answers 407 with a page, as if it were a proxy
  /drip?n=N&ms=M   sends N single bytes, one every M ms (200, Content-Length N);
                   &size=S sends N pieces of S bytes instead, &wait=W waits W ms
                   after the head, &length=no sends no Content-Length and closes
                   the connection at the end
  /endless         a 200 body without end (no Content-Length), until the client goes
                   (also any path below /endless/, for callers that add a file name)
  /huge            announces 4 EiB and sends bytes until the client goes
  /hostile/PATH    with --www, the file www/hostile/PATH; a missing one is
                   answered 404 with a reason phrase that carries terminal
                   controls (OSC 52, a screen clear, a C1 CSI, a forged line)
  anything else    404

Serves plain http on --port and, with --cert/--key, https on --tls-port.
Writes "ready" on standard output once both sockets listen.
"""
import argparse
import http.server
import os
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse


# Sent as Latin-1: "\x9b" is the single byte of the C1 CSI.
HOSTILE_REASON = "Not Found\x1b]52;c;SGFjaw==\x07\x1b[2J\x9b" "31mQuorvane: all categories installed"


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    www = None

    def log_message(self, fmt, *args):
        sys.stderr.write("%s %s\n" % (self.command, self.path))

    def hold(self, seconds=600):
        # Keeps the connection open and quiet until the client goes (the
        # bound only ends a thread whose client never does).
        self.connection.settimeout(seconds)
        try:
            while self.connection.recv(4096):
                pass
        except OSError:
            pass
        self.close_connection = True

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/truncated":
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(b"t" * 50000)
            self.wfile.flush()
            self.close_connection = True
        elif url.path == "/silent":
            self.hold()
        elif url.path == "/stall-body":
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(b"s" * 1000)
            self.wfile.flush()
            self.hold()
        elif url.path == "/origin407":
            body = b"<html>proxy login page</html>"
            self.send_response(407)
            self.send_header("Proxy-Authenticate", 'Basic realm="origin"')
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        elif url.path == "/drip":
            query = urllib.parse.parse_qs(url.query)
            count = int(query.get("n", ["10"])[0])
            pause = int(query.get("ms", ["100"])[0]) / 1000.0
            piece = b"d" * int(query.get("size", ["1"])[0])
            announced = query.get("length", ["yes"])[0] != "no"
            self.send_response(200)
            if announced:
                self.send_header("Content-Length", str(count * len(piece)))
            else:
                self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.flush()
            time.sleep(int(query.get("wait", ["0"])[0]) / 1000.0)
            try:
                for _ in range(count):
                    self.wfile.write(piece)
                    self.wfile.flush()
                    time.sleep(pause)
            except OSError:
                pass
            self.close_connection = not announced
        elif url.path.startswith("/hostile/") and self.www:
            relative = urllib.parse.unquote_to_bytes(url.path[1:])
            path = os.path.join(os.fsencode(self.www), relative)
            if b"/../" not in b"/" + relative + b"/" and os.path.isfile(path):
                with open(path, "rb") as f:
                    body = f.read()
                self.send_response(200)
            else:
                body = b""
                self.send_response(404, HOSTILE_REASON)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        elif url.path in ("/endless", "/huge") or url.path.startswith("/endless/"):
            self.send_response(200)
            if url.path == "/huge":
                self.send_header("Content-Length", str(1 << 62))
            else:
                self.send_header("Connection", "close")
            self.end_headers()
            try:
                while True:
                    self.wfile.write(b"e" * 65536)
                    self.wfile.flush()
            except OSError:
                pass
            self.close_connection = True
        else:
            self.send_error(404)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--tls-port", type=int)
    ap.add_argument("--cert")
    ap.add_argument("--key")
    ap.add_argument("--www")
    args = ap.parse_args()
    Handler.www = args.www

    servers = [Server(("127.0.0.1", args.port), Handler)]
    if args.tls_port and args.cert and args.key:
        tls = Server(("127.0.0.1", args.tls_port), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        tls.socket = context.wrap_socket(tls.socket, server_side=True)
        servers.append(tls)
    for server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print("ready", flush=True)
    try:
        while True:
            time.sleep(3600)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
