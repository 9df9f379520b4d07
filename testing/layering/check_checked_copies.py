#!/usr/bin/env python3
"""Every copy of a file's bytes into another file goes through the checked copy.

The copies of platform/files (CopyOpenFileContentsAt and the copies by path in
FileApi.h, CopyWholeFile and the replacements from a file in
FileReplacement.h) take the file as it was checked (CCheckedFile,
platform/files/CheckedFile.h) and copy it only while it is that file,
unchanged, from before the first byte to after the last: never cut, never
another file's bytes. The kernel's copies (copy_file_range, sendfile, splice)
ask none of this, so this check fails on every call of one in the shipped
code (source_walk.py; tests, benchmarks, tools and fuzz targets apart)
outside the two files that make those copies. A list's splice (a.splice(...),
a->splice(...)) is no copy.

Exit code 1 and one line per call.
"""
import re
import sys

from check_terminal_prints import strip_comments_and_strings
from source_walk import check_main, line_faults, shipped_sources

# The checked copies themselves.
ALLOWED = {"platform/files/FileApiParts.h", "platform/files/FileReplacement.cpp"}
DOOR = "the checked copies of platform/files (CCheckedFile, CheckedFile.h)"

CALL = re.compile(r"(?<![\w.>])(?:::\s*)?(?:copy_file_range|sendfile|sendfile64|splice)\s*\(")


def faults_in(rel, text):
    return line_faults(rel, strip_comments_and_strings(text), lambda line: CALL.search(line),
                       lambda line: f"copies a file's bytes past the checked copy ({line}); copy with {DOOR}")


def all_faults(source):
    return [fault for rel, text in shipped_sources(source, allowed=lambda rel: rel in ALLOWED)
            for fault in faults_in(rel, text)]


if __name__ == "__main__":
    sys.exit(check_main("checked-copies", all_faults, "copy(ies) past the checked copy"))
