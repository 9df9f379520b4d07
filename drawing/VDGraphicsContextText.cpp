// Text measurement and drawing of the drawing context.

#include "drawing/VDBrush.h"
#include "drawing/VDFont.h"
#include "drawing/VDGraphicsContext.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QPaintDevice>

namespace
{

// TrimmedText appends or inserts this, and its width from the font metrics is reserved when the
// kept text is chosen.
const QString kEllipsis = QStringLiteral("...");

// Narrows Qt's double coordinates to the float rectangle.
void Store(const QRectF& r, VDRectF* out)
{
    *out = VDRectF(float(r.x()), float(r.y()), float(r.width()), float(r.height()));
}

// Where DrawString puts the text in its box: near alignment ends the box's
// left half at the origin, so the text is right-aligned in the box; top line
// alignment bottom-aligns it.
Qt::Alignment BoxAlignment(int alignment, int lineAlignment)
{
    // Indexed by the format's alignment values 0, 1 and 2; any other value adds no flag on that
    // axis. For example, alignment 0 with line alignment 2 gives AlignRight | AlignTop.
    static const Qt::AlignmentFlag horizontal[] = {Qt::AlignRight, Qt::AlignHCenter, Qt::AlignLeft};
    static const Qt::AlignmentFlag vertical[] = {Qt::AlignBottom, Qt::AlignVCenter, Qt::AlignTop};
    Qt::Alignment result;
    if (alignment >= 0 && alignment <= 2)
        result |= horizontal[alignment];
    if (lineAlignment >= 0 && lineAlignment <= 2)
        result |= vertical[lineAlignment];
    return result;
}

} // namespace

// The brush must be non-null, and each caller checks it before this is reached.
void VDGraphicsContext::InstallTextPen(const VDBrush* brush)
{
    QPen pen = m_painter->pen();
    pen.setStyle(Qt::SolidLine);
    pen.setBrush(*brush->GetQBrush());
    m_painter->setPen(pen);
}

HRESULT VDGraphicsContext::MeasureString(const CAtlString& text, int, const VDFont* font,
                                         const VDRectF* layout, const VDStringFormat* format, VDRectF* result)
{
    if (!font || !format || !layout || !result)
        return E_INVALIDARG;
    if (!m_painter)
        return E_FAIL;
    // The font stays set on the painter after the call returns.
    m_painter->setFont(font->GetQFont());
    Store(m_painter->boundingRect(layout->ToQRectF(), QString(text), format->GetQTextOption()), result);
    return S_OK;
}

// Lays the text out on the whole paint device, with the option or with no
// flags; the result starts at the origin.
HRESULT VDGraphicsContext::MeasureFromOrigin(const QString& text, const VDFont* font, const VDPointF* origin,
                                             const QTextOption* option, VDRectF* result)
{
    if (!font || !origin || !result)
        return E_INVALIDARG;
    if (!m_painter)
        return E_FAIL;
    m_painter->setFont(font->GetQFont());
    const QPaintDevice* device = m_painter->device();
    // The layout box is the device's full size placed at 0,0, so wrapping, when the option asks
    // for it, happens at the device width.
    const QRectF page(0, 0, device->width(), device->height());
    const QRectF r =
        option ? m_painter->boundingRect(page, text, *option) : m_painter->boundingRect(page, 0, text);
    *result = VDRectF(origin->x, origin->y, float(r.width()), float(r.height()));
    return S_OK;
}

HRESULT VDGraphicsContext::MeasureString(const CAtlString& text, int, const VDFont* font,
                                         const VDPointF* origin, const VDStringFormat* format,
                                         VDRectF* result)
{
    if (!format)
        return E_INVALIDARG;
    return MeasureFromOrigin(QString(text), font, origin, &format->GetQTextOption(), result);
}

HRESULT VDGraphicsContext::MeasureString(const CAtlString& text, int, const VDFont* font,
                                         const VDPointF* origin, VDRectF* result)
{
    return MeasureFromOrigin(QString(text), font, origin, nullptr, result);
}

HRESULT VDGraphicsContext::DrawString(const CAtlString& text, int, const VDFont* font, const VDPointF& origin,
                                      const VDStringFormat* format, const VDBrush* brush)
{
    if (!font || !format || !brush)
        return E_INVALIDARG;
    if (!m_painter)
        return E_FAIL;
    const QString qtext(text);
    const QFontMetrics metrics(font->GetQFont());
    const int w = metrics.horizontalAdvance(qtext);
    const int h = metrics.height();
    // The text sits in a box of twice its size around the origin; the
    // alignment picks the quarter it lies in.
    const QRectF box(origin.x - w, origin.y, 2.0 * w, 2.0 * h);
    // Worked example: with the origin at (100, 50) and text 40 wide and 12 high, the box is (60,
    // 50, 80, 24). Left alignment places the text at x 60 to 100, centring at 80 to 120 and right
    // alignment at 100 to 140. Top, centre and bottom alignment put its top at y 50, 56 and 62.
    QTextOption option = format->GetQTextOption();
    option.setAlignment(BoxAlignment(format->GetAlignment(), format->GetLineAlignment()));
    m_painter->setFont(font->GetQFont());
    InstallTextPen(brush);
    m_painter->drawText(box, qtext, option);
    // The painter is left with no brush and no pen, not with the ones it had before the call.
    m_painter->setBrush(Qt::NoBrush);
    m_painter->setPen(Qt::NoPen);
    return S_OK;
}

