#!/usr/bin/env python3
"""Independent peer of the local IPC protocol, for tests and manual probing.

Written from the protocol description alone (Python standard library only), so
that what our library sends is checked against the protocol, not against our
own reader. Every event is printed to stdout as one JSON object per line.

Wire summary (all integers big-endian):
  frame         u32 body length, body
  body header   i32 message id, u8 kind (1 async, 2 request, 3 response),
                u32 request number for kinds 2 and 3, then the payload
  handshake     the server writes its 16-byte id first on every connection;
                the client's first frame is the registration: id 1, kind 1,
                i32 client id
  channel       1024 async: u32 number, i32 count, count x i32
                1025 request: the same after the request number
                1026 response: u32 result (3537 acknowledges)
  typed values  i32 count, then per value i32 block length and the block:
                u8 tag and the value (tags 1..11, see TAGS)
  discovery     UDP group 225.1.2.34 port 35000 on 127.0.0.1, TTL 0;
                query  i32 100 + 16-byte id (20 bytes)
                reply  i32 101 + 16-byte id + u16 port (22 bytes)

Commands:
  serve    run a server (channel receiver or typed-value echo) that can also
           answer discovery queries and announce itself
  find     discovery search for a server id
  post     post one channel message
  send     send one acknowledged channel message
  request  send a typed-value request and print the decoded response

Fault knobs (both ends where they make sense): --trickle (bytes one at a time),
--truncate (half a frame, then close), --reset (half a frame, then a reset),
--wrong-handshake (server id with its last byte changed), --unknown-kind (a
frame of kind 9 first), --hostile-count (a count far beyond the body).
"""

import argparse
import json
import select
import socket
import struct
import sys
import time

GROUP = "225.1.2.34"
DISCOVERY_PORT = 35000
LOOPBACK = "127.0.0.1"
QUERY_CODE = 100
REPLY_CODE = 101
IP_MULTICAST_ALL = 49

REGISTRATION_ID = 1
CHANNEL_POST_ID = 1024
CHANNEL_REQUEST_ID = 1025
CHANNEL_RESPONSE_ID = 1026
CHANNEL_ACK = 3537
HOSTILE_COUNT = 0x7FFFFFFF

# tag -> (name, pack format of the value or a special coding)
TAGS = {
    1: "u8", 2: "bool", 3: "char", 4: "u16", 5: "u32", 6: "float",
    7: "double", 8: "str", 9: "block", 10: "wstr", 11: "wchar",
}
TAG_BY_NAME = {name: tag for tag, name in TAGS.items()}


def emit(**event):
    sys.stdout.write(json.dumps(event) + "\n")
    sys.stdout.flush()


def server_id(args):
    if args.server_id:
        raw = bytes.fromhex(args.server_id)
        if len(raw) != 16:
            raise SystemExit("a server id has 16 bytes")
        return raw
    return ("%015d" % args.app).encode("ascii") + b"\0"


# ---------------------------------------------------------------- encoding

def frame(body):
    return struct.pack(">I", len(body)) + body


def header(message_id, kind, request_number=None):
    data = struct.pack(">iB", message_id, kind)
    if kind in (2, 3):
        data += struct.pack(">I", request_number)
    return data


def text_field(text):
    raw = text.encode("utf-8")[:65535]
    return struct.pack(">H", len(raw)) + raw


def encode_value(tag, value):
    if tag == 1:
        body = struct.pack(">B", value & 0xFF)
    elif tag == 2:
        body = struct.pack(">B", 1 if value else 0)
    elif tag == 3:
        body = struct.pack(">H", value & 0xFF)
    elif tag in (4, 11):
        body = struct.pack(">H", value & 0xFFFF)
    elif tag == 5:
        body = struct.pack(">I", value & 0xFFFFFFFF)
    elif tag == 6:
        body = struct.pack(">f", value)
    elif tag == 7:
        body = struct.pack(">d", value)
    elif tag in (8, 10):
        body = text_field(value)
    elif tag == 9:
        body = struct.pack(">i", len(value)) + value
    else:
        raise ValueError("tag %d" % tag)
    return struct.pack(">B", tag) + body


def encode_values(values, hostile=False):
    blocks = [encode_value(tag, value) for tag, value in values]
    count = HOSTILE_COUNT if hostile else len(blocks)
    return struct.pack(">i", count) + b"".join(struct.pack(">i", len(b)) + b for b in blocks)


class Truncated(Exception):
    pass


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if n < 0 or self.pos + n > len(self.data):
            raise Truncated("needs %d bytes at %d of %d" % (n, self.pos, len(self.data)))
        part = self.data[self.pos:self.pos + n]
        self.pos += n
        return part

    def unpack(self, fmt):
        return struct.unpack(fmt, self.take(struct.calcsize(fmt)))[0]

    def text(self):
        return self.take(self.unpack(">H")).decode("utf-8", "replace")


