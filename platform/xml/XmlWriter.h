// Streaming XML output: `IVeltraXMLWriter` over a file or over memory, and the
// free functions that format typed attribute values and small element
// patterns. The writer keeps one flag (a start tag is still open) and
// escapes text; the order of calls is the caller's.
//
// Output: no indentation, no line breaks, one space before each attribute,
// `<a/>` for an element with nothing written into it, `<a></a>` once text
// was written, attribute values in double quotes. Numbers are formatted
// without regard to the process locale.
//
// Escaped text (text, attribute values, CDATA) never holds a character XML
// forbids: C0 controls other than tab, line feed and carriage return, U+FFFE,
// U+FFFF, UTF-8 forms of surrogates and bytes that are not well-formed UTF-8
// are dropped. Carriage return is written as `&#xD;`, and tab and line feed
// inside attribute values as `&#x9;` and `&#xA;`, so that every reader (which
// would otherwise normalise them to line feed and spaces) reads them back.
//
// Write errors are not swallowed: once a byte write fails, that operation and
// every later one report the failure. A file writer buffers its output, so
// the last bytes reach the disk only on `Close` (or release): callers that
// must know the file is complete call `Close` and check its result.
#pragma once

#include "platform/core/AtlArray.h"
#include "platform/core/AtlString.h"
#include "platform/core/ComBase.h"
#include "platform/core/WinTypes.h"
#include "platform/files/FilePath.h"
#include "platform/xml/Streams.h"

#include <cstddef>
#include <string>

class IVeltraXMLWriter : public IUnknown
{
public:
    // `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>`, 55 bytes.
    virtual HRESULT WriteXmlDeclaration() = 0;
    // The text unchanged; does not close a pending start tag.
    virtual HRESULT WriteRaw(const char* text) = 0;
    // The first `length` bytes unchanged (they may hold no terminator).
    virtual HRESULT WriteRaw(const char* text, size_t length)
    {
        return WriteRaw(std::string(text, length).c_str());
    }
    virtual HRESULT StartElement(const char* name) = 0;
    virtual HRESULT EndElement(const char* name) = 0;
    // The string writer's text so far (once, at the end); empty for a file.
    virtual CAtlStringA GetXml() = 0;
    // ` name="value"` with the value escaped.
    virtual HRESULT WriteAttribute(const char* name, const char* value) = 0;
    // The value, then `second` when not null, then `third` when both are not
    // null, escaped, inside one pair of quotes.
    virtual HRESULT WriteAttribute(const char* name, const char* value, const char* second,
                                   const char* third) = 0;
    // The wide value converted to UTF-8; surrogate units (which have no
    // UTF-8 form) are dropped, the rest kept.
    virtual HRESULT WriteAttribute(const char* name, const wchar_t* value) = 0;
    // Escaped text; closes a pending start tag.
    virtual HRESULT WriteText(const char* text) = 0;
    // Text unchanged; closes a pending start tag.
    virtual HRESULT WriteRawText(const char* text) = 0;
    // Pushes everything written to the output and reports whether all of it
    // got there. Nothing can be written afterwards.
    virtual HRESULT Close() = 0;
};

// A writer into the file (created or emptied at once). E_FAIL and a null
// writer when the file cannot be opened.
HRESULT CreateXmlFileWriter(IVeltraXMLWriter** writer, const CVeltraFilePath& path);
// The same; the file holds the zlib compression of the document once the
// writer is released.
HRESULT CreateXmlCompressedFileWriter(IVeltraXMLWriter** writer, const CVeltraFilePath& path);
// A writer into the open descriptor (see OpenDescriptorStream), which stays
// open; `Close` writes the last bytes. E_FAIL and a null writer for a
// negative descriptor.
HRESULT CreateXmlDescriptorWriter(IVeltraXMLWriter** writer, int fd);
// A writer into memory whose text `GetXml` hands out.
HRESULT CreateXmlStringWriter(IVeltraXMLWriter** writer);

// StartElement, WriteText, EndElement; the result of the first failure, else
// of EndElement.
HRESULT WriteXmlTextElement(IVeltraXMLWriter* writer, const char* name, const char* text);
// StartElement, WriteRawText, EndElement.
HRESULT WriteXmlRawTextElement(IVeltraXMLWriter* writer, const char* name, const char* text);
// `<![CDATA[` text `]]>`. Characters XML forbids are dropped first; then a
// `]]>` inside the text is split over two sections, and a carriage return
// goes between two sections as `&#xD;`, so the output stays well-formed and
// reads back as written.
HRESULT WriteXmlCData(IVeltraXMLWriter* writer, const char* text);
HRESULT WriteXmlTextA(IVeltraXMLWriter* writer, const char* text);
// "%.2f" in the C locale ("1.50", "-0.00").
HRESULT WriteXmlFloatAttribute(IVeltraXMLWriter* writer, const char* name, float value);
HRESULT WriteXmlIntAttribute(IVeltraXMLWriter* writer, const char* name, int value);
HRESULT WriteXmlBoolAttribute(IVeltraXMLWriter* writer, const char* name, bool value);
// 0x00BBGGRR as "#rrggbb"; 0xFFFFFFFE and 0xFFFFFFFF as "none".
HRESULT WriteXmlColorAttribute(IVeltraXMLWriter* writer, const char* name, uint32_t color);
// The items joined by ","; nothing at all for an empty array.
HRESULT WriteXmlListAttribute(IVeltraXMLWriter* writer, const char* name,
                              const CAtlArray<CAtlStringA>& items);
// The file's bytes as raw text, read 4096 bytes at a time (each read ends
// at its first zero byte). E_FAIL when the file cannot be opened; otherwise
// the last read's result (S_FALSE at the end of the file) or the first
// failing write's.
HRESULT WriteXmlFileContents(IVeltraXMLWriter* writer, const CVeltraFilePath& path);
