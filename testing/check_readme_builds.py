#!/usr/bin/env python3
"""The README's other build commands configure as printed.

Every `make build ...` command the README prints (in backticks) is run by the
shell exactly as printed, with two changes that keep it cheap and out of the
tree: the target `build` becomes `configure` (no compiling), and the BUILD
folder is placed in a private temporary folder, removed afterwards. Each run
must succeed, and each -DSANITIZE=... list must reach CMake whole (the shell
once took the ';' of "address;undefined" as the end of the command). Then the
shared libraries of that build are built and linked (a few files: a library
linked with --no-undefined fails on any call its build's flags add and no
runtime of it answers, as the coverage callbacks of a fuzz build).
Exit code 1 and one line per fault.
"""
import argparse
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile


def commands(readme):
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    return [c for c in re.findall(r"`([^`\n]+)`", text) if c.startswith("make build ")]


def cache_value(build, name):
    try:
        with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
            for line in f:
                if line.startswith(name + ":"):
                    return line.rstrip("\n").split("=", 1)[1]
    except OSError:
        pass
    return None


def shared_libraries(build):
    """The outputs of the build's shared and module library links."""
    run = subprocess.run(["ninja", "-C", build, "-t", "targets", "all"], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True)
    found = []
    for line in run.stdout.splitlines():
        output, _, rule = line.partition(": ")
        if re.match(r"C(XX)?_(SHARED|MODULE)_LIBRARY_LINKER", rule):
            found.append(output)
    return found


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True)
    args = ap.parse_args()
    found = commands(os.path.join(args.source, "README.md"))
    faults = []
    if not found:
        faults.append("README.md prints no `make build ...` command")
    top = tempfile.mkdtemp(prefix="readme-builds-")
    try:
        for number, printed in enumerate(found):
            build = os.path.join(top, str(number))
            command = re.sub(r"^make build ", "make configure ", printed)
            command = re.sub(r"\bBUILD=\S+", "", command) + " BUILD=" + shlex.quote(build)
            run = subprocess.run(["sh", "-c", command], cwd=args.source, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, text=True)
            if run.returncode != 0:
                faults.append(f"{printed}: configure failed ({run.returncode}):\n{run.stdout[-3000:]}")
                continue
            wanted = re.search(r"-DSANITIZE=([^'\"\s]+)", printed)
            if wanted and cache_value(build, "SANITIZE") != wanted.group(1):
                faults.append(f"{printed}: SANITIZE reached CMake as {cache_value(build, 'SANITIZE')!r}, "
                              f"not {wanted.group(1)!r}")
            print(f"readme-builds: configures: {printed}")
            for library in shared_libraries(build):
                link = subprocess.run(["ninja", "-C", build, library], stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT, text=True)
                if link.returncode != 0:
                    faults.append(f"{printed}: {library} does not build:\n{link.stdout[-3000:]}")
                else:
                    print(f"readme-builds: links {library}: {printed}")
    finally:
        shutil.rmtree(top, ignore_errors=True)
    for fault in faults:
        print("readme-builds: " + fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
