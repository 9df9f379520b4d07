#!/usr/bin/env python3
"""Every line the programs write to the terminal goes through the one door.

WriteTerminalLine (platform/core/TerminalText.h) escapes controls, C1
controls, bytes that are not UTF-8 and bidi controls in text from outside,
so a collection's titles, a server's words or a file's name can neither
drive the terminal nor forge a line. This check fails on any other way to
standard output or error in the shipped code (tests, benchmarks, tools and
fuzz targets apart; the shipped folders are read from the tree, see
source_walk.py): the C++ and C streams (std::cout, std::cerr,
std::clog), printf, puts, putchar, perror, any use of stdout or stderr
(fprintf, fputs, fwrite, QTextStream, ...), write(2) to descriptor 1 or 2,
and Qt's logging without a category (qDebug, qInfo, qWarning, qCritical,
qFatal). Logging with a category (qCDebug, ...) is a trace: the programs
install the door's message handler, which escapes it like text from outside.

Exit code 1 and one line per use.
"""
import re
import sys

from source_walk import check_main, line_faults, shipped_sources

# Each entry says why it may write past the door.
ALLOWED = {
    # The door itself.
    "platform/core/TerminalText.cpp",
    # Relays the elevation tool's conversation as it arrives (its password
    # prompt has no line end; the elevated run is this program, whose lines
    # went through the door there).
    "platform/services/RunAsRoot.cpp",
    # The markup child answers the program that started it with one byte on
    # its standard output, a socket that program handed in, never a terminal.
    "markuplayout/main.cpp",
}
DOOR = "WriteTerminalLine (platform/core/TerminalText.h)"

PATTERNS = [
    re.compile(r"\b(?:std\s*::\s*)?(?:cout|cerr|clog|wcout|wcerr|wclog)\b"),
    re.compile(r"\b(?:std\s*::\s*)?(?:printf|vprintf|puts|putchar|perror|wprintf)\s*\("),
    re.compile(r"\b(?:stdout|stderr)\b"),
    re.compile(r"\b(?:write|dprintf|vdprintf)\s*\(\s*(?:1|2|STDOUT_FILENO|STDERR_FILENO)\s*,"),
    re.compile(r"\bq(?:Debug|Info|Warning|Critical|Fatal)\s*\("),
]


def strip_comments_and_strings(text):
    """Blanks comments, string and character literals, keeping line numbers."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("\n" * text.count("\n", i, end))
            i = end
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = text.find("(", i + 2)
            delimiter = text[i + 2:open_paren]
            end = text.find(")" + delimiter + '"', open_paren)
            end = n if end < 0 else end + len(delimiter) + 2
            out.append('""' + "\n" * text.count("\n", i, end))
            i = end
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def faults_in(rel, text):
    return line_faults(rel, strip_comments_and_strings(text), lambda line: any(p.search(line) for p in PATTERNS),
                       lambda line: f"writes to the terminal past the door ({line}); "
                                    f"compose a CTerminalLine and write it with {DOOR}")


def all_faults(source):
    return [fault for rel, text in shipped_sources(source, lambda rel: rel in ALLOWED) for fault in faults_in(rel, text)]


if __name__ == "__main__":
    sys.exit(check_main("terminal-prints", all_faults, "write(s) past the door"))
