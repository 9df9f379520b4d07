// The messages between a program and its markup layout child
// (VeltraMarkupLayout): written by drawing/MarkupLayoutCheck.cpp and read by
// markuplayout/main.cpp, both through this header only.
//
// A document: a 12-byte header (the width to lay out at in pixels, the
// length of the font's description, the length of the markup; each 32-bit
// little-endian), then the font's description (QFont::toString) and the
// markup, both UTF-8. The answer: one byte, MarkupLaidOut, once the child
// laid the document out and painted it; none when it did not (it has ended).
#pragma once

#include "drawing/OutsideMarkup.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>

namespace VDMarkupLayoutMessage
{

// The child program's file name.
inline constexpr const char* ProgramName = "VeltraMarkupLayout";

// What the child answers for a document it laid out and painted.
inline constexpr char MarkupLaidOut = 'R';

inline constexpr int HeaderBytes = 12;

struct Header
{
    std::uint32_t width = 0;
    std::uint32_t fontBytes = 0;
    std::uint32_t markupBytes = 0;
};

inline void AppendNumber(QByteArray& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.append(char((value >> shift) & 0xFF));
}

inline std::uint32_t ReadNumber(const unsigned char* bytes)
{
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

// Whether a document of these sizes may be sent (and is read).
inline bool WithinBounds(std::size_t fontBytes, std::size_t markupBytes)
{
    return fontBytes <= VDOutsideMarkup::MaximumFontBytes &&
           markupBytes <= VDOutsideMarkup::MaximumDocumentBytes;
}

// The message of one document; the width is clamped to 1 ..
// MaximumLayoutWidth. The texts must be WithinBounds.
inline QByteArray DocumentMessage(int width, const QByteArray& font, const QByteArray& markup)
{
    QByteArray message;
    message.reserve(HeaderBytes + font.size() + markup.size());
    AppendNumber(message, std::uint32_t(std::clamp(width, 1, VDOutsideMarkup::MaximumLayoutWidth)));
    AppendNumber(message, std::uint32_t(font.size()));
    AppendNumber(message, std::uint32_t(markup.size()));
    message += font;
    message += markup;
    return message;
}

// The header read from its bytes; false when a field is out of bounds.
inline bool ReadHeader(const unsigned char (&bytes)[HeaderBytes], Header& header)
{
    header.width = ReadNumber(bytes);
    header.fontBytes = ReadNumber(bytes + 4);
    header.markupBytes = ReadNumber(bytes + 8);
    return header.width >= 1 && header.width <= std::uint32_t(VDOutsideMarkup::MaximumLayoutWidth) &&
           WithinBounds(header.fontBytes, header.markupBytes);
}

} // namespace VDMarkupLayoutMessage
