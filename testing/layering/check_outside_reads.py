#!/usr/bin/env python3
"""Every file the programs read from outside is opened through one of two doors.

The opener (COutsideFile, platform/files/OutsideFile.h) and the held folder
(CHeldFolder, platform/files/HeldFolder.h) open a regular file without
blocking, follow links by the one rule and, with root rights, read a file
reached through a folder another user can change only when that user could
read it. A raw open asks none of this. This check fails on every raw open for
reading in the shipped code (source_walk.py; tests, benchmarks, tools and fuzz
targets apart), outside the two doors and what ALLOWED lists with its reason:

- open, openat, open64, openat64 (also ::open), unless the flags create a new
  file (O_CREAT with O_EXCL, O_TMPFILE), only write (O_WRONLY), open a folder
  (O_DIRECTORY) or only hold a name (O_PATH): none of these reads a file's
  bytes. Flags the call does not spell out count as a read.
- fopen, fopen64, freopen, unless the mode is a literal that only writes
  ("w", "wb", "w+", "a", "ab", with "e" or "x"); a mode in a variable counts as
  a read.
- zip_open, by name: an archive opened by path is read (zip_fdopen takes a
  descriptor a door opened).
- std::ifstream, std::fstream (and their wide and basic forms).
- a QFile opened for reading (open with QIODevice::ReadOnly or ReadWrite, or a
  mode the call does not spell out) and QFile::copy; a QFile is an object
  declared or made with that type in the same file. A QFile opened on a
  descriptor a door opened (open(file.Fd(), ...)) is no raw open.
- Qt's readers that open a file by name: a QImageReader made with a file name
  (not a device: "&buffer", static_cast<QIODevice*>(file)), QTranslator's load by name (not from bytes) and a
  QSettings made on a file; the program's own compiled resources (":/...")
  are no file.

An entry of ALLOWED names a file ("folder/File.cpp", every read in it) or a
function in it ("folder/File.cpp:CClass::Function", the reads inside the
function defined under that name), and says why it reads only the program's
own or the system's files. An entry whose file holds no such read any more is
a fault too, so the list stays true.

Exit code 1 and one line per read or stale entry.
"""
import os
import re
import sys

from source_walk import check_main, shipped_sources

DOORS = "COutsideFile::Open / ReadOutsideFile (platform/files/OutsideFile.h) or CHeldFolder (HeldFolder.h)"

