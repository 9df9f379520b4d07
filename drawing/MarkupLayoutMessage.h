// The messages between a program and its markup layout child
// (VeltraMarkupLayout): written by drawing/MarkupLayoutCheck.cpp and read by
// markuplayout/main.cpp, both through this header only.
//
// A document: a 12-byte header (the width to lay out at in pixels, the
// length of the font's description, the length of the markup; each 32-bit
// little-endian), then the font's description (QFont::toString) and the
// markup, both UTF-8. The answer, once the child laid the document out and
// painted it: the byte MarkupLaidOut and the height of the laid-out document
// in pixels (32-bit little-endian, UnknownHeight when not known); none when
// it did not (it has ended).
#pragma once

#include "drawing/OutsideMarkup.h"

#include <QByteArray>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdint>

namespace VDMarkupLayoutMessage
{

// The child program's file name.
inline constexpr const char* ProgramName = "VeltraMarkupLayout";

// What the child answers for a document it laid out and painted.
inline constexpr char MarkupLaidOut = 'R';

inline constexpr int HeaderBytes = 12;
// The answer's length, and the height it gives for a document whose height
// it does not know.
inline constexpr int AnswerBytes = 5;
inline constexpr std::uint32_t UnknownHeight = 0xFFFFFFFF;

struct Header
{
    std::uint32_t width = 0;
    std::uint32_t fontBytes = 0;
    std::uint32_t markupBytes = 0;
};

// The numbers of the messages (the header's three, the answer's height):
// 32 bits, little-endian (lowest byte first) whatever the machine's order.
inline void AppendNumber(QByteArray& out, std::uint32_t value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

inline std::uint32_t ReadNumber(const unsigned char* bytes)
{
    return qFromLittleEndian<std::uint32_t>(bytes);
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

// The answer for a laid-out document of that height in pixels (negative:
// not known; past the largest int: that).
inline QByteArray LaidOutAnswer(double height)
{
    QByteArray answer(1, MarkupLaidOut);
    const std::uint32_t largest = std::uint32_t(std::numeric_limits<int>::max());
    AppendNumber(answer, !(height >= 0)              ? UnknownHeight
                         : height >= double(largest) ? largest
                                                     : std::uint32_t(std::ceil(height)));
    return answer;
}

// Whether answer says the document was laid out, with its height then (-1:
// not known).
inline bool ReadAnswer(const QByteArray& answer, int& height)
{
    height = -1;
    if (answer.size() != AnswerBytes || answer[0] != MarkupLaidOut)
        return false;
    const std::uint32_t value = ReadNumber(reinterpret_cast<const unsigned char*>(answer.constData()) + 1);
    if (value != UnknownHeight && value <= std::uint32_t(std::numeric_limits<int>::max()))
        height = int(value);
    return true;
}

} // namespace VDMarkupLayoutMessage
