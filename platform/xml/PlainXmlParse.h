// A direct reader for the plain XML the system writes itself: it builds the
// very document TinyXML's UTF-8 parse without white-space condensing builds,
// in one pass and copying each value once, where TinyXML takes a large
// page's attribute values a character at a time.
//
// "Plain" is: an optional leading declaration, elements with quoted
// attributes, and text, with ASCII names, well-formed UTF-8 and no entity
// references but the five named ones. Anything else (comments, CDATA,
// numeric references, a byte order mark, malformed input, nesting deeper
// than the limit) is left to TinyXML.
#pragma once

#include <tinyxml.h>

// Builds the document from text that ends in a zero byte. False when the
// text is not plain or the document was not empty; the document is then
// left without children and should be parsed by TinyXML.
bool ParsePlainXml(TiXmlDocument& document, const char* text, long maxNesting);