def decode_value(block):
    r = Reader(block)
    tag = r.unpack(">B")
    if tag == 1:
        value = r.unpack(">B")
    elif tag == 2:
        value = r.unpack(">B") != 0
    elif tag in (3, 4, 11):
        value = r.unpack(">H")
    elif tag == 5:
        value = r.unpack(">I")
    elif tag == 6:
        value = r.unpack(">f")
    elif tag == 7:
        value = r.unpack(">d")
    elif tag in (8, 10):
        value = r.text()
    elif tag == 9:
        value = r.take(r.unpack(">i")).hex()
    else:
        raise Truncated("invalid tag %d" % tag)
    return [TAGS[tag], value]


def decode_values(payload):
    r = Reader(payload)
    count = r.unpack(">i")
    values = []
    for _ in range(max(count, 0)):
        values.append(decode_value(r.take(r.unpack(">i"))))
    return values


def parse_values(spec):
    """"u32:7,wstr:abc,bool:1,block:0a0b" -> [(tag, value)]."""
    values = []
    for item in filter(None, (spec or "").split(",")):
        name, _, text = item.partition(":")
        tag = TAG_BY_NAME[name]
        if tag in (6, 7):
            value = float(text)
        elif tag in (8, 10):
            value = text
        elif tag == 9:
            value = bytes.fromhex(text)
        else:
            value = int(text, 0)
        values.append((tag, value))
    return values


def python_values(values):
    return [[TAGS[t], v.hex() if isinstance(v, bytes) else v] for t, v in values]


def split_body(body):
    r = Reader(body)
    message_id = r.unpack(">i")
    kind = r.unpack(">B")
    number = r.unpack(">I") if kind in (2, 3) else None
    return message_id, kind, number, body[r.pos:]


def channel_payload(number, params, hostile=False):
    count = HOSTILE_COUNT if hostile else len(params)
    return struct.pack(">Ii", number, count) + b"".join(struct.pack(">i", p) for p in params)


def decode_channel(payload):
    r = Reader(payload)
    number = r.unpack(">I")
    count = r.unpack(">i")
    params = [r.unpack(">i") & 0xFFFFFFFF for _ in range(max(count, 0))]
    return number, count, params


# ---------------------------------------------------------------- stream helpers

class Connection:
    """A blocking TCP stream with the fault knobs of the sending side."""

    def __init__(self, sock, args):
        self.sock = sock
        self.args = args
        self.buffer = b""

    def send_frame(self, body, faults=True):
        data = frame(body)
        if faults and (self.args.truncate or self.args.reset):
            self.sock.sendall(data[:max(1, len(data) // 2)])
            if self.args.reset:
                self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.sock.close()
            emit(event="cut", reset=bool(self.args.reset))
            raise SystemExit(0)
        if faults and self.args.trickle:
            for i in range(len(data)):
                self.sock.sendall(data[i:i + 1])
                time.sleep(0.0005)
        else:
            self.sock.sendall(data)

    def recv_exact(self, n, timeout):
        deadline = time.monotonic() + timeout
        while len(self.buffer) < n:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("timed out")
            ready, _, _ = select.select([self.sock], [], [], left)
            if not ready:
                continue
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("closed by peer")
            self.buffer += chunk
        part, self.buffer = self.buffer[:n], self.buffer[n:]
        return part

    def recv_frame(self, timeout):
        length = struct.unpack(">I", self.recv_exact(4, timeout))[0]
        if length > 16 * 1024 * 1024:
            raise ConnectionError("frame of %d bytes" % length)
        return self.recv_exact(length, timeout)


def connect(args):
    sock = socket.create_connection((LOOPBACK, args.port), timeout=args.timeout)
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    conn = Connection(sock, args)
    got = conn.recv_exact(16, args.timeout)
    if got != server_id(args):
        emit(event="handshake-mismatch", received=got.hex())
        raise SystemExit(2)
    conn.send_frame(header(REGISTRATION_ID, 1) + struct.pack(">i", args.client_id), faults=False)
    if args.unknown_kind:
        conn.send_frame(header(77, 9) + b"\0\0\0\0", faults=False)
    return conn


# ---------------------------------------------------------------- discovery

def multicast_socket():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((GROUP, DISCOVERY_PORT))
    s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, socket.inet_aton(GROUP) + socket.inet_aton(LOOPBACK))
    s.setsockopt(socket.IPPROTO_IP, IP_MULTICAST_ALL, 0)
    s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 0)
    s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(LOOPBACK))
    return s