# file or file:function -> why it reads only the program's own or the system's files.
ALLOWED = {
    # The two doors.
    "platform/files/OutsideFile.cpp": "the opener itself",
    "platform/files/HeldFolder.cpp": "the held folder itself",
    # The system's files: /proc, /sys and the device layer's device nodes.
    "platform/app/ProcessList.cpp:ReadProcFile": "/proc/<pid>/stat, cmdline and comm of running processes",
    "platform/files/FileApi.cpp:ProcessUmask": "/proc/self/status, for the process's umask",
    "ipc/IPCSocket.cpp:LookUpPeerSocketOwner": "/proc/net/tcp, for the owner of a loopback peer's socket",
    "diagnostics/core/DiagnosticsReportLinux.cpp:readProcFile": "/proc files for the diagnostics report",
    "didir/devices/DeviceScans.cpp:IsTtyNodeOfUsbDevice": "a USB device's devnum in /sys",
    "didir/devices/HidDevice.cpp:IHidDevice::Open": "a HID device node under /dev, for the device layer",
    "didir/devices/SerialLineOps.cpp:ISerialLineOps::Open": "a serial line's device node under /dev",
    # The program's own files.
    "platform/files/Registry.cpp": "the registry layer's own settings files (QSettings and whole values) and "
                                   "its lock files",
    "platform/files/Language.cpp:LoadProgramTranslation": "the program's own translations in its install tree, "
                                                          "and Qt's own",
    "platform/files/Language.cpp:kdeLanguage": "the desktop's language setting (kdeglobals in the XDG "
                                               "configuration folders)",
    "platform/app/DesktopLookup.cpp:SensibleBrowserPath": "the desktop's browser setting in the XDG "
                                                          "configuration folders",
    "platform/app/SecretArguments.cpp:TakeHandedOverSecret": "the hand-over file the program's own run left in "
                                                             "its private 0700 folder (owner, link count and "
                                                             "size checked on the opened file)",
    "platform/xml/FileOutput.cpp:ReplaceFileOutsideGalleryUnlessSame": "the file the program is about to "
                                                                      "replace, compared with what it writes; a "
                                                                      "link there is replaced, never read",
    "diagnostics/core/ReportWriter.cpp:CReportWriter::Open": "the diagnostics report the program writes, read "
                                                            "back to see whether its end was written",
    "platform/files/FileHandles.cpp:CreateFile": "handles that write or create the program's working files; a "
                                                 "handle that only reads opens through the opener",
    "platform/archive/ZipArchive.cpp:CZipArchive::Open": "an archive made anew or updated (a package the "
                                                         "program builds); an archive read goes through the "
                                                         "opener",
    "drawing/SafeTextDocument.cpp:CSafeTextDocument::loadResource": "the program's own compiled resources "
                                                                    "(\":/...\"); nothing else is answered",
    # The suite's own child program, opened to be started (fexecve).
    "platform/app/OwnProgram.cpp:OpenOwnProgram": "opens the suite's own program beside this one to start it "
                                                  "(fexecve on the descriptor checked)",
    # The files of a working folder the program made and filled itself (a configuration, manifest or item
    # package being zipped), held to the tree they were listed in (m_within, O_NOFOLLOW).
    "platform/archive/ZipArchive.cpp:OpenSourceFile": "files of the program's own working folder being "
                                                      "archived",
}

OPEN = re.compile(r"(?<![\w.>])(?:::\s*)?(open|openat|open64|openat64)\s*\(")
FOPEN = re.compile(r"(?<![\w.>])(?:std\s*::\s*|::\s*)?(fopen|fopen64|freopen)\s*\(")
ZIP_OPEN = re.compile(r"(?<![\w.>])(?:::\s*)?zip_open\s*\(")
STREAM = re.compile(r"\b(?:std\s*::\s*)?(?:basic_ifstream|basic_fstream|w?ifstream|w?fstream)\b")
QFILE_COPY = re.compile(r"\bQFile\s*::\s*copy\s*\(")
# Objects of type QFile: "QFile file(...)", "QFile* f", "std::unique_ptr<QFile> f", "auto f = new QFile(...)".
QFILE_DECLARED = re.compile(r"\bQFile\s*>?\s*(?:const\s*)?[*&]*\s*([A-Za-z_]\w*)\s*[;=,)({\[]")
QFILE_MADE = re.compile(r"\b(?:auto|auto\s*\*)\s+([A-Za-z_]\w*)\s*=\s*(?:new\s+|std::make_\w+\s*<\s*)QFile\b")
# Qt's readers by file name. The first argument is read from the code with
# comments blanked only, so that a resource (":/...") is told apart.
IMAGE_READER = re.compile(r"\bQImageReader\s*(?:[A-Za-z_]\w*\s*)?[({]|\bQImageReader\s*>\s*\(")
SETTINGS_MADE = re.compile(r"\bQSettings\s*(?:[A-Za-z_]\w*\s*)?[({]|\bQSettings\s*>\s*\(")
TRANSLATOR_DECLARED = re.compile(r"\bQTranslator\s*>?\s*(?:const\s*)?[*&]*\s*([A-Za-z_]\w*)\s*[;=,)({\[]")
# A function defined at the start of a line (the formatter's layout):
# "bool CClass::Name(", "static int name(", "Type* ns::Name(" ...
DEFINITION = re.compile(r"^(?!(?:if|for|while|switch|return|else|case|do)\b)(?:[A-Za-z_][^;=()]*?[\s*&>])?"
                        r"((?:[A-Za-z_]\w*\s*::\s*)*~?[A-Za-z_]\w*)\s*\(")

