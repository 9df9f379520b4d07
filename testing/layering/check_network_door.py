#!/usr/bin/env python3
"""Every network transfer and every use of TLS goes through the one door.

CHttpTransfer (platform/services/HttpTransfer.h) is the one place that makes
a QNetworkAccessManager or hands Qt a certificate, and before it does either
it initialises the TLS library (OpenSSL, which Qt's TLS backend loads) so
that the library keeps no exit handler: such a handler frees the state of
every thread at exit, and a network thread that ends after its owner
stopped waiting for it (Qt waits only for its run to end) frees its own
state again, so a program aborted at exit. Whoever initialises the library
first decides, so this check fails on any other way to Qt's network access
or TLS classes and on any direct use of OpenSSL's headers, in every folder
with code: the shipped programs, and the tests, benchmarks, tools and fuzz
targets as well, whose mains exit the same way (source_walk.py reads the
folders from the tree).

Exit code 1 and one line per use.
"""
import re
import sys

from check_terminal_prints import strip_comments_and_strings
from source_walk import check_main, code_folders, line_faults, sources

# The door itself.
ALLOWED = {"platform/services/HttpTransfer.cpp"}
DOOR = "CHttpTransfer (platform/services/HttpTransfer.h)"

PATTERNS = [
    re.compile(r"\bQNetworkAccessManager\b"),
    re.compile(r"\bQ(?:Ssl|Dtls)\w*"),
    re.compile(r"\bQ(?:TlsBackend|OcspResponse)\b"),
    re.compile(r"^\s*#\s*include\s*<openssl/"),
]


def faults_in(rel, text):
    return line_faults(rel, strip_comments_and_strings(text), lambda line: any(p.search(line) for p in PATTERNS),
                       lambda line: f"reaches Qt's network access or TLS past the door ({line}); "
                                    f"transfer with {DOOR}")


def all_faults(source):
    return [fault for rel, text in sources(source, code_folders(source), allowed=lambda rel: rel in ALLOWED) for fault in faults_in(rel, text)]


if __name__ == "__main__":
    sys.exit(check_main("network-door", all_faults, "use(s) past the door"))