def reply_datagram(sid, port):
    return struct.pack(">i", REPLY_CODE) + sid + struct.pack(">H", port)


def cmd_find(args):
    sid = server_id(args)
    s = multicast_socket()
    query = struct.pack(">i", QUERY_CODE) + sid
    start = time.monotonic()
    wait = args.timeout / 3.0
    for attempt in range(3):
        s.sendto(query, (GROUP, DISCOVERY_PORT))
        deadline = time.monotonic() + wait
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                break
            ready, _, _ = select.select([s], [], [], left)
            if not ready:
                continue
            data, source = s.recvfrom(1024)
            if source[0] != LOOPBACK or len(data) != 22:
                continue
            code, = struct.unpack(">i", data[:4])
            if code == REPLY_CODE and data[4:20] == sid:
                port, = struct.unpack(">H", data[20:22])
                emit(event="found", port=port, ms=(time.monotonic() - start) * 1000.0, attempts=attempt + 1)
                return 0
    emit(event="found", port=0, ms=(time.monotonic() - start) * 1000.0, attempts=3)
    return 0


# ---------------------------------------------------------------- clients

def cmd_post(args, acknowledged):
    conn = connect(args)
    params = [int(p, 0) for p in filter(None, (args.params or "").split(","))]
    payload = channel_payload(args.number, params, args.hostile_count)
    if not acknowledged:
        conn.send_frame(header(CHANNEL_POST_ID, 1) + payload)
        conn.sock.shutdown(socket.SHUT_WR)
        emit(event="posted")
        # Stay until the receiver closes (it has read everything then).
        try:
            while conn.sock.recv(4096):
                pass
        except OSError:
            pass
        return 0
    request_number = 0x5EED0001
    conn.send_frame(header(CHANNEL_REQUEST_ID, 2, request_number) + payload)
    try:
        while True:
            body = conn.recv_frame(args.timeout)
            message_id, kind, number, rest = split_body(body)
            if message_id == CHANNEL_RESPONSE_ID and kind == 3 and number == request_number:
                result, = struct.unpack(">I", Reader(rest).take(4))
                emit(event="ack", result=result, ok=result == CHANNEL_ACK)
                return 0
            emit(event="ignored", id=message_id, kind=kind)
    except (TimeoutError, ConnectionError, Truncated) as error:
        emit(event="ack", result=None, ok=False, error=str(error))
    return 0


def cmd_request(args):
    conn = connect(args)
    values = parse_values(args.values)
    request_number = 0x5EED0002
    if args.async_first:
        conn.send_frame(header(args.id, 1) + encode_values(values), faults=False)
    conn.send_frame(header(args.id, 2, request_number) + encode_values(values, args.hostile_count))
    try:
        while True:
            body = conn.recv_frame(args.timeout)
            message_id, kind, number, rest = split_body(body)
            if kind == 3 and number == request_number and message_id == args.response_id:
                emit(event="response", values=decode_values(rest))
                return 0
            emit(event="ignored", id=message_id, kind=kind)
    except (TimeoutError, ConnectionError, Truncated) as error:
        emit(event="response", values=None, error=str(error))
    return 0


# ---------------------------------------------------------------- server

class Peer:
    """One accepted connection of the server: handshake state and buffer."""

    def __init__(self, sock):
        self.conn = None
        self.sock = sock
        self.buffer = b""
        self.registered = False


def serve_frame(args, peer, body):
    message_id, kind, number, payload = split_body(body)
    conn = peer.conn
    if args.mode == "channel":
        if message_id in (CHANNEL_POST_ID, CHANNEL_REQUEST_ID):
            msg_number, count, params = decode_channel(payload)
            emit(event="message", id=message_id, kind=kind, number=msg_number, count=count, params=params)
            if message_id == CHANNEL_REQUEST_ID and kind == 2:
                if args.ack_delay:
                    time.sleep(args.ack_delay / 1000.0)
                if args.unknown_kind:
                    conn.send_frame(header(88, 9) + b"\0", faults=False)
                conn.send_frame(header(CHANNEL_RESPONSE_ID, 3, number) + struct.pack(">I", args.ack_result))
        else:
            emit(event="ignored", id=message_id, kind=kind)
        return
    # Typed-value echo: decode, print, answer requests with our own encoding.
    values = decode_values(payload)
    emit(event="values", id=message_id, kind=kind, values=values)
    if kind == 2:
        reencoded = [(TAG_BY_NAME[name], bytes.fromhex(v) if name == "block" else v) for name, v in values]
        extra = parse_values(args.extra_values)
        if args.unknown_kind:
            conn.send_frame(header(88, 9) + b"\0", faults=False)
        conn.send_frame(header(args.response_id, 3, number) + encode_values(reencoded + extra, args.hostile_count))