WRITE_ONLY_FLAGS = ("O_WRONLY",)
NO_READ_FLAGS = ("O_TMPFILE", "O_DIRECTORY", "O_PATH")


def mask(text):
    """Two texts of the same length and lines: code with comments and the
    insides of string and character literals blanked, and code with comments
    blanked only (to read a literal argument such as fopen's mode)."""
    code, kept = [], []
    i, n = 0, len(text)

    def blank(part):
        return re.sub(r"[^\n]", " ", part)

    while i < n:
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
        elif text[i] == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or
                                                                             text[i - 1] == "_")):
            open_paren = text.find("(", i + 2)
            delimiter = text[i + 2:open_paren]
            end = text.find(")" + delimiter + '"', open_paren)
            end = n if end < 0 else end + len(delimiter) + 2
            part = text[i:end]
            code.append('"' + blank(part[1:-1]) + '"' if len(part) > 1 else part)
            kept.append(part)
            i = end
            continue
        elif text[i] in "\"'" and not (text[i] == "'" and i > 0 and text[i - 1].isalnum()):
            quote = text[i]
            j = i + 1
            while j < n and text[j] != quote and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            end = min(j + 1, n)
            part = text[i:end]
            code.append(quote + blank(part[1:-1]) + (part[-1] if len(part) > 1 else ""))
            kept.append(part)
            i = end
            continue
        else:
            code.append(text[i])
            kept.append(text[i])
            i += 1
            continue
        part = blank(text[i:end])
        code.append(part)
        kept.append(part)
        i = end
    return "".join(code), "".join(kept)


def call_arguments(code, start):
    """The text between the parenthesis at start and its match."""
    depth = 0
    for j in range(start, len(code)):
        if code[j] == "(":
            depth += 1
        elif code[j] == ")":
            depth -= 1
            if depth == 0:
                return code[start + 1:j]
    return code[start + 1:]


def split_arguments(arguments):
    parts, depth, current = [], 0, []
    for c in arguments:
        if c in "([{<" and c != "<":
            depth += 1
        elif c in ")]}":
            depth -= 1
        if c == "," and depth == 0:
            parts.append("".join(current))
            current = []
        else:
            current.append(c)
    parts.append("".join(current))
    return [p.strip() for p in parts]


def open_reads(flags):
    names = set(re.findall(r"\bO_[A-Z]+\b", flags))
    if names & set(NO_READ_FLAGS) or {"O_CREAT", "O_EXCL"} <= names:
        return False
    return not (names & set(WRITE_ONLY_FLAGS) and "O_RDWR" not in names)


def fopen_reads(mode):
    literal = re.fullmatch(r'"([^"]*)"', mode.strip())
    if not literal:
        return True
    letters = literal.group(1).replace("b", "").replace("e", "").replace("x", "")
    return not (letters.startswith("w") or letters == "a")


def by_device_or_resource(argument):
    """Whether a reader's first argument is a device ("&buffer", static_cast<QIODevice*>(file)) or a
    resource (":/...")."""
    argument = argument.strip()
    return (argument.startswith("&") or re.match(r"static_cast\s*<\s*QIODevice\s*\*\s*>", argument) is not None or re.match(r'(?:QStringLiteral\s*\(\s*|QLatin1String\s*\(\s*)?"(?::/|qrc:)',
                                                   argument) is not None)


def definitions(code):
    """(offset, name) of each function defined at the start of a line, in order."""
    found = []
    for match in re.finditer(r"^[^\s#}].*$", code, re.M):
        line = match.group(0)
        m = DEFINITION.match(line)
        if m and not line.rstrip().endswith(";"):
            found.append((match.start(), re.sub(r"\s+", "", m.group(1))))
    return found


def enclosing(defs, offset):
    name = ""
    for start, defined in defs:
        if start > offset:
            break
        name = defined
    return name


