#!/usr/bin/env python3
"""The check of raw reads on one-file scratch trees: each way to open a file for reading is found where it is
written, in any shipped folder (one added later too); what only writes, creates or opens a folder, what only
looks like an open (a string, a comment, another object's open), the test and tool folders, the doors and a
listed function are not; a listed function lets through no other function of its file, and an entry whose
function reads nothing any more is a fault."""
import os
import unittest

from scratch_tree import expect_found, expect_passed, run_check

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check_outside_reads.py")


def run(rel, text):
    return run_check(CHECK, {rel: text})


class OutsideReads(unittest.TestCase):
    def test_reads_are_found(self):
        found = [
            ("gallery/model/A.cpp", "int f(const char* p)\n{\n    return openat(dir, p, O_RDONLY | O_CLOEXEC);\n}\n", 3),
            ("gallery/install/A.cpp", "int f() { return ::open(p, O_RDWR); }\n", 1),
            ("gallery/install/B.cpp", "int f() { return open(p, O_RDWR | O_CREAT, 0600); }\n", 1),
            ("platform/files/A.cpp", "int f(int flags) { return open(p, flags | O_CLOEXEC); }\n", 1),
            ("drawing/A.cpp", "int f()\n{\n    return openat(dir,\n                  name.c_str(),\n                  O_NONBLOCK);\n}\n", 3),
            ("pages/A.cpp", 'FILE* f() { return std::fopen(p, "rb"); }\n', 1),
            ("update/core/A.cpp", 'FILE* f() { return fopen(p, "a+"); }\n', 1),
            ("diagnostics/core/A.cpp", "FILE* f(const char* m) { return fopen(p, m); }\n", 1),
            ("platform/archive/A.cpp", "zip_t* f() { return zip_open(p, ZIP_CREATE, &e); }\n", 1),
            ("ipc/A.cpp", "void f() { std::ifstream in(p); }\n", 1),
            ("installer/core/A.cpp", "void f() { std::fstream io(p, std::ios::in | std::ios::out); }\n", 1),
            ("installer/wizard/A.cpp", "void f()\n{\n    QFile file(p);\n    file.open(QIODevice::ReadOnly);\n}\n", 4),
            ("inkprefs/core/A.cpp", "void f() { auto f = new QFile(p); f->open(QIODevice::ReadWrite); }\n", 1),
            ("gallery/view/A.cpp", "void f() { QFile::copy(a, b); }\n", 1),
            ("drawing/A.cpp", "QImage f(const QString& path)\n{\n    QImageReader reader(path);\n}\n", 3),
            ("drawing/B.cpp", "void f() { m_reader.reset(new QImageReader(m_source)); }\n", 1),
            ("installer/core/A.cpp", "void f()\n{\n    QTranslator found;\n    found.load(name, folder);\n}\n", 4),
            ("update/core/A.cpp", "void f() { QSettings settings(file, QSettings::IniFormat); }\n", 1),
            # Program folders are read from the tree: the markup child's, and one added later.
            ("markuplayout/main.cpp", "int main() { return open(argv[1], O_RDONLY); }\n", 1),
            ("lantern/core/deep/A.h", 'inline FILE* f() { return fopen(p, "r"); }\n', 1),
            # A listed function lets the rest of its file through no more than any other file.
            ("ipc/IPCSocket.cpp", "long LookUpPeerSocketOwner(int d)\n{\n    std::ifstream in(p);\n}\n\n"
                                  "void Other()\n{\n    std::ifstream in(q);\n}\n", 8),
        ]
        expect_found(self, run, found, "raw open for reading")

    def test_what_reads_nothing_from_outside_passes(self):
        passed = [
            ("gallery/model/A.cpp", "int f() { return openat(dir, n, O_WRONLY | O_CREAT | O_TRUNC, 0644); }\n"),
            ("gallery/model/A.cpp", "int f() { return open(p, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600); }\n"),
            ("gallery/model/A.cpp", 'int f() { return openat(dir, ".", O_TMPFILE | O_RDWR, 0600); }\n'),
            ("gallery/model/A.cpp", "int f() { return openat(dir, n, O_RDONLY | O_DIRECTORY | O_NOFOLLOW); }\n"),
            ("gallery/model/A.cpp", "int f() { return openat(dir, n, O_PATH | O_NOFOLLOW | O_CLOEXEC); }\n"),
            ("pages/A.cpp", 'void f() { fopen(p, "w"); fopen(p, "wbe"); fopen(p, "ab"); fopen(p, "w+"); }\n'),
            ("pages/A.cpp", "void f() { zip_fdopen(file.Fd(), 0, &e); std::ofstream out(p); }\n"),
            ("pages/A.cpp", "#include <fstream>\n"),
            ("pages/A.cpp", "void f() { QFile file(p); file.open(QIODevice::WriteOnly | QIODevice::Text); }\n"),
            ("pages/A.cpp", "void f() { QBuffer buffer(&b); buffer.open(QIODevice::ReadOnly); }\n"),
            ("pages/A.cpp", "void f() { QFile file; file.open(opened.Fd(), QIODevice::ReadOnly); }\n"),
            ("pages/A.cpp", 'void f() { QImageReader reader(&buffer); QImageReader icon(":/images/a.png"); }\n'),
            ("pages/A.cpp", 'void f() { QTranslator t; t.load(reinterpret_cast<const uchar*>(b.data()), n); }\n'),
            ("pages/A.cpp", "void f() { m_device->open(QIODevice::ReadOnly); port.Open(name); reopen(x); }\n"),
            ("pages/A.cpp", '// open(p, O_RDONLY)\n/* fopen(p, "r") */\nconst char* m = "open(p, O_RDONLY)";\n'),
            ("gallery/model/A.cpp", "bool open = false;\nbool isOpen() { return open; }\n"),
            ("gallery/model/tests/A_test.cpp", "int f() { return open(p, O_RDONLY); }\n"),
            ("lantern/bench/A_bench.cpp", "int f() { return open(p, O_RDONLY); }\n"),
            ("tools/probe/main.cpp", "int f() { return open(p, O_RDONLY); }\n"),
            ("testing/Sandbox.cpp", "int f() { return open(p, O_RDONLY); }\n"),
            ("fuzz/A.cpp", "int f() { return open(p, O_RDONLY); }\n"),
            ("platform/files/OutsideFile.cpp", "int f() { return ::openat(dir, n, O_RDONLY | O_NONBLOCK); }\n"),
            ("ipc/IPCSocket.cpp", "long LookUpPeerSocketOwner(int d)\n{\n    std::ifstream in(p);\n}\n"),
            ("didir/devices/HidDevice.cpp", "int IHidDevice::Open(const char* path, int flags)\n{\n"
                                            "    return ::open(path, flags | O_CLOEXEC);\n}\n"),
        ]
        expect_passed(self, run, passed)

    def test_an_entry_that_reads_nothing_is_stale(self):
        code, output = run("platform/app/ProcessList.cpp", "QByteArray ReadProcFile(const QString& p)\n{\n"
                                                           "    return ReadOutsideFile(p);\n}\n")
        self.assertEqual(code, 1, output)
        self.assertIn("platform/app/ProcessList.cpp:ReadProcFile: listed in ALLOWED but reads nothing", output)


if __name__ == "__main__":
    unittest.main()
