#!/usr/bin/env python3
"""The terminal door check on one-file scratch trees: each way past the door is found where it is written,
and what only looks like one (a string, a comment, a file stream, a traced category, the test and benchmark
folders, the door itself) is not."""
import os
import unittest

from scratch_tree import expect_found, expect_passed, run_check

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check_terminal_prints.py")


def run(rel, text):
    return run_check(CHECK, {rel: text})


class TerminalPrints(unittest.TestCase):
    def test_scratch_files(self):
        found = [
            ("installer/core/A.cpp", 'void f() {\n    std::cout << name << std::endl;\n}\n', 2),
            ("update/core/A.cpp", "void f() { std::cerr << x; }\n", 1),
            ("gallery/install/A.cpp", "using namespace std;\nvoid f() { clog << x; }\n", 2),
            ("diagnostics/core/A.cpp", 'void f() { printf("%s", name); }\n', 1),
            ("platform/files/A.cpp", 'void f() { std::fprintf(\n    stderr, "%s\\n", why); }\n', 2),
            ("inkprefs/core/A.cpp", "void f() { fwrite(text.data(), 1, text.size(), stdout); }\n", 1),
            ("installer/console/A.cpp", "void f() { QTextStream out(stdout); }\n", 1),
            ("didir/devices/A.cpp", "void f() { ::write(STDERR_FILENO, b, n); }\n", 1),
            ("pages/A.cpp", 'void f() { puts(line); }\n', 1),
            ("installer/wizard/A.cpp", 'void f() { qWarning("%s", text); }\n', 1),
            ("platform/app/A.h", 'inline void f() { perror("open"); }\n', 1),
            # Program folders are read from the tree: the markup child's, and one added later.
            ("markuplayout/Answer.cpp", 'void f() { fprintf(stderr, "%s", why); }\n', 1),
            ("lantern/main.cpp", 'void f() { std::cerr << name; }\n', 1),
            ("lantern/core/deep/A.h", 'inline void f() { puts(name); }\n', 1),
        ]
        expect_found(self, run, found, "writes to the terminal past the door")
        passed = [
            ("installer/core/A.cpp", 'void f() { WriteTerminalLine(TerminalStream::Error, "use std::cout"); }\n'),
            ("installer/core/A.cpp", "// std::cerr << x;\n/* printf(\"x\"); */\nint stdoutLines = 0;\n"),
            ("installer/core/A.cpp", "void f() { std::snprintf(b, sizeof b, \"%d\", n); fputs(line, m_log); }\n"),
            ("installer/core/A.cpp", "void f() { char c = '\"'; auto s = R\"(std::cout)\"; }\n"),
            ("diagnostics/main.cpp", 'void f() { qCDebug(lcStart) << "window shown"; }\n'),
            ("installer/tests/A_test.cpp", "void f() { std::cout << x; }\n"),
            ("update/bench/A_bench.cpp", 'void f() { printf("%d", n); }\n'),
            ("tools/probe/main.cpp", "void f() { std::cout << x; }\n"),
            ("testing/Sandbox.cpp", "void f() { std::cout << x; }\n"),
            ("lantern/guitests/A_test.cpp", "void f() { std::cout << x; }\n"),
            ("build-asan/lantern/moc_A.cpp", "void f() { std::cout << x; }\n"),
            ("platform/core/TerminalText.cpp", "void f() { std::cout << x; }\n"),
        ]
        expect_passed(self, run, passed)


if __name__ == "__main__":
    unittest.main()