def reads_in(text):
    """(offset, what) of each raw read in a source text, and the masked code."""
    code, kept = mask(text)
    found = []
    for m in OPEN.finditer(code):
        paren = m.end() - 1
        args = split_arguments(call_arguments(code, paren))
        flags = args[2] if m.group(1).startswith("openat") and len(args) > 2 else (args[1] if len(args) > 1 else "")
        if open_reads(flags):
            found.append((m.start(), m.group(1)))
    for m in FOPEN.finditer(code):
        paren = m.end() - 1
        args = split_arguments(call_arguments(kept, paren))
        if fopen_reads(args[1] if len(args) > 1 else ""):
            found.append((m.start(), m.group(1)))
    for m in ZIP_OPEN.finditer(code):
        found.append((m.start(), "zip_open"))
    for m in STREAM.finditer(code):
        if not re.match(r"\s*#", code[code.rfind("\n", 0, m.start()) + 1:m.start()]):
            found.append((m.start(), "a file stream"))
    for m in QFILE_COPY.finditer(code):
        found.append((m.start(), "QFile::copy"))
    for pattern, what in ((IMAGE_READER, "QImageReader"), (SETTINGS_MADE, "QSettings")):
        for m in pattern.finditer(code):
            start = m.end() - 1
            inside = (call_arguments(kept, start) if code[start] == "("
                      else kept[start + 1:max(code.find("}", start), start + 1)])
            first = split_arguments(inside)[0]
            if first and not by_device_or_resource(first):
                found.append((m.start(), what + " on a file"))
    translators = set(TRANSLATOR_DECLARED.findall(code))
    if translators:
        loads = re.compile(r"\b(" + "|".join(sorted(map(re.escape, translators))) + r")\s*(?:\.|->)\s*load\s*\(")
        for m in loads.finditer(code):
            first = split_arguments(call_arguments(kept, m.end() - 1))[0]
            # Loaded from bytes: load(reinterpret_cast<const uchar*>(...), size).
            if not by_device_or_resource(first) and not re.search(r"\buchar\b|\bunsigned\s+char\b", first):
                found.append((m.start(), "QTranslator load"))
    names = set(QFILE_DECLARED.findall(code)) | set(QFILE_MADE.findall(code))
    if names:
        receiver = re.compile(r"\b(" + "|".join(sorted(map(re.escape, names))) + r")\s*(?:\.|->)\s*(open|copy)\s*\(")
        for m in receiver.finditer(code):
            args = call_arguments(code, m.end() - 1)
            # A descriptor a door opened, wrapped for Qt: open(file.Fd(), ...), open(file.Release(), ...).
            if re.match(r"\s*[\w.>-]+(?:\.|->)\s*(?:Fd|Release)\s*\(\s*\)\s*,", args):
                continue
            if m.group(2) == "copy" or re.search(r"\bRead(?:Only|Write)\b", args) or "WriteOnly" not in args:
                found.append((m.start(), "QFile " + m.group(2)))
    return sorted(found), code


def check(source):
    faults = []
    used = set()
    present = set()
    for rel, text in shipped_sources(source):
        keys = [k for k in ALLOWED if k == rel or k.startswith(rel + ":")]
        present.update(keys)
        found, code = reads_in(text)
        if not found:
            continue
        defs = definitions(code)
        for offset, what in found:
            function = enclosing(defs, offset)
            entry = rel if rel in ALLOWED else f"{rel}:{function}"
            if entry in ALLOWED:
                used.add(entry)
                continue
            number = code.count("\n", 0, offset) + 1
            line = text.split("\n")[number - 1].strip()
            faults.append(f"{rel}:{number}: raw open for reading by {what} in {function or 'file scope'} "
                          f"({line}); open it through {DOORS}, or list \"{rel}:{function}\" in ALLOWED "
                          f"with the reason it reads only the program's own or the system's files")
    for entry in sorted(present - used):
        faults.append(f"{entry}: listed in ALLOWED but reads nothing raw any more; remove the entry")
    return faults


if __name__ == "__main__":
    sys.exit(check_main("outside-reads", check, "fault(s)"))
