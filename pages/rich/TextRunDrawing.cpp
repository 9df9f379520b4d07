// Drawing laid-out runs: each run is stretched to the width the layout gave
// it; runs below a minimum size become a bar.
#include "drawing/VDBrush.h"
#include "drawing/VDFont.h"
#include "drawing/VDGraphicsContext.h"
#include "drawing/VDMatrix.h"
#include "pages/rich/RichTextRuns.h"

#include <QFontMetricsF>

#include <cmath>

namespace
{

float ClampSize(float size)
{
    return size < 0.1f ? 0.1f : size > 2000.0f ? 2000.0f : size;
}

float ClampGeometry(float v)
{
    return v < -1e6f ? -1e6f : v > 1e6f ? 1e6f : v;
}

// Unpacks the colour in the order ReadFragment packs it: red in the low byte, blue in bits 16-23.
// For example, 0x0000FF with alpha 255 gives opaque red.
VDColor RunColor(uint32_t bgr, int alpha)
{
    return VDColor::FromArgb(alpha, int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

bool Finite(float a, float b, float c, float d)
{
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

} // namespace

// The flags are bold 1, italic 2 and underline 4, so bold italic gives 3. Measure passes the same
// value to MeasuringMetrics, so measuring and drawing use one style.
int CTextRun::GetFontStyle() const
{
    return (m_format.m_bold ? 1 : 0) + (m_format.m_italic ? 2 : 0) + (m_format.m_underline ? 4 : 0);
}

// Tabs, runs with non-finite geometry and runs outside the clip are not drawn. A run below minSize
// becomes a bar; any other run is stretched horizontally to m_advanceWidth. The transform is saved
// first and restored at the end.
void CTextRun::Render(VDGraphicsContext* context, const VDRectF& clip, int opacity, float minSize) const
{
    if (context == nullptr || IsTabs())
        return;
    const float size = m_format.m_size;
    if (!Finite(m_x, m_y, m_advanceWidth, size))
        return;
    const float left = m_x, top = m_y - size, width = m_advanceWidth, height = size;
    // The run's box reaches from the baseline up by its size. The comparisons are strict, so a box
    // that only touches the clip's edge is skipped.
    if (!(clip.x + clip.width > left && clip.y + clip.height > top && left + width > clip.x &&
          top + height > clip.y))
        return;

    CVDMatrix saved;
    context->GetTransform(&saved);
    if (size < minSize)
    {
        // The bar uses half the opacity (255 gives 127) and reaches three quarters of the size
        // above the baseline.
        VDSolidBrush brush(RunColor(m_format.m_color, (opacity & 0xFF) / 2));
        context->FillRectangle(&brush, ClampGeometry(m_x), ClampGeometry(m_y - 0.75f * size),
                               ClampGeometry(m_advanceWidth), ClampGeometry(0.75f * size));
    }
    else
    {
        const float effective = m_format.m_scriptSize != 0 ? m_format.m_scriptSize : size;
        VDFont font(m_format.m_faceName, ClampSize(std::isfinite(effective) ? effective : size),
                    GetFontStyle());
        VDStringFormat format(0x800);
        const QFontMetricsF metrics(font.GetQFont());
        const qreal measured =
            metrics.boundingRect(clip.ToQRectF(), Qt::TextExpandTabs | Qt::TextIncludeTrailingSpaces, m_text)
                .width();
        // A run that measures nothing (zero-width characters) has no stretch.
        if (measured > 0 && std::isfinite(measured))
        {
            context->TranslateTransform(ClampGeometry(m_x), 0);
            // The translation comes first, so the scaling stretches from the run's left edge; for
            // example, an advance of 120 over a measured 100 gives 1.2.
            context->ScaleTransform(float(m_advanceWidth / measured), 1);
            VDFontFamily family;
            family.SetFont(&font);
            const float ascent = family.GetCellAscent(GetFontStyle());
            const float offset = std::isfinite(m_format.m_baselineOffset) ? m_format.m_baselineOffset : 0;
            // The text's top is the baseline less the cell ascent, plus the baseline offset, which
            // is negative for superscript.
            const VDPointF origin(0, ClampGeometry(m_y - ascent + offset));
            VDSolidBrush brush(RunColor(m_format.m_color, opacity & 0xFF));
            context->DrawString(m_text, m_text.GetLength(), &font, origin, &format, &brush);
        }
    }
    context->SetTransform(&saved);
}

void CTextProperties::DrawRuns(VDGraphicsContext* context, const VDRectF& clip, float /*layoutWidth*/,
                               float layoutHeight, int opacity, float minSize) const
{
    for (const CTextParagraph* paragraph : m_paragraphs)
        for (const CTextLine* line : paragraph->m_lines)
            for (const CTextRun* run : line->m_runs)
            {
                // Measure gives every run of a line the same y, so this break skips the rest of
                // the line; later lines are still tried. A NaN y stops its line too.
                if (!(run->m_y < layoutHeight))
                    break;
                run->Render(context, clip, opacity, minSize);
            }
}
