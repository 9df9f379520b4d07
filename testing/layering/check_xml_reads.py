#!/usr/bin/env python3
"""Every TinyXML read goes through the guarded reader in platform/xml.

TinyXML alone neither bounds the nesting of a document (deep nesting ends
the program on stack overflow) nor pads its buffer (malformed UTF-8 at the
end makes it read past it). ParseXmlText, ParseXmlTextCondensed and
LoadXmlFile (platform/xml/XmlHelpers.h) do both. This check fails on any
other call of TiXmlDocument::LoadFile, TiXmlDocument::Parse or
TiXmlBase::Parse (and the Parse of every TinyXML node class).

A call is recognised when it is qualified with a TinyXML class, when it is
LoadFile (no other class of the tree has one), or when its object is declared
in the same file with a TinyXML type. It reads the shipped folders
(source_walk.py) and the tests, tools and fuzz targets too. Exit code 1 and
one line per call.
"""
import argparse
import re
import sys

from source_walk import code_folders, sources

# The guarded reader itself, and its tests (they compare it with TinyXML's own parse).
ALLOWED = ("platform/xml/XmlHelpers.cpp", "platform/xml/tests/")
HELPER = "ParseXmlText / ParseXmlTextCondensed / LoadXmlFile (platform/xml/XmlHelpers.h)"

QUALIFIED = re.compile(r"\bTiXml\w+\s*::\s*(LoadFile|Parse)\s*\(")
LOAD_FILE = re.compile(r"(?:\.|->)\s*LoadFile\s*\(")
# Declarations of TinyXML objects: "TiXmlDocument doc", "TiXmlElement* e",
# "std::unique_ptr<TiXmlDocument> doc", "const TiXmlNode &n".
DECLARED = re.compile(r"\bTiXml\w+\s*>?\s*(?:const\s*)?[*&]*\s*(?:const\s+)?([A-Za-z_]\w*)\s*[;=,)({\[]")
MADE = re.compile(r"\b(?:auto|auto\s*\*)\s+([A-Za-z_]\w*)\s*=\s*(?:new\s+|std::make_\w+\s*<\s*)TiXml\w+")


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def faults_in(rel, text):
    code = strip_comments(text)
    names = set(DECLARED.findall(code)) | set(MADE.findall(code))
    receiver = None
    if names:
        receiver = re.compile(r"\b(" + "|".join(sorted(map(re.escape, names))) +
                              r")\s*(?:\.|->)\s*Parse\s*\(")
    found = []
    for number, line in enumerate(code.split("\n"), 1):
        if QUALIFIED.search(line) or LOAD_FILE.search(line) or (receiver and receiver.search(line)):
            found.append(f"{rel}:{number}: raw TinyXML read ({line.strip()}); "
                         f"read outside input through {HELPER}")
    return found


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True)
    args = ap.parse_args()
    faults = []
    for rel, text in sources(args.source, code_folders(args.source), (), lambda rel: rel.startswith(ALLOWED)):
        faults.extend(faults_in(rel, text))
    for fault in faults:
        print("xml-reads: " + fault)
    if faults:
        print(f"xml-reads: {len(faults)} raw TinyXML read(s)")
        return 1
    print("xml-reads: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
