#!/usr/bin/env python3
"""The checked copies check on one-file scratch trees: each kernel copy in shipped code is found where it is
written; what only looks like one (a comment, a string, a list's splice, the copies themselves, tests) is not."""
import os
import unittest

from scratch_tree import expect_found, expect_passed, run_check

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check_checked_copies.py")


def run(rel, text):
    return run_check(CHECK, {rel: text})


class CheckedCopies(unittest.TestCase):
    def test_scratch_files(self):
        found = [
            ("gallery/model/A.cpp", "void f() {\n    copy_file_range(in, nullptr, out, nullptr, n, 0);\n}\n", 2),
            ("installer/core/A.cpp", "bool f() { return ::sendfile(out, in, &offset, n) > 0; }\n", 1),
            ("diagnostics/core/A.cpp", "ssize_t n = splice(in, nullptr, pipe, nullptr, size, 0);\n", 1),
            ("update/core/A.h", "inline void f() { sendfile64(o, i, nullptr, 4); }\n", 1),
        ]
        expect_found(self, run, found, "copies a file's bytes past the checked copy")
        passed = [
            ("platform/files/FileReplacement.cpp", "n = copy_file_range(in, &offset, out, nullptr, n, 0);\n"),
            ("platform/files/FileApiParts.h", "n = sendfile(out, in, &offset, chunk);\n"),
            ("gallery/view/A.h", "m_entries.splice(m_entries.end(), m_entries, entry);\nl->splice(e, o, x);\n"),
            ("gallery/model/A.cpp", "// not copy_file_range(in, out)\nauto s = \"sendfile(\";\n"),
            ("gallery/model/tests/A_test.cpp", "copy_file_range(in, nullptr, out, nullptr, n, 0);\n"),
        ]
        expect_passed(self, run, passed)


if __name__ == "__main__":
    unittest.main()
