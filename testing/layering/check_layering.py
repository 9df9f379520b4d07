#!/usr/bin/env python3
"""Layering check of the source tree: every folder includes and links only
what lies on its floor or below, and only the UI folders link Qt Gui/Widgets.

Reads the sources (quoted #include lines whose first part is a top folder of
the tree) and the link graph the configure step writes (cmake/VxLayering.cmake).
Exit code 1 and one line per fault when a rule is broken.

The rules (RULES below) are per folder, longest prefix first; a folder under
tests/, bench/ or a fuzz target may also include the test support of the
folders it may include, and testing/. No folder with sources goes unchecked: a
top-level folder with code without a row (source_walk.py finds them)
and a folder below a program that is not of a known kind (PROGRAM_KINDS,
FAMILY_FOLDERS) are faults.
"""
import argparse
import fnmatch
import os
import re
import sys

from source_walk import BUILD_TOP_FOLDERS, code_folders, has_code

# Floors named once, used in the rules.
PLATFORM_BASE = ["platform/core", "platform/files", "platform/xml", "platform/services", "platform/app",
                 "platform/archive"]
PLATFORM_ALL = PLATFORM_BASE + ["platform/ui"]
GALLERY = ["gallery/model", "gallery/install", "gallery/view"]
GALLERY_NOGUI = ["gallery/model", "gallery/install"]
PAGES = ["pages", "drawing"]
DIDIR_LOGIC = ["ipc", "didir/records", "didir/protocol", "didir/client", "didir/devices"]
# A program's core and console front-end: nothing that brings Qt Gui.
PROGRAM_CORE_CAN = PLATFORM_BASE + GALLERY_NOGUI + DIDIR_LOGIC

# folder pattern -> (may include, Qt Gui/Widgets linked directly, Gui/Widgets anywhere below)
#   gui: True  the folder's targets may link Qt6::Gui / Qt6::Widgets
#   widgets: False  a row that says Qt Gui only: no library or program of the folder links Qt Widgets,
#            directly or through what it links (its tests and benchmarks may, for their QApplication)
#   nogui: True  no target of the folder (tests included) has Gui/Widgets in its link closure
RULES = [
    ("platform", dict(inc=PLATFORM_BASE, gui=False)),  # the umbrella library
    ("platform/core", dict(inc=[], gui=False, nogui=False)),
    ("platform/files", dict(inc=["platform/core"], gui=False, nogui=False)),
    ("platform/xml", dict(inc=["platform/core", "platform/files"], gui=False, nogui=False)),
    ("platform/services", dict(inc=["platform/core", "platform/files", "platform/xml"], gui=False, nogui=False)),
    ("platform/app", dict(inc=["platform/core", "platform/files"], gui=False, nogui=False)),
    ("platform/archive", dict(inc=["platform/core", "platform/files"], gui=False, nogui=False)),
    ("platform/ui", dict(inc=PLATFORM_BASE, gui=True)),
    # platform/app: the markup layout child is started through its service for the suite's own programs.
    ("drawing", dict(inc=["platform/core", "platform/files", "platform/app"], gui=True, widgets=False)),
    # The child program that lays out markup from outside under limits: the drawing layer and Qt Gui only.
    ("markuplayout", dict(inc=["drawing", "platform/core", "platform/files"], gui=True, widgets=False)),
    ("pages/rich", dict(inc=["pages", "drawing"] + PLATFORM_BASE, gui=True, widgets=False)),
    ("pages", dict(inc=["drawing"] + PLATFORM_BASE, gui=True, widgets=False)),
    ("gallery/model", dict(inc=PLATFORM_BASE, gui=False, nogui=True)),
    ("gallery/install", dict(inc=["gallery/model"] + PLATFORM_BASE, gui=False, nogui=True)),
    # The item-package builders and readers turn page objects into packages and back.
    ("gallery/view", dict(inc=["gallery/model", "gallery/install", "drawing", "pages", "pages/rich"] + PLATFORM_BASE,
                          gui=False, widgets=False)),
    ("ipc", dict(inc=["platform/core", "platform/files"], gui=False, nogui=True)),
    ("didir/records", dict(inc=[], gui=False, nogui=True)),
    ("didir/protocol", dict(inc=["ipc", "didir/records", "platform/core", "platform/files"], gui=False,
                            nogui=True)),
    ("didir/client", dict(inc=["ipc", "didir/protocol", "didir/records", "platform/core", "platform/files"],
                          gui=False, nogui=True)),
    ("didir/devices", dict(inc=["ipc", "didir/records", "platform/core", "platform/files"], gui=False,
                           nogui=True)),
    ("didir/pointer", dict(inc=PLATFORM_BASE + DIDIR_LOGIC, gui=True, widgets=False)),
    # Programs: core/ (no widgets), console/, ui/ and wizard/ front-ends, main.cpp in the program folder.
    ("*/core", dict(program=True, inc=PROGRAM_CORE_CAN, gui=False, nogui=True)),
    ("*/console", dict(program=True, inc=PROGRAM_CORE_CAN, gui=False, nogui=True, own=["core"])),
    ("*/ui", dict(program=True, inc=PLATFORM_ALL + GALLERY + PAGES + DIDIR_LOGIC + ["didir/pointer"], gui=True,
                  own=["core"])),
    ("*/wizard", dict(program=True, inc=PLATFORM_ALL + GALLERY + PAGES + DIDIR_LOGIC + ["didir/pointer"],
                      gui=True, own=["core", "ui"])),
    ("installer", dict(program=True, inc=PLATFORM_ALL + GALLERY + PAGES + DIDIR_LOGIC, gui=True,
                       own=["core", "console", "ui", "wizard"])),
    ("diagnostics", dict(program=True, inc=PLATFORM_ALL + GALLERY + PAGES + DIDIR_LOGIC + ["didir/pointer"],
                         gui=True, own=["core", "ui"])),
    ("update", dict(program=True, inc=PLATFORM_ALL + GALLERY + PAGES + DIDIR_LOGIC, gui=True, own=["core", "ui"])),
    # The ink preferences need nothing but the platform.
    ("inkprefs", dict(program=True, inc=PLATFORM_ALL, gui=True, own=["core", "ui"])),
    ("officeaddon", dict(inc=PLATFORM_BASE, gui=False)),
    ("testing", dict(inc=["platform/core"], gui=True)),
    ("tools", dict(inc="*", gui=True)),
    ("fuzz", dict(inc="*", gui=True)),
]
for _pattern, _rule in RULES:
    _rule["pattern"] = _pattern
