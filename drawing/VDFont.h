/*
 * Declares the font, font-family and string-format wrappers along with the integer codes the .cpp
 * file maps onto Qt. Each wrapper holds its Qt object through a raw pointer: VDFont and
 * VDStringFormat create theirs and delete them in their destructors, while VDFontFamily only
 * points at a VDFont. Copying is deleted for the two owning classes.
 */
#pragma once
// Fonts, font metrics and string formats (text layout options).

#include "drawing/VDTypes.h"
#include "platform/core/AtlString.h"
#include "platform/core/WinTypes.h"

#include <QFont>
#include <QTextOption>
#include <cstdint>
#include <vector>

class VDGraphicsContext;
class VDFontFamily;

// These are single bits, so they can be combined; for example 3 means bold and italic.
enum VDFontStyle
{
    VDFontStyleRegular = 0,
    VDFontStyleBold = 1,
    VDFontStyleItalic = 2,
    VDFontStyleUnderline = 4,
    VDFontStyleStrikeout = 8,
};

class VDFont
{
public:
    // Style bits: 1 bold, 2 italic, 4 underline, 8 strike-out. A size within
    // 0.0001 of zero becomes 1 point.
    VDFont(const CAtlString& family, float size, int style);
    // A copy would share m_font, and both destructors would then delete it.
    VDFont(const VDFont&) = delete;
    VDFont& operator=(const VDFont&) = delete;
    virtual ~VDFont();

    // The reference stays valid only while this VDFont exists.
    const QFont& GetQFont() const { return *m_font; }
    float GetHeight() const;
    float GetHeight(const VDGraphicsContext* context) const;
    HRESULT GetFamily(VDFontFamily* family);

private:
    // Created in the constructor, never null afterwards, and deleted in the destructor.
    QFont* m_font;
};

// Metrics of a font (borrowed; it must outlive the family's use). Before a
// font is set every metric is 0.
class VDFontFamily
{
public:
    VDFontFamily() : m_font(nullptr) {}
    virtual ~VDFontFamily() {}

    void SetFont(VDFont* font) { m_font = font; }
    uint16_t GetCellAscent(int style) const;
    uint16_t GetCellDescent(int style) const;
    uint16_t GetLineSpacing(int style) const;

private:
    // Borrowed and never deleted; it stays null until SetFont is called.
    VDFont* m_font;
};

// SetMeasurableCharacterRanges stores these values as given, without checking them.
struct VDCharacterRange
{
    int32_t first;
    int32_t length;
};

// SetFormatFlags acts only when the whole flags value equals one of these; combinations are stored
// but do not reach the option.
enum VDStringFormatFlags
{
    VDStringFormatFlagsDirectionRightToLeft = 0x1,
    VDStringFormatFlagsNoWrap = 0x1000,
    VDStringFormatFlagsLineLimit = 0x2000,
};

enum VDStringAlignment
{
    VDStringAlignmentNear = 0,
    VDStringAlignmentCenter = 1,
    VDStringAlignmentFar = 2,
};

// SetTrimming turns these codes only into a wrap mode: 0 does not wrap, 1 and 3 wrap anywhere, and
// 2, 4 and 5 wrap at words.
enum VDStringTrimming
{
    VDStringTrimmingNone = 0,
    VDStringTrimmingCharacter = 1,
    VDStringTrimmingWord = 2,
    VDStringTrimmingEllipsisCharacter = 3,
    VDStringTrimmingEllipsisWord = 4,
    VDStringTrimmingEllipsisPath = 5,
};

class VDStringFormat
{
public:
    VDStringFormat();
    explicit VDStringFormat(int flags);
    VDStringFormat(const VDStringFormat&) = delete;
    VDStringFormat& operator=(const VDStringFormat&) = delete;
    virtual ~VDStringFormat();

    virtual HRESULT SetLineAlignment(int alignment);
    virtual int GetLineAlignment() const;
    virtual HRESULT SetAlignment(int alignment);
    virtual int GetAlignment() const;
    virtual HRESULT SetTabStops(float firstTabOffset, int count, const float* tabStops);
    virtual HRESULT GetTabStops(float* firstTabOffset, int* count, float* tabStops) const;
    virtual int GetFormatFlags() const;
    virtual HRESULT SetFormatFlags(int flags);
    virtual HRESULT SetTrimming(int trimming);
    virtual int GetTrimming() const;
    virtual HRESULT SetMeasurableCharacterRanges(int count, const VDCharacterRange* ranges);
    virtual int GetMeasurableCharacterRangeCount() const;

    const QTextOption& GetQTextOption() const { return *m_option; }

private:
    QTextOption* m_option;
    // m_trimming and m_flags keep the codes exactly as passed, including values that changed
    // nothing on m_option.
    int m_trimming;
    int m_flags;
    // Can differ from m_ranges.size() when a positive count came with null ranges.
    int m_rangeCount;
    std::vector<VDCharacterRange> m_ranges;
};
