"""The C++ sources a source check reads, and the one list of the folders
that hold shipped code.

The shipped folders are read from the tree, not written down: every
top-level folder that holds code (a C or C++ source, a form or a
CMakeLists.txt anywhere below it) except the test support, the developer
tools and the fuzz targets (UNSHIPPED_TOP_FOLDERS) and the build's own
folders (BUILD_TOP_FOLDERS, hidden folders, build trees). A program folder
added later is therefore read by every check on its first day. Below a
shipped folder, tests, benchmarks and fuzz targets (SKIPPED_FOLDERS) are
not shipped either."""

import argparse
import fnmatch
import os
import re

SOURCE_EXT = (".cpp", ".h", ".hpp", ".cc", ".cxx", ".inl")
# What makes a folder one that holds code, besides SOURCE_EXT.
CODE_EXT = SOURCE_EXT + (".c", ".ui", ".in")
# Top-level folders with code that no program ships: test support, developer
# tools (stand-ins, probes, peers) and fuzz targets.
UNSHIPPED_TOP_FOLDERS = ("testing", "tools", "fuzz")
# Top-level folders of the repository, CI and the build itself, never a
# layer of the suite: CMake helpers, the dependency list, build trees
# (build*, or any folder with a CMakeCache.txt), CTest's own output.
BUILD_TOP_FOLDERS = (".*", "cmake", "deps", "build*", "Testing")
# Folders below a shipped folder that hold no shipped code.
SKIPPED_FOLDERS = ("tests", "guitests", "bench", "fuzz")
_SKIP_WALK = {".git", "corpus"}


def has_code(folder):
    """Whether a folder holds a source, a form or a CMakeLists.txt anywhere below it."""
    for _root, dirs, files in os.walk(folder):
        dirs[:] = [d for d in dirs if d not in _SKIP_WALK and not d.startswith("build")]
        if any(n.endswith(CODE_EXT) or n == "CMakeLists.txt" for n in files):
            return True
    return False


def is_build_folder(source, name):
    """Whether the top-level folder name belongs to the repository or the build, not to the suite."""
    return (any(fnmatch.fnmatchcase(name, pattern) for pattern in BUILD_TOP_FOLDERS)
            or os.path.exists(os.path.join(source, name, "CMakeCache.txt")))


def code_folders(source):
    """Every top-level folder of the tree that holds code, shipped or not, sorted."""
    return sorted(name for name in os.listdir(source)
                  if os.path.isdir(os.path.join(source, name)) and not is_build_folder(source, name)
                  and has_code(os.path.join(source, name)))


def shipped_folders(source):
    """The top-level folders whose code the programs ship, sorted."""
    return [name for name in code_folders(source) if name not in UNSHIPPED_TOP_FOLDERS]


def sources(source, top_folders, skipped_folders=(), allowed=lambda rel: False):
    """Yields (path relative to source, text) of every source file below
    top_folders, leaving out folders named in skipped_folders and the files
    allowed(rel) lets through."""
    for root, dirs, files in os.walk(source):
        dirs[:] = sorted(d for d in dirs if not d.startswith((".", "build")) and d not in skipped_folders)
        rel_root = os.path.relpath(root, source).replace(os.sep, "/")
        if rel_root == "." or rel_root.split("/")[0] not in top_folders:
            continue
        for name in sorted(files):
            rel = rel_root + "/" + name
            if not name.endswith(SOURCE_EXT) or allowed(rel):
                continue
            with open(os.path.join(root, name), encoding="utf-8", errors="replace") as f:
                yield rel, f.read()


def shipped_sources(source, allowed=lambda rel: False):
    """The sources of the shipped code (see above), as sources() yields them."""
    return sources(source, shipped_folders(source), SKIPPED_FOLDERS, allowed)


def strip_comments(text):
    """C++ text without its comments, each line where it was."""
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def line_faults(rel, code, matches, says):
    """One fault "rel:line: ..." for every line of code that matches(line);
    says(line) words it from the line's text."""
    return [f"{rel}:{number}: {says(line.strip())}"
            for number, line in enumerate(code.split("\n"), 1) if matches(line)]


def check_main(name, find_faults, summary):
    """A source check's command: reads --source, prints each fault of
    find_faults(source) after the check's name, then how many (summary
    words what they are) or "ok"; exit code 1 on any fault."""
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True)
    args = ap.parse_args()
    faults = find_faults(args.source)
    for fault in faults:
        print(f"{name}: {fault}")
    if faults:
        print(f"{name}: {len(faults)} {summary}")
        return 1
    print(f"{name}: ok")
    return 0