PROGRAM_FOLDERS = ["installer", "diagnostics", "update", "inkprefs"]
# The subfolders of a program, each declaring its own targets.
PROGRAM_SUBFOLDERS = ["core", "console", "ui", "wizard"]
# Every kind of folder with sources directly below a program folder.
PROGRAM_KINDS = PROGRAM_SUBFOLDERS + ["tests", "bench"]
# The folders of one tool or dialog family below a program's core/ or ui/
# (README, "How a program is built"), besides tests/ and bench/.
FAMILY_FOLDERS = {"diagnostics": ["about", "cameras", "settings"]}
# The top-level folders with code (source_walk.code_folders: the shipped
# folders and the test support, tools and fuzz targets), read from the tree
# in main(); every one of them needs a row in RULES. Folders of the
# repository, CI and the build (source_walk.BUILD_TOP_FOLDERS) are none.
TOP_FOLDERS = []
GUI_LIBS = {"Qt6::Gui", "Qt6::Widgets", "Qt6::PrintSupport", "Qt6::OpenGL", "Qt6::OpenGLWidgets", "Qt6::Svg",
            "Qt6::SvgWidgets"}
# The part of GUI_LIBS that brings Qt Widgets (Qt Print Support links Qt Widgets).
WIDGETS_LIBS = {"Qt6::Widgets", "Qt6::PrintSupport", "Qt6::OpenGLWidgets", "Qt6::SvgWidgets"}
SKIP_DIRS = {".git", "build", "corpus"}
SOURCE_EXT = (".cpp", ".h", ".hpp", ".cc", ".c", ".in")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def has_row(top):
    return any(pattern.split("/")[0] == top for pattern, _rule in RULES)


def check_top_folders(faults):
    """Every top-level folder with code has a row: a new layer is never left unchecked."""
    for name in TOP_FOLDERS:
        if not has_row(name):
            faults.append(f"{name}/: top-level folder with sources but no layering row (add its row to RULES "
                          f"in testing/layering/check_layering.py and to the README's layout table)")


