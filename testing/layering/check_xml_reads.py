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
import re
import sys

from source_walk import check_main, code_folders, line_faults, sources, strip_comments

# The guarded reader itself, and its tests (they compare it with TinyXML's own parse).
ALLOWED = ("platform/xml/XmlHelpers.cpp", "platform/xml/tests/")
HELPER = "ParseXmlText / ParseXmlTextCondensed / LoadXmlFile (platform/xml/XmlHelpers.h)"

QUALIFIED = re.compile(r"\bTiXml\w+\s*::\s*(LoadFile|Parse)\s*\(")
LOAD_FILE = re.compile(r"(?:\.|->)\s*LoadFile\s*\(")
# Declarations of TinyXML objects: "TiXmlDocument doc", "TiXmlElement* e",
# "std::unique_ptr<TiXmlDocument> doc", "const TiXmlNode &n".
DECLARED = re.compile(r"\bTiXml\w+\s*>?\s*(?:const\s*)?[*&]*\s*(?:const\s+)?([A-Za-z_]\w*)\s*[;=,)({\[]")
MADE = re.compile(r"\b(?:auto|auto\s*\*)\s+([A-Za-z_]\w*)\s*=\s*(?:new\s+|std::make_\w+\s*<\s*)TiXml\w+")


def faults_in(rel, text):
    code = strip_comments(text)
    names = set(DECLARED.findall(code)) | set(MADE.findall(code))
    receiver = None
    if names:
        receiver = re.compile(r"\b(" + "|".join(sorted(map(re.escape, names))) +
                              r")\s*(?:\.|->)\s*Parse\s*\(")
    return line_faults(rel, code,
                       lambda line: bool(QUALIFIED.search(line) or LOAD_FILE.search(line) or
                                         (receiver and receiver.search(line))),
                       lambda line: f"raw TinyXML read ({line}); read outside input through {HELPER}")


def all_faults(source):
    return [fault for rel, text in sources(source, code_folders(source), (), lambda rel: rel.startswith(ALLOWED))
            for fault in faults_in(rel, text)]


if __name__ == "__main__":
    sys.exit(check_main("xml-reads", all_faults, "raw TinyXML read(s)"))
