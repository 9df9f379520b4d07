#!/usr/bin/env python3
"""Code that reads Qt's private classes says which Qt it was written for.

Qt's private headers (<QtGui/private/...>) change between versions without
notice, so code that reads them is written against one version: the top
CMakeLists.txt names it (set(VX_QT_PRIVATE_VERSION x.y.z)) and stops the
configuration for another Qt (Qt6Gui_VERSION VERSION_EQUAL ... with a
FATAL_ERROR), and every source that includes a private header refuses
another Qt itself (static_assert(QT_VERSION == QT_VERSION_CHECK(x, y, z),
...)), so that a build past CMake's check refuses it too. This check fails
when the version is not named, when CMake does not compare it, and on a
source that includes a private header without that static_assert for the
version named. It reads every folder with code (tests, tools and fuzz
targets too). Exit code 1 and one line per fault.
"""
import os
import re
import sys

from source_walk import check_main, code_folders, sources, strip_comments

NAMED = re.compile(r"^\s*set\s*\(\s*VX_QT_PRIVATE_VERSION\s+(\d+)\.(\d+)\.(\d+)\s*\)", re.M)
COMPARED = re.compile(r"\bQt6Gui_VERSION\s+VERSION_EQUAL\s+(?:\$\{)?VX_QT_PRIVATE_VERSION\b")
# A fatal message (its quoted texts may hold parentheses) that names the version.
REFUSED = re.compile(r'message\s*\(\s*FATAL_ERROR((?:"[^"]*"|[^)"])*)\)')
PRIVATE = re.compile(r'^\s*#\s*include\s*[<"](?:Qt\w+/)?private/', re.M)
ASSERTED = re.compile(r"static_assert\s*\(\s*QT_VERSION\s*==\s*QT_VERSION_CHECK\s*\(\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*\)")


def strip_cmake_comments(text):
    return re.sub(r"#[^\n]*", "", text)


def all_faults(source):
    faults = []
    top = os.path.join(source, "CMakeLists.txt")
    cmake = ""
    if os.path.exists(top):
        with open(top, encoding="utf-8", errors="replace") as f:
            cmake = strip_cmake_comments(f.read())
    named = NAMED.search(cmake)
    if not named:
        faults.append("CMakeLists.txt: names no Qt version for the code that reads Qt's private classes "
                      "(set(VX_QT_PRIVATE_VERSION x.y.z))")
    elif not COMPARED.search(cmake) or not any("${VX_QT_PRIVATE_VERSION}" in m for m in REFUSED.findall(cmake)):
        faults.append("CMakeLists.txt: does not stop for another Qt (if(NOT Qt6Gui_VERSION VERSION_EQUAL "
                      "VX_QT_PRIVATE_VERSION) message(FATAL_ERROR ... ${VX_QT_PRIVATE_VERSION} ...))")
    version = tuple(int(n) for n in named.groups()) if named else None
    shown = ".".join(map(str, version)) if version else "the version CMakeLists.txt names"
    for rel, text in sources(source, code_folders(source)):
        code = strip_comments(text)
        if not PRIVATE.search(code):
            continue
        asserted = [tuple(int(n) for n in m) for m in ASSERTED.findall(code)]
        if version is None or version not in asserted:
            faults.append(f"{rel}: includes Qt's private headers without refusing another Qt than {shown} "
                          f"(static_assert(QT_VERSION == QT_VERSION_CHECK(...), ...))")
    return faults


if __name__ == "__main__":
    sys.exit(check_main("qt-private", all_faults, "fault(s)"))