def check_program_folder_kinds(source, faults):
    """Below a program, every folder with sources is of a known kind, and below its core/, console/, ui/ and
    wizard/ only tests/, bench/ and the program's family folders hold sources."""
    for program in PROGRAM_FOLDERS:
        root = os.path.join(source, program)
        if not os.path.isdir(root):
            continue
        for sub in sorted(os.listdir(root)):
            path = os.path.join(root, sub)
            if not os.path.isdir(path) or not has_code(path):
                continue
            if sub not in PROGRAM_KINDS:
                faults.append(f"{program}/{sub}/: not a kind of program subfolder (known: "
                              f"{', '.join(PROGRAM_KINDS)}); see the README's \"How a program is built\"")
                continue
            if sub in ("tests", "bench"):
                continue
            inner_kinds = ["tests", "bench"] + FAMILY_FOLDERS.get(program, [])
            for inner in sorted(os.listdir(path)):
                inner_path = os.path.join(path, inner)
                if os.path.isdir(inner_path) and inner not in inner_kinds and has_code(inner_path):
                    faults.append(f"{program}/{sub}/{inner}/: not a kind of folder below {program}/{sub} (known: "
                                  f"{', '.join(inner_kinds)})")


def rule_of(folder):
    """The rule of a folder (relative, "/"-separated) and the folder the rule names (the rule's pattern is
    rule["pattern"])."""
    parts = folder.split("/") if folder else []
    best = None
    for pattern, rule in RULES:
        pparts = pattern.split("/")
        for n in range(len(parts), 0, -1):
            if len(pparts) == n and all(fnmatch.fnmatchcase(parts[i], pparts[i]) for i in range(n)):
                if pattern.startswith("*/") and parts[0] not in PROGRAM_FOLDERS:
                    continue
                if best is None or n > best[2]:
                    best = (pattern, rule, n)
                break
    if best is None:
        return None, None
    return best[1], "/".join(parts[:best[2]])


def is_test_path(rel):
    parts = rel.split("/")
    return "tests" in parts or "bench" in parts or parts[0] == "fuzz"


def allowed_includes(rule, home):
    """Prefixes a file under `home` (the folder the rule names) may include."""
    if rule["inc"] == "*":
        return "*"
    allowed = [home] + list(rule["inc"])
    if rule.get("program"):
        program = home.split("/")[0]
        allowed += [program + "/" + own for own in rule.get("own", [])]
    return allowed


def prefix_ok(include, allowed):
    if allowed == "*":
        return True
    return any(include == p or include.startswith(p + "/") for p in allowed)


def check_includes(source, faults):
    for root, dirs, files in os.walk(source):
        dirs[:] = sorted(d for d in dirs if d not in SKIP_DIRS and not d.startswith("build"))
        rel_root = os.path.relpath(root, source).replace(os.sep, "/")
        if rel_root == ".":
            continue
        if rel_root.split("/")[0] not in TOP_FOLDERS:
            continue
        for name in sorted(files):
            if not name.endswith(SOURCE_EXT):
                continue
            rel = rel_root + "/" + name
            # The folder a file belongs to: tests/, bench/ and helpers below it count as their owner's.
            parts = rel_root.split("/")
            owner_parts = []
            for part in parts:
                if part in ("tests", "bench"):
                    break
                owner_parts.append(part)
            owner = "/".join(owner_parts)
            rule, home = rule_of(owner)
            if rule is None:
                faults.append(f"{rel}: no layering rule for folder '{owner}' "
                              f"(add it to testing/layering/check_layering.py)")
                continue
            allowed = allowed_includes(rule, home)
            test = is_test_path(rel)
            with open(os.path.join(root, name), encoding="utf-8", errors="replace") as f:
                text = f.read()
            for match in INCLUDE.finditer(text):
                inc = match.group(1)
                if "/" not in inc or not has_row(inc.split("/")[0]):
                    continue  # same folder, generated or system header
                if prefix_ok(inc, allowed):
                    continue
                if test and (inc.startswith("testing/") or (allowed != "*" and any(
                        inc.startswith(p + "/") and "/tests/" in inc for p in allowed))):
                    continue
                line = text.count("\n", 0, match.start()) + 1
                faults.append(f"{rel}:{line}: '{home or owner}' may not include \"{inc}\" "
                              f"(allowed: {', '.join(allowed)})")


def strip_genex(item):
    m = re.fullmatch(r"\$<LINK_ONLY:(.*)>", item)
    if m:
        return m.group(1)
    if item.startswith("$<") or item.startswith("-") or not item:
        return None
    return item