def cmd_serve(args):
    sid = server_id(args)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((LOOPBACK, args.port))
    listener.listen(64)
    port = listener.getsockname()[1]
    handshake = sid[:15] + bytes([sid[15] ^ 0x5A]) if args.wrong_handshake else sid
    group = None
    if args.publish:
        group = multicast_socket()
        for _ in range(3):
            group.sendto(reply_datagram(sid, port), (GROUP, DISCOVERY_PORT))
    emit(event="listening", port=port)
    peers = {}
    deadline = time.monotonic() + args.lifetime
    stdin_open = args.until_stdin_closes
    while time.monotonic() < deadline:
        watched = [listener] + [p.sock for p in peers.values()]
        if group:
            watched.append(group)
        if stdin_open:
            watched.append(sys.stdin)
        ready, _, _ = select.select(watched, [], [], 0.2)
        for r in ready:
            if r is sys.stdin:
                if not sys.stdin.readline():
                    return 0  # the test closed our input: stop
            elif r is listener:
                sock, _ = listener.accept()
                sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                peer = Peer(sock)
                peer.conn = Connection(sock, args)
                sock.sendall(handshake)
                peers[sock.fileno()] = peer
                emit(event="accepted")
            elif r is group:
                data, source = group.recvfrom(1024)
                if source[0] == LOOPBACK and len(data) == 20 and struct.unpack(">i", data[:4])[0] == QUERY_CODE:
                    if data[4:20] == sid:
                        for _ in range(3):
                            group.sendto(reply_datagram(sid, port), (GROUP, DISCOVERY_PORT))
            else:
                peer = peers[r.fileno()]
                try:
                    chunk = r.recv(65536)
                except OSError:
                    chunk = b""
                if not chunk:
                    emit(event="closed", registered=peer.registered)
                    del peers[r.fileno()]
                    r.close()
                    continue
                peer.buffer += chunk
                while len(peer.buffer) >= 4:
                    length = struct.unpack(">I", peer.buffer[:4])[0]
                    if len(peer.buffer) < 4 + length:
                        break
                    body, peer.buffer = peer.buffer[4:4 + length], peer.buffer[4 + length:]
                    try:
                        if not peer.registered:
                            message_id, kind, _, payload = split_body(body)
                            client_id = struct.unpack(">i", Reader(payload).take(4))[0]
                            peer.registered = message_id == REGISTRATION_ID and kind == 1
                            emit(event="registered", ok=peer.registered, client_id=client_id)
                        else:
                            serve_frame(args, peer, body)
                    except Truncated as error:
                        emit(event="undecodable", error=str(error))
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("command", choices=["serve", "find", "post", "send", "request"])
    parser.add_argument("--app", type=int, default=0, help="application number (server id from it)")
    parser.add_argument("--server-id", help="server id as 32 hex digits")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--client-id", type=int, default=1)
    parser.add_argument("--timeout", type=float, default=5.0, help="seconds")
    parser.add_argument("--number", type=int, default=0, help="channel message number")
    parser.add_argument("--params", help="channel parameters, comma separated")
    parser.add_argument("--id", type=int, default=40, help="typed-value request id")
    parser.add_argument("--response-id", type=int, default=41)
    parser.add_argument("--values", help="typed values: tag:value,... (tags: %s)" % ",".join(TAG_BY_NAME))
    parser.add_argument("--extra-values", help="values the echo server appends to every response")
    parser.add_argument("--async-first", action="store_true", help="send the values asynchronously first")
    parser.add_argument("--mode", choices=["channel", "values"], default="channel")
    parser.add_argument("--publish", action="store_true", help="answer discovery queries and announce")
    parser.add_argument("--ack-result", type=int, default=CHANNEL_ACK)
    parser.add_argument("--ack-delay", type=int, default=0, help="milliseconds before acknowledging")
    parser.add_argument("--lifetime", type=float, default=30.0, help="seconds a server runs at most")
    parser.add_argument("--until-stdin-closes", action="store_true", help="a server stops when its input closes")
    parser.add_argument("--trickle", action="store_true")
    parser.add_argument("--truncate", action="store_true")
    parser.add_argument("--reset", action="store_true")
    parser.add_argument("--wrong-handshake", action="store_true")
    parser.add_argument("--unknown-kind", action="store_true")
    parser.add_argument("--hostile-count", action="store_true")
    args = parser.parse_args()
    if args.command == "serve":
        return cmd_serve(args)
    if args.command == "find":
        return cmd_find(args)
    if args.command == "request":
        return cmd_request(args)
    return cmd_post(args, args.command == "send")


if __name__ == "__main__":
    sys.exit(main())
