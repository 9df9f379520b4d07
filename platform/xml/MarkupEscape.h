// The one escaper for text put into XML or HTML markup. Every writer of
// markup takes its replacements from here; the options say which characters
// a writer escapes, because stored files and pages keep the exact bytes they
// have always had (which characters are replaced and how an apostrophe is
// written differ between them).
//
// "&" is always written as "&amp;". Every character the options do not name
// is kept as it stands (bytes of UTF-8 and wide characters alike): checking
// that the text is well-formed is the caller's business.
#pragma once

#include "platform/core/AtlString.h"

#include <cstddef>
#include <string>

enum class MarkupApostrophe : unsigned char
{
    Kept,    // '
    Named,   // &apos;
    Numeric, // &#39; (read by HTML readers that know no &apos;)
};

struct MarkupEscapeOptions
{
    bool angleBrackets;          // < and > as &lt; and &gt;
    bool quote;                  // " as &quot;
    MarkupApostrophe apostrophe; // ' as the enum says
    bool carriageReturn;         // carriage return as &#xD;
    bool tabAndLineFeed;         // tab and line feed as &#x9; and &#xA;
    bool dropNul;                // a 0 character left out
};

// The five XML specials: & < > " ' (&apos;).
constexpr MarkupEscapeOptions kEscapeXml{true, true, MarkupApostrophe::Named, false, false, false};
// Element content of the XML writer: the five specials and carriage return,
// which a reader would otherwise turn into a line feed.
constexpr MarkupEscapeOptions kEscapeXmlText{true, true, MarkupApostrophe::Named, true, false, false};
// Attribute values of the XML writer: also tab and line feed, which a reader
// would otherwise turn into spaces.
constexpr MarkupEscapeOptions kEscapeXmlAttribute{true, true, MarkupApostrophe::Named, true, true, false};
// HTML text and "…" attribute values: & < > ", the apostrophe kept.
constexpr MarkupEscapeOptions kEscapeHtml{true, true, MarkupApostrophe::Kept, false, false, false};

// What the character c is written as, or null when it stays as it is.
const char* MarkupReplacement(unsigned long c, const MarkupEscapeOptions& options);

// The escaped form of the `length` units at `text` appended to `out`.
void AppendMarkupEscaped(std::string& out, const char* text, size_t length,
                         const MarkupEscapeOptions& options);
void AppendMarkupEscaped(std::wstring& out, const wchar_t* text, size_t length,
                         const MarkupEscapeOptions& options);

std::string MarkupEscaped(const std::string& text, const MarkupEscapeOptions& options);
// A null-terminated text (null gives an empty result); ends at the first 0.
std::string MarkupEscaped(const char* text, const MarkupEscapeOptions& options);
// The string types of the suite, all of their characters.
CAtlStringA MarkupEscaped(const CAtlStringA& text, const MarkupEscapeOptions& options);
CAtlString MarkupEscaped(const CAtlString& text, const MarkupEscapeOptions& options);
