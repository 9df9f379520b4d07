// The thin layer over TinyXML that the rest of the system calls: parsing
// text or files into a document, reading attributes and element text with
// HRESULT-style results and typed conversions, collecting child elements and
// elements along a path, writing an element through IVeltraXMLWriter, and
// Base64 for the data URIs of page documents.
//
// TinyXML's white-space condensing switch is process-wide. Every parse made
// through this layer sets it and parses while holding one mutex, so two
// threads never see each other's setting. Code that parses with TinyXML
// directly holds `TinyXmlLock` around setting the switch and parsing.
//
// Numbers are read without regard to the process locale.
#pragma once

#include "platform/core/AtlArray.h"
#include "platform/core/AtlString.h"
#include "platform/core/WinTypes.h"
#include "platform/files/FilePath.h"
#include "platform/xml/XmlWriter.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <tinyxml.h>

// --- Parsing -------------------------------------------------------------------------

// The mutex that guards TinyXML's condensing switch together with a parse.
std::mutex& TinyXmlMutex();
using TinyXmlLock = std::lock_guard<std::mutex>;

// Parses UTF-8 text into the document with condensing set as asked, under
// the mutex. E_INVALIDARG when the document reports an error.
HRESULT ParseXmlTextCondensed(TiXmlDocument& document, const char* text, bool condense);

// Condensing off, then the text parsed as UTF-8; E_INVALIDARG on an error.
HRESULT ParseXmlText(TiXmlDocument& document, const char* text);
HRESULT ParseXmlText(TiXmlDocument* document, const char* text);
// The whole file (up to its first zero byte) parsed as by ParseXmlText;
// E_INVALIDARG when it cannot be read or parsed.
HRESULT LoadXmlFile(TiXmlDocument& document, const CVeltraFilePath& path);
// Why LoadXmlFile or ParseXmlText failed, for a person: the parser's error
// and its line, or "cannot be read".
CAtlString XmlLoadProblem(const TiXmlDocument& document);
HRESULT LoadXmlFile(TiXmlDocument* document, const CVeltraFilePath& path);

// --- Reading -------------------------------------------------------------------------
// A null element or a missing attribute gives E_INVALIDARG; the out value is
// left as it was on every failure.

HRESULT GetXmlAttributeStringA(const TiXmlElement* element, const char* name, CAtlStringA& value);
// E_FAIL for an empty value; otherwise the value decoded from UTF-8.
HRESULT GetXmlAttributeString(const TiXmlElement* element, const char* name, CAtlString& value);
// E_FAIL for an empty value; the leading number of the text (0 when none).
// A number that is not finite or lies beyond the range of a float ("nan",
// "inf", "1e39") counts as missing: E_INVALIDARG, the value unchanged.
HRESULT GetXmlAttributeFloat(const TiXmlElement* element, const char* name, float& value);
HRESULT GetXmlAttributeInt(const TiXmlElement* element, const char* name, int32_t& value);
// The widest stroke a page object keeps: as wide as the largest picture the
// pages draw of an object (8192 pixels a side at one pixel a unit). Hit tests
// and bounds widen by several stroke widths, which stays far inside the int
// range and the drawing layer's coordinates; no pen a page uses comes near.
constexpr int32_t kMaxXmlStrokeWidth = 8192;
// An integer stroke width as GetXmlAttributeInt reads it, held to
// 0..kMaxXmlStrokeWidth.
HRESULT GetXmlAttributeStrokeWidth(const TiXmlElement* element, const char* name, int32_t& value);
// The integer read; true when not 0.
HRESULT GetXmlAttributeBool(const TiXmlElement* element, const char* name, bool& value);
// "none" gives 0xFFFFFFFF; "#rrggbb" gives 0x00BBGGRR; any other text E_FAIL.
HRESULT GetXmlAttributeColor(const TiXmlElement* element, const char* name, uint32_t& value);
// The texts between the commas, empty ones included (the array is
// emptied first).
HRESULT GetXmlListAttribute(const TiXmlElement* element, const char* name, CAtlArray<CAtlStringA>& items);
// The value without every "data:;base64," (E_FAIL when it holds none).
HRESULT GetXmlDataUriAttribute(const TiXmlElement* element, const char* name, CAtlStringA& value);
// The Base64 text of a value that starts with
// "data:application/x-shockwave-flash;base64," (E_FAIL otherwise): every
// occurrence of that prefix and every space removed.
HRESULT GetXmlFlashDataUri(const TiXmlElement* element, const char* name, CAtlStringA& value);

// The element's first child when it is text; E_INVALIDARG otherwise.
HRESULT GetXmlElementTextA(const TiXmlElement* element, CAtlStringA& text);
// The same, decoded from UTF-8; a first child that is missing or not text
// gives S_OK with the output unchanged.
HRESULT GetXmlElementText(const TiXmlElement* element, CAtlString& text);
// The node's value (an element's name).
HRESULT GetXmlNodeValue(const TiXmlNode* node, CAtlStringA& value);
// The first child element (with that name when given), or null.
TiXmlElement* GetXmlFirstChildElement(TiXmlNode* node, const char* name = nullptr);
// Every child element in document order (the array is emptied first).
HRESULT GetXmlChildElements(TiXmlNode* node, CAtlArray<TiXmlElement*>& elements);
// Appends every attribute of the element in document order.
HRESULT GetXmlElementAttributes(TiXmlElement* element, CAtlArray<TiXmlAttribute*>& attributes);
// The elements reached from `start` along "/a/b" (all children of each
// name, level by level). A path without "/" gives E_INVALIDARG.
HRESULT FindXmlElementsByPath(TiXmlElement* start, CAtlArray<TiXmlElement*>& elements, const char* path);

// --- Writing -------------------------------------------------------------------------

// The element, its attributes, its leading text (CDATA for "persistence")
// and its child elements, recursively.
HRESULT WriteXmlElement(IVeltraXMLWriter* writer, const TiXmlElement* element);
// The element as text, without a declaration.
HRESULT GetXmlElementAsText(const TiXmlElement* element, CAtlStringA& text);
// name="data:;base64,<Base64 of the bytes>".
HRESULT WriteXmlDataUriAttribute(IVeltraXMLWriter* writer, const char* name, const void* bytes, size_t count);

// --- Base64 (RFC 4648 alphabet and padding, no line breaks) ---------------------

// Stores the encoded length first; false (nothing written) when the capacity
// is smaller. No terminating zero.
bool Base64Encode(const void* bytes, size_t count, char* out, size_t capacity, size_t* outLength);
// The prefix followed by the Base64 text of the bytes.
CAtlStringA Base64EncodeToStringA(const void* bytes, size_t count, const char* prefix = nullptr);
// The prefix followed by the Base64 text of the whole file; E_INVALIDARG when
// the file does not exist or cannot be read.
HRESULT Base64EncodeFile(const CVeltraFilePath& path, CAtlStringA& text, const char* prefix = nullptr);

// Decodes `length` characters of text (a leading "+ " is skipped) into at
// most `capacity` bytes. False for an empty text, a character outside the
// alphabet or a full output; fewer than 4 characters give true and 0 bytes.
bool Base64Decode(const char* text, size_t length, unsigned char* out, size_t capacity, size_t* outLength);
// The same with the capacity passed in `*inOutLength` and the decoded length
// returned there.
bool Base64Decode(const char* text, size_t length, unsigned char* out, size_t* inOutLength);
// Decodes into the file; on an invalid character or a failed write the file
// is removed and the result is E_FAIL; E_INVALIDARG when it cannot be opened.
HRESULT Base64DecodeToFile(const CVeltraFilePath& path, const char* text, size_t length);