def load_graph(path):
    targets = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            name, kind, folder, links, iface = line.split("|")
            split = lambda s: [x for x in (strip_genex(i) for i in s.split(";")) if x]
            targets[name] = dict(kind=kind, folder=folder, links=split(links), iface=split(iface))
    return targets


def closure(targets, name):
    """Every library a target ends up linking (internal targets followed)."""
    seen, todo = set(), list(targets[name]["links"] or targets[name]["iface"])
    while todo:
        item = todo.pop()
        if item in seen:
            continue
        seen.add(item)
        if item in targets:
            todo.extend(targets[item]["iface"])
    return seen


def check_links(targets, faults):
    for name, t in sorted(targets.items()):
        folder = t["folder"]
        top = folder.split("/")[0]
        if not has_row(top):
            if top and not any(fnmatch.fnmatchcase(top, pattern) for pattern in BUILD_TOP_FOLDERS):
                faults.append(f"target {name} ({folder}): no layering row for the top-level folder '{top}'")
            continue
        owner = folder.split("/tests")[0].split("/bench")[0]
        rule, home = rule_of(owner)
        if rule is None:
            faults.append(f"target {name} ({folder}): no layering rule for folder '{owner}'")
            continue
        test = folder != owner or t["kind"] == "EXECUTABLE" and (
            name.endswith(("_test", "_bench", "_helper", "_holder")) or "fuzz" in name)
        direct = set(t["links"]) | set(t["iface"])
        # Internal links: only to targets whose folder this one may include.
        allowed = allowed_includes(rule, home)
        for dep in sorted(direct):
            if dep not in targets or allowed == "*":
                continue
            dep_folder = targets[dep]["folder"]
            if not has_row(dep_folder.split("/")[0]):
                continue
            if dep_folder == "platform" or dep_folder.startswith("testing"):
                continue  # the umbrella library of the platform; test support
            if not prefix_ok(dep_folder, allowed):
                faults.append(f"target {name} ({folder}) may not link {dep} ({dep_folder}) "
                              f"(allowed: {', '.join(allowed)})")
        gui_direct = sorted(direct & GUI_LIBS)
        if gui_direct and not rule.get("gui") and not test:
            faults.append(f"target {name} ({folder}) links {', '.join(gui_direct)}: rule '{rule['pattern']}' "
                          f"links no Qt Gui/Widgets (only */ui, */wizard, drawing, pages, program mains and "
                          f"their tests do)")
        if rule.get("widgets") is False and not test:
            widgets_any = sorted(closure(targets, name) & WIDGETS_LIBS)
            if widgets_any:
                how = "links" if set(widgets_any) & direct else "ends up linking"
                faults.append(f"target {name} ({folder}) {how} {', '.join(widgets_any)}: rule '{rule['pattern']}' "
                              f"allows Qt Gui only, no Qt Widgets (widgets and platform/ui belong to the "
                              f"programs' ui/ and wizard/)")
        if rule.get("nogui"):
            gui_any = sorted(closure(targets, name) & GUI_LIBS)
            if gui_any:
                faults.append(f"target {name} ({folder}) ends up linking {', '.join(gui_any)}: rule "
                              f"'{rule['pattern']}' keeps '{home}' free of Qt Gui/Widgets, whatever it links, "
                              f"tests included")


def check_program_subfolders(source, faults):
    """Each program subfolder with sources declares its targets in its own CMakeLists.txt, so that its
    targets are checked against the subfolder's rule."""
    for program in PROGRAM_FOLDERS:
        for sub in PROGRAM_SUBFOLDERS:
            folder = os.path.join(source, program, sub)
            if not os.path.isdir(folder):
                continue
            has_sources = any(n.endswith((".cpp", ".c", ".cc")) for n in os.listdir(folder))
            if has_sources and not os.path.exists(os.path.join(folder, "CMakeLists.txt")):
                faults.append(f"{program}/{sub}: no CMakeLists.txt; a program subfolder declares its own "
                              f"targets so that rule '*/{sub}' applies to them")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True)
    ap.add_argument("--graph", required=True)
    args = ap.parse_args()
    TOP_FOLDERS[:] = code_folders(args.source)
    faults = []
    check_top_folders(faults)
    check_includes(args.source, faults)
    check_program_subfolders(args.source, faults)
    check_program_folder_kinds(args.source, faults)
    check_links(load_graph(args.graph), faults)
    for fault in faults:
        print("layering: " + fault)
    if faults:
        print(f"layering: {len(faults)} fault(s)")
        return 1
    print("layering: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
