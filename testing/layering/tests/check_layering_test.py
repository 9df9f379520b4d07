#!/usr/bin/env python3
"""The layering check on small scratch trees: a folder it has no rule for is a fault that names the folder,
never a silent skip; the folders it skips by name stay skipped; a folder whose row says Qt Gui gets no Qt
Widgets, neither by a link nor through platform/ui."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check_layering.py")

# A tree that passes: one platform library and one program with a family folder, test and data folders.
BASE = {
    "platform/core/Text.cpp": '#include "platform/core/Text.h"\n',
    "platform/core/Text.h": "",
    "diagnostics/CMakeLists.txt": "",
    "diagnostics/main.cpp": '#include "diagnostics/ui/Window.h"\n',
    "diagnostics/core/CMakeLists.txt": "",
    "diagnostics/core/Report.cpp": '#include "platform/core/Text.h"\n',
    "diagnostics/ui/CMakeLists.txt": "",
    "diagnostics/ui/Window.h": '#include "diagnostics/core/Report.h"\n',
    "diagnostics/ui/settings/Ports.cpp": "",
    "diagnostics/ui/tests/x11/Window_test.cpp": "",
    "diagnostics/translations/VXDiagnostics_de.ts": "",
    "diagnostics/ui/imgs/Diagnostics.png": "",
    "docs/notes.md": "",
    "cmake/VxHelpers.cmake": "",
    "build-asan/gen/moc_Window.cpp": "",
    "out/CMakeCache.txt": "",
    "out/gen/BuildInfo.cpp": "",
    ".ci/run": "",
}
GRAPH = "platform_core|STATIC_LIBRARY|platform/core|Qt6::Core|\n"


def run(extra_files, extra_graph=""):
    with tempfile.TemporaryDirectory() as tree:
        for rel, text in {**BASE, **extra_files}.items():
            path = os.path.join(tree, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        graph = os.path.join(tree, "targets.txt")
        with open(graph, "w", encoding="utf-8") as f:
            f.write(GRAPH + extra_graph)
        done = subprocess.run([sys.executable, CHECK, "--source", tree, "--graph", graph],
                              capture_output=True, text=True, check=False)
        return done.returncode, done.stdout + done.stderr


class UnknownFolders(unittest.TestCase):
    def test_scratch_tree(self):
        cases = [
            # (files added, graph lines added, fault that names the folder or None)
            ({}, "", None),
            ({"scratch/Thing.cpp": ""}, "", "scratch/: top-level folder with sources but no layering row"),
            ({"scratch/deep/Thing.h": ""}, "", "scratch/: top-level folder"),
            ({"scratch/CMakeLists.txt": ""}, "", "scratch/: top-level folder"),
            ({}, "scratch_lib|STATIC_LIBRARY|scratch|Qt6::Core|\n", "no layering row for the top-level folder 'scratch'"),
            ({"diagnostics/widgets/Panel.cpp": ""}, "", "diagnostics/widgets/: not a kind of program subfolder"),
            ({"diagnostics/widgets/Panel.ui": ""}, "", "diagnostics/widgets/: not a kind of program subfolder"),
            ({"diagnostics/ui/widgets/Panel.cpp": ""}, "", "diagnostics/ui/widgets/: not a kind of folder below"),
            ({"diagnostics/core/settings/Ports.cpp": ""}, "", None),
            # Data folders, skipped folders and targets of the top-level CMakeLists.txt.
            ({"diagnostics/artwork/logo.png": "", "build/x.cpp": "", "deps/x.cpp": ""}, "", None),
            ({}, "vx_all|UTILITY|||\n", None),
        ]
        for files, graph, fault in cases:
            with self.subTest(files=files, graph=graph):
                code, output = run(files, graph)
                if fault is None:
                    self.assertEqual(code, 0, output)
                else:
                    self.assertEqual(code, 1, output)
                    self.assertIn(fault, output)


# The Gui floors and the widget library below them, as they are linked today.
GUI_FLOORS = {
    "drawing/Canvas.cpp": '#include "platform/files/Path.h"\n',
    "pages/Page.cpp": '#include "drawing/Canvas.h"\n#include "platform/services/Proxy.h"\n',
    "pages/rich/Text.cpp": '#include "pages/Page.h"\n',
    "pages/rich/tests/Text_test.cpp": '#include "pages/rich/Text.h"\n',
    "platform/ui/Box.cpp": '#include "platform/core/Text.h"\n',
}
GUI_GRAPH = ("platform_ui|STATIC_LIBRARY|platform/ui|platform_core;Qt6::Widgets|platform_core;Qt6::Widgets\n"
             "drawing|STATIC_LIBRARY|drawing|platform_core;Qt6::Gui|platform_core;Qt6::Gui\n"
             "pages|STATIC_LIBRARY|pages|drawing|drawing\n"
             "pages_rich|STATIC_LIBRARY|pages/rich|pages;Qt6::GuiPrivate|pages\n"
             "vxtesting_guimain|OBJECT_LIBRARY|testing|Qt6::Widgets|Qt6::Widgets\n"
             "pages_rich_text_test|EXECUTABLE|pages/rich|vxtesting_guimain;pages_rich;Qt6::Widgets|\n")


class GuiIsNotWidgets(unittest.TestCase):
    def test_scratch_tree(self):
        ui_include = '#include "platform/ui/Box.h"\n'
        cases = [
            # (files changed, graph lines added, faults that name the target or file and the rule)
            ({}, "", []),
            ({}, "drawing_extra|STATIC_LIBRARY|drawing|drawing;Qt6::Widgets|drawing;Qt6::Widgets\n",
             ["target drawing_extra (drawing) links Qt6::Widgets: rule 'drawing' allows Qt Gui only"]),
            ({}, "pages_extra|STATIC_LIBRARY|pages|pages;Qt6::Widgets|pages\n",
             ["target pages_extra (pages) links Qt6::Widgets: rule 'pages' allows Qt Gui only"]),
            ({}, "pages_rich_extra|STATIC_LIBRARY|pages/rich|pages_rich;Qt6::PrintSupport|\n",
             ["target pages_rich_extra (pages/rich) links Qt6::PrintSupport: rule 'pages/rich' allows Qt Gui"]),
            ({}, "pages_extra|STATIC_LIBRARY|pages|platform_ui|platform_ui\n",
             ["target pages_extra (pages) may not link platform_ui (platform/ui)",
              "target pages_extra (pages) ends up linking Qt6::Widgets: rule 'pages' allows Qt Gui only"]),
            ({}, "drawing_extra|STATIC_LIBRARY|drawing|platform_ui|\n",
             ["target drawing_extra (drawing) may not link platform_ui (platform/ui)",
              "rule 'drawing' allows Qt Gui only"]),
            ({"pages/Page.cpp": ui_include}, "",
             ["pages/Page.cpp:1: 'pages' may not include \"platform/ui/Box.h\""]),
            ({"pages/rich/Text.cpp": ui_include}, "",
             ["pages/rich/Text.cpp:1: 'pages/rich' may not include \"platform/ui/Box.h\""]),
            ({"drawing/Canvas.cpp": ui_include}, "",
             ["drawing/Canvas.cpp:1: 'drawing' may not include \"platform/ui/Box.h\""]),
            # A test of a Gui floor may have its QApplication; a benchmark too.
            ({}, "pages_bench|EXECUTABLE|pages/bench|pages;Qt6::Widgets|\n", []),
        ]
        for files, graph, faults in cases:
            with self.subTest(files=files, graph=graph):
                code, output = run({**GUI_FLOORS, **files}, GUI_GRAPH + graph)
                self.assertEqual(code, 1 if faults else 0, output)
                for fault in faults:
                    self.assertIn(fault, output)


if __name__ == "__main__":
    unittest.main()
