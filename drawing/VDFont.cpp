/*
 * VDFont builds a heap-owned QFont from style bits and a point size. VDFontFamily does not own a
 * font: VDFont::GetFamily points it at one, and it reads ascent, descent and line spacing through
 * QFontMetrics. VDStringFormat turns alignment, tab, flag, trimming and range codes into settings
 * on a heap-owned QTextOption, which callers reach through GetQTextOption. The alignment setters
 * add bits to the existing alignment and never clear any, so which code the getters report depends
 * on the order in which they test the bits.
 */
#include "drawing/VDFont.h"

#include "drawing/VDGraphicsContext.h"

#include <QFontMetrics>
#include <QPainter>
#include <cmath>

// ---- font ------------------------------------------------------------------

VDFont::VDFont(const CAtlString& family, float size, int style) : m_font(new QFont(QString(family)))
{
    if (style & VDFontStyleBold)
        m_font->setWeight(QFont::Bold);
    if (style & VDFontStyleItalic)
        m_font->setStyle(QFont::StyleItalic);
    if (style & VDFontStyleUnderline)
        m_font->setUnderline(true);
    if (style & VDFontStyleStrikeout)
        m_font->setStrikeOut(true);
    // A size within 0.0001 of zero becomes 1.0; for example 0.00005 gives 1.0. A negative size
    // such as -3 stays negative and is skipped below, so the font keeps its default point size.
    const float pointSize = std::fabs(size) < 0.0001f ? 1.0f : size;
    if (pointSize > 0.0f)
        m_font->setPointSizeF(pointSize); // Qt ignores sizes of 0 or less anyway
}

VDFont::~VDFont()
{
    delete m_font;
}

float VDFont::GetHeight() const
{
    // Measures the font on its own, with no painter or device.
    return float(QFontMetrics(*m_font).height());
}

float VDFont::GetHeight(const VDGraphicsContext* context) const
{
    // With no context or no painter, falls back to the font's own metrics. Otherwise it measures
    // the painter's current font, not m_font, so the result follows whatever font is set on that
    // painter.
    QPainter* painter = context ? context->GetPainter() : nullptr;
    if (!painter)
        return GetHeight();
    return float(painter->fontMetrics().height());
}

HRESULT VDFont::GetFamily(VDFontFamily* family)
{
    if (!family)
        return E_INVALIDARG;
    // The family only borrows this font, so the font must outlive every use of the family.
    family->SetFont(this);
    return S_OK;
}

// ---- family ----------------------------------------------------------------

uint16_t VDFontFamily::GetCellAscent(int) const
{
    // The style argument is ignored. The metric is converted to uint16_t, and 0 is returned while
    // no font is set.
    return m_font ? uint16_t(QFontMetrics(m_font->GetQFont()).ascent()) : 0;
}

uint16_t VDFontFamily::GetCellDescent(int) const
{
    return m_font ? uint16_t(QFontMetrics(m_font->GetQFont()).descent()) : 0;
}

uint16_t VDFontFamily::GetLineSpacing(int) const
{
    return m_font ? uint16_t(QFontMetrics(m_font->GetQFont()).lineSpacing()) : 0;
}

// ---- string format ---------------------------------------------------------

VDStringFormat::VDStringFormat() : m_option(new QTextOption), m_trimming(0), m_flags(0), m_rangeCount(0)
{
    // This clears every alignment bit, so a fresh format reports line alignment Far and alignment
    // Center, because neither getter finds a bit it tests. The flags constructor does not clear
    // them and keeps QTextOption's default alignment.
    m_option->setAlignment(Qt::Alignment());
}

VDStringFormat::VDStringFormat(int flags)
    : m_option(new QTextOption), m_trimming(0), m_flags(0), m_rangeCount(0)
{
    SetFormatFlags(flags);
}

VDStringFormat::~VDStringFormat()
{
    delete m_option;
}

HRESULT VDStringFormat::SetLineAlignment(int alignment)
{
    // Any code other than Center or Far, including an out-of-range one, maps to top.
    const Qt::Alignment bit = alignment == VDStringAlignmentCenter ? Qt::AlignVCenter
                              : alignment == VDStringAlignmentFar  ? Qt::AlignBottom
                                                                   : Qt::AlignTop;
    // The new bit is added to the old ones. After SetLineAlignment(Far) and then Center, both
    // AlignBottom and AlignVCenter are set, and GetLineAlignment reports Center because it tests
    // Top first, then VCenter.
    m_option->setAlignment(m_option->alignment() | bit);
    return S_OK;
}

int VDStringFormat::GetLineAlignment() const
{
    const Qt::Alignment a = m_option->alignment();
    if (a & Qt::AlignTop)
        return VDStringAlignmentNear;
    if (a & Qt::AlignVCenter)
        return VDStringAlignmentCenter;
    return VDStringAlignmentFar;
}

