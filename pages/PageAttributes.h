// Readers and writers of the small SVG attribute formats page objects share:
// the transform text, data URIs, stroke dash lists, line-end marker
// references and point lists. Numbers are read and written without regard to
// the process locale.
#pragma once

#include "drawing/VDTypes.h"
#include "platform/core/AtlArray.h"
#include "platform/core/AtlString.h"
#include "platform/core/WinTypes.h"
#include "platform/files/FilePath.h"

#include <cstddef>

class IVeltraXMLWriter;
class TiXmlElement;

// Reads "rotate(angle,...)" and "scale(x,y)" from the attribute: the angle
// and which axes are mirrored (a factor of -1). The outputs are reset first;
// E_INVALIDARG for a missing attribute, E_FAIL for an empty one.
HRESULT ParseTransformAttribute(const TiXmlElement* element, const char* name, float* angle,
                                bool* flipHorizontal, bool* flipVertical);

// The prefix of every data URI in a page.
extern const char DataUriPrefix[];
// The text starts with "data:;base64,".
bool IsDataUri(const char* text);
// name = "data:;base64," and the Base64 of the whole file.
HRESULT EmbedFileAsDataUriAttribute(const CVeltraFilePath& path, const char* name, IVeltraXMLWriter* writer);
// Decodes `length` characters of a data URI (prefix included) into a new
// temporary file "PGRTemp*" with the extension given, or, when none is
// given, the one sniffed from the data (".png", ".swf", ".flv", ".gif" for a
// "GIF87a" or "GIF89a" signature, else ".jpeg"). E_INVALIDARG for text that is no data URI; a failed decode
// leaves no file.
HRESULT DecodeDataUriToTempFile(const char* text, size_t length, CVeltraFilePath* path,
                                const wchar_t* extension = nullptr);
// The extension the first decoded bytes suggest (at most 6 bytes are read).
const wchar_t* SniffDataExtension(const unsigned char* bytes, size_t count);

// Stroke dash lists (w: stroke width): 1 "3w,w", 2 "w,w", 3 "3w,w,w,w",
// 4 "3w,w,w,w,w,w", anything else empty.
CAtlStringA FormatDashArray(int dashStyle, int width);
HRESULT WriteDashArrayAttribute(IVeltraXMLWriter* writer, const char* name, int dashStyle, int width);
// E_FAIL (style unchanged) for an empty list or one that is not 2, 4 or 6
// integers.
HRESULT ReadDashArrayAttribute(const TiXmlElement* element, const char* name, int* dashStyle);

// "url(#Name..." → the line cap of the marker name; E_FAIL when unknown.
HRESULT ReadLineEndMarker(const TiXmlElement* element, const char* name, int* lineCap);

// "x,y x,y ..." from the "points" attribute.
HRESULT ParsePointsAttribute(const TiXmlElement* element, CAtlArray<VDPointF>* points);
