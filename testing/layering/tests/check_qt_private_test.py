#!/usr/bin/env python3
"""The Qt version check on scratch trees: a tree whose CMake names the version and stops for another, and whose
sources that include a private header refuse another Qt, passes; a version not named or not compared, a source
without the refusal or with another version's, in any folder with code, is found; a source that includes no
private header (or only mentions one in a comment) needs no refusal."""
import os
import unittest

from scratch_tree import run_check

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check_qt_private.py")

CMAKE = ("find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui)\n"
         "set(VX_QT_PRIVATE_VERSION 6.4.2)\n"
         "if(NOT Qt6Gui_VERSION VERSION_EQUAL VX_QT_PRIVATE_VERSION)\n"
         "  message(FATAL_ERROR \"Qt ${Qt6Gui_VERSION} (not ${VX_QT_PRIVATE_VERSION})\")\n"
         "endif()\n")
PRIVATE = "#include <QtGui/private/qtextengine_p.h>\n"
REFUSAL = 'static_assert(QT_VERSION == QT_VERSION_CHECK(6, 4, 2), "written for Qt 6.4.2");\n'


def run(files):
    return run_check(CHECK, files)


class QtPrivate(unittest.TestCase):
    def test_trees(self):
        cases = [
            ("private headers with the refusal", {"CMakeLists.txt": CMAKE, "drawing/A.cpp": PRIVATE + REFUSAL,
                                                  "pages/rich/B.cpp": PRIVATE + REFUSAL}, None),
            ("no private header", {"CMakeLists.txt": CMAKE, "drawing/A.cpp": "#include <QTextLayout>\n"}, None),
            ("a private header in a comment", {"CMakeLists.txt": CMAKE,
                                               "drawing/A.cpp": "// " + PRIVATE + "/*\n" + PRIVATE + "*/\n"},
             None),
            ("no refusal", {"CMakeLists.txt": CMAKE, "drawing/A.cpp": PRIVATE}, "drawing/A.cpp: includes"),
            ("a refusal in a comment", {"CMakeLists.txt": CMAKE, "drawing/A.cpp": PRIVATE + "// " + REFUSAL},
             "drawing/A.cpp: includes"),
            ("another version's refusal",
             {"CMakeLists.txt": CMAKE, "drawing/A.cpp": PRIVATE + REFUSAL.replace("4, 2", "5, 0")},
             "drawing/A.cpp: includes"),
            ("a test without the refusal", {"CMakeLists.txt": CMAKE, "pages/rich/tests/A_test.cpp": PRIVATE},
             "pages/rich/tests/A_test.cpp: includes"),
            ("a private header in quotes", {"CMakeLists.txt": CMAKE, "tools/probe/A.cpp": '#include "private/qtextengine_p.h"\n'},
             "tools/probe/A.cpp: includes"),
            ("no version named", {"CMakeLists.txt": "find_package(Qt6 6.4 REQUIRED COMPONENTS Gui)\n",
                                  "drawing/A.cpp": PRIVATE + REFUSAL}, "CMakeLists.txt: names no Qt version"),
            ("a version named only in a comment", {"CMakeLists.txt": "# set(VX_QT_PRIVATE_VERSION 6.4.2)\n",
                                                   "drawing/A.cpp": PRIVATE + REFUSAL},
             "CMakeLists.txt: names no Qt version"),
            ("a version never compared", {"CMakeLists.txt": "set(VX_QT_PRIVATE_VERSION 6.4.2)\n",
                                          "drawing/A.cpp": PRIVATE + REFUSAL},
             "CMakeLists.txt: does not stop for another Qt"),
            ("a version compared only for a warning",
             {"CMakeLists.txt": CMAKE.replace("FATAL_ERROR", "WARNING"), "drawing/A.cpp": PRIVATE + REFUSAL},
             "CMakeLists.txt: does not stop for another Qt"),
        ]
        for name, files, fault in cases:
            with self.subTest(name):
                code, output = run(files)
                self.assertEqual(code, 0 if fault is None else 1, output)
                if fault:
                    self.assertIn("qt-private: " + fault, output)


if __name__ == "__main__":
    unittest.main()