HRESULT VDStringFormat::SetAlignment(int alignment)
{
    // Direction is read when this is called, so a right-to-left flag must be set before the
    // alignment for Near and Far to map to the right-hand and left-hand sides.
    const bool rtl = m_option->textDirection() == Qt::RightToLeft;
    Qt::Alignment bit = Qt::AlignLeft;
    if (alignment == VDStringAlignmentCenter)
        bit = Qt::AlignHCenter;
    else if (alignment == VDStringAlignmentNear)
        bit = rtl ? Qt::AlignRight : Qt::AlignLeft;
    else if (alignment == VDStringAlignmentFar)
        bit = rtl ? Qt::AlignLeft : Qt::AlignRight;
    m_option->setAlignment(m_option->alignment() | bit);
    return S_OK;
}

int VDStringFormat::GetAlignment() const
{
    const bool rtl = m_option->textDirection() == Qt::RightToLeft;
    const Qt::Alignment a = m_option->alignment();
    // Left is tested before Right, so if both bits have built up, the Left reading wins.
    if (a & Qt::AlignLeft)
        return rtl ? VDStringAlignmentFar : VDStringAlignmentNear;
    if (a & Qt::AlignRight)
        return rtl ? VDStringAlignmentNear : VDStringAlignmentFar;
    return VDStringAlignmentCenter;
}

HRESULT VDStringFormat::SetTabStops(float firstTabOffset, int count, const float* tabStops)
{
    if (!tabStops || count < 0)
        return E_INVALIDARG;
    // The first offset goes at the front of the array. For example, offset 10 with stops {20, 30}
    // stores [10, 20, 30]; a count of 0 stores only [10].
    QList<qreal> tabs;
    tabs.reserve(count + 1);
    tabs.append(firstTabOffset);
    for (int i = 0; i < count; ++i)
        tabs.append(tabStops[i]);
    m_option->setTabArray(tabs);
    return S_OK;
}

HRESULT VDStringFormat::GetTabStops(float* firstTabOffset, int* count, float* tabStops) const
{
    if (!count)
        return E_INVALIDARG;
    const QList<qreal> tabs = m_option->tabArray();
    // If tabs were never set, count becomes 0 and firstTabOffset is left untouched.
    if (tabs.isEmpty())
    {
        *count = 0;
        return S_OK;
    }
    *count = int(tabs.size()) - 1;
    if (firstTabOffset)
        *firstTabOffset = float(tabs.first());
    if (tabStops)
    {
        for (int i = 1; i < tabs.size(); ++i)
            tabStops[i - 1] = float(tabs[i]);
    }
    return S_OK;
}

int VDStringFormat::GetFormatFlags() const
{
    return m_flags;
}

HRESULT VDStringFormat::SetFormatFlags(int flags)
{
    m_flags = flags;
    // Flags are compared with ==, so only these exact single values change the option; a mix such
    // as 0x1001 is stored but changes nothing. Earlier settings are never reset, so NoWrap set
    // after right-to-left keeps the right-to-left direction.
    if (flags == VDStringFormatFlagsDirectionRightToLeft)
        m_option->setTextDirection(Qt::RightToLeft);
    else if (flags == VDStringFormatFlagsNoWrap)
        m_option->setWrapMode(QTextOption::NoWrap);
    else if (flags == VDStringFormatFlagsLineLimit)
        m_option->setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return S_OK;
}

HRESULT VDStringFormat::SetTrimming(int trimming)
{
    m_trimming = trimming;
    // Each case overwrites the wrap mode that SetFormatFlags may have set, so whichever call comes
    // last wins. Codes outside 0 to 5 are stored but leave the wrap mode alone.
    switch (trimming)
    {
    case 0:
        m_option->setWrapMode(QTextOption::NoWrap);
        break;
    case 1:
    case 3:
        m_option->setWrapMode(QTextOption::WrapAnywhere);
        break;
    case 2:
    case 4:
    case 5:
        m_option->setWrapMode(QTextOption::WordWrap);
        break;
    default:
        break;
    }
    return S_OK;
}

int VDStringFormat::GetTrimming() const
{
    return m_trimming;
}

HRESULT VDStringFormat::SetMeasurableCharacterRanges(int count, const VDCharacterRange* ranges)
{
    // A negative count becomes 0. A positive count with null ranges is still reported by
    // GetMeasurableCharacterRangeCount, although no ranges are stored.
    m_rangeCount = count > 0 ? count : 0;
    m_ranges.clear();
    if (m_rangeCount > 0 && ranges)
        m_ranges.assign(ranges, ranges + m_rangeCount);
    return S_OK;
}

int VDStringFormat::GetMeasurableCharacterRangeCount() const
{
    return m_rangeCount;
}