HRESULT VDGraphicsContext::DrawString(const CAtlString& text, int, const VDFont* font, const VDPointF& origin,
                                      const VDBrush* brush)
{
    if (!font || !brush)
        return E_INVALIDARG;
    if (!m_painter)
        return E_FAIL;
    // QPainter puts the baseline at the point it is given, so adding the ascent moves the text's
    // top to the origin. An origin y of 20 with an ascent of 11 draws the baseline at 31.
    const qreal ascent = QFontMetricsF(font->GetQFont()).ascent();
    m_painter->setFont(font->GetQFont());
    InstallTextPen(brush);
    m_painter->drawText(QPointF(origin.x, origin.y + ascent), QString(text));
    m_painter->setBrush(Qt::NoBrush);
    m_painter->setPen(Qt::NoPen);
    return S_OK;
}

QString VDGraphicsContext::TrimmedText(const QString& text, const VDFont* font, float width, float height,
                                       const VDStringFormat* format)
{
    if (!font || !format)
        return text;
    const int mode = format->GetTrimming();
    // A width that is zero, negative or NaN, or a trimming mode without an ellipsis, returns the
    // text unchanged.
    if (!(width > 0.0f) || (mode != VDStringTrimmingEllipsisCharacter &&
                            mode != VDStringTrimmingEllipsisWord && mode != VDStringTrimmingEllipsisPath))
        return text;
    const QFontMetrics metrics(font->GetQFont());
    auto advance = [&metrics](const QString& s) { return metrics.horizontalAdvance(s); };
    const int textWidth = advance(text);
    // Text that fits on one line of the layout width is never trimmed.
    if (float(textWidth) <= width)
        return text;

    // Break the text into lines as the wrap mode asks, to learn how many
    // lines fit into the height and how wide they are.
    const QTextOption::WrapMode wrap = format->GetQTextOption().wrapMode();
    QString rest = text;
    QString tail;
    float room = height;
    int fitted = 0;
    int totalWidth = 0;
    int n = 0;
    int length = 0;
    do
    {
        length = int(rest.size());
        if (length == 0)
        {
            n = 0;
        }
        else if (wrap == QTextOption::NoWrap)
        {
            n = length;
        }
        else
        {
            n = 1;
            // At least one character is taken even when it is wider than the layout, so every pass
            // shortens rest.
            while (n < length && float(advance(rest.left(n + 1))) < width)
                ++n;
            if (n != 1 && n != length && wrap != QTextOption::WrapAnywhere)
            {
                // For word wrap the break moves back to the last space after the first character.
                // The line ends before that space and the space begins the next line.
                int index = n;
                while (!rest.at(index).isSpace() && index > 1)
                    --index;
                if (rest.at(index).isSpace())
                    n = index;
            }
        }
        const QString line = rest.left(n);
        rest = rest.mid(n);
        const QRect bounds = metrics.boundingRect(line);
        room -= float(bounds.height());
        if (room > 0.0f)
        {
            ++fitted;
            totalWidth += bounds.width();
            room -= float(metrics.leading());
            tail = line + rest;
        }
    } while (room > 0.0f && n < length);

    // Not even one line fits the height, so the empty result makes DrawStringTrimmed draw nothing.
    if (fitted == 0)
        return QString();
    // Either all the text was placed with room to spare, or the fitted lines together are at least
    // as wide as the whole text.
    if ((rest.isEmpty() && !(room < 0.0f)) || textWidth <= totalWidth)
        return text;

    const int ellipsis = advance(kEllipsis);
    if (mode != VDStringTrimmingEllipsisPath)
    {
        // Keeps the longest prefix that, together with the ellipsis, fits into the summed width of
        // the fitted lines as if they were laid end to end, and never fewer than one character.
        // With totalWidth 100 and an ellipsis 12 wide, the prefix may be up to 88 wide.
        int taken = 0;
        while (taken < text.size() && advance(text.left(taken + 1)) + ellipsis <= totalWidth)
            ++taken;
        if (taken == 0)
            taken = 1;
        return text.left(taken) + kEllipsis;
    }
    // Middle ellipsis: a head and a tail of equal length around "...".
    int k = int(tail.size()) / 2 - 1;
    // For a 20-character tail, k starts at 9 and falls by one until head, ellipsis and end fit the
    // layout width. At k 0 only the ellipsis is left.
    QString head, end;
    do
    {
        head = k > 0 ? tail.left(k) : QString();
        end = k > 0 ? tail.right(k) : QString();
        --k;
    } while (k >= 0 && float(advance(head) + ellipsis + advance(end)) > width);
    // The lines before the last fitted one are kept whole in front of the middle ellipsis.
    const QString before = text.left(text.size() - tail.size());
    return before + head + kEllipsis + end;
}

HRESULT VDGraphicsContext::DrawStringTrimmed(const CAtlString& text, int, const VDFont* font,
                                             const VDRectF* layout, const VDStringFormat* format,
                                             const VDBrush* brush)
{
    if (!font || !format || !brush || !layout)
        return E_INVALIDARG;
    if (!m_painter)
        return E_FAIL;
    // Trimmed against the layout's own width and height; the format's option may still wrap the
    // drawn text.
    const QString output = TrimmedText(QString(text), font, layout->width, layout->height, format);
    m_painter->setFont(font->GetQFont());
    InstallTextPen(brush);
    if (!output.isEmpty())
        m_painter->drawText(layout->ToQRectF(), output, format->GetQTextOption());
    m_painter->setBrush(Qt::NoBrush);
    m_painter->setPen(Qt::NoPen);
    return S_OK;
}
