/*
 * Wraps QBrush objects in four brush kinds: solid colour, two-colour linear gradient, hatch
 * pattern and image texture. Each class owns a heap-allocated QBrush that it builds in its
 * constructor, or copies from a given QBrush, and deletes in its destructor. Only the solid brush
 * can change colour afterwards; SetColor on the other kinds returns E_FAIL. TranslateTransform
 * returns E_FAIL on all but the texture brush, which returns S_OK.
 */
#include "drawing/VDBrush.h"

#include "drawing/VDImage.h"

#include <QLinearGradient>
#include <QTransform>

// ---- solid -----------------------------------------------------------------

VDSolidBrush::VDSolidBrush(const VDColor& colour)
{
    m_brush = new QBrush(ToQColor(colour), Qt::SolidPattern);
}

VDSolidBrush::VDSolidBrush(const QBrush& brush)
{
    m_brush = new QBrush(brush);
}

VDSolidBrush::~VDSolidBrush()
{
    delete m_brush;
}

HRESULT VDSolidBrush::SetColor(const VDColor& colour)
{
    m_brush->setColor(ToQColor(colour));
    return S_OK;
}

HRESULT VDSolidBrush::TranslateTransform(float, float)
{
    return E_FAIL;
}

// ---- linear gradient -------------------------------------------------------

namespace
{

// Colour c1 sits at p1 and c2 at p2, and Qt blends between them along the line.
QBrush GradientBrush(const QPointF& p1, const QPointF& p2, const VDColor& c1, const VDColor& c2)
{
    QLinearGradient gradient(p1, p2);
    gradient.setColorAt(0.0, ToQColor(c1));
    gradient.setColorAt(1.0, ToQColor(c2));
    return QBrush(gradient);
}

} // namespace

VDLinearGradientBrush::VDLinearGradientBrush(const VDPointF& p1, const VDPointF& p2, const VDColor& c1,
                                             const VDColor& c2)
{
    m_brush = new QBrush(GradientBrush(p1.ToQPointF(), p2.ToQPointF(), c1, c2));
}

VDLinearGradientBrush::VDLinearGradientBrush(const VDRectF& rect, const VDColor& c1, const VDColor& c2,
                                             int mode)
{
    const qreal x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    QPointF start(x, y), end(x + w, y + h);
    // Mode 0 runs top to bottom, mode 1 left to right, mode 3 from top-right to bottom-left, and
    // any other mode from top-left to bottom-right; for rect (10, 20, 100, 50), mode 3 runs from
    // (110, 20) to (10, 70).
    switch (mode)
    {
    case 0:
        end = QPointF(x, y + h);
        break;
    case 1:
        end = QPointF(x + w, y);
        break;
    case 3:
        start = QPointF(x + w, y);
        end = QPointF(x, y + h);
        break;
    default:
        break;
    }
    m_brush = new QBrush(GradientBrush(start, end, c1, c2));
}

VDLinearGradientBrush::VDLinearGradientBrush(const QBrush& brush)
{
    m_brush = new QBrush(brush);
}

VDLinearGradientBrush::~VDLinearGradientBrush()
{
    delete m_brush;
}

HRESULT VDLinearGradientBrush::SetColor(const VDColor&)
{
    return E_FAIL;
}

HRESULT VDLinearGradientBrush::TranslateTransform(float, float)
{
    return E_FAIL;
}

// ---- hatch -----------------------------------------------------------------

Qt::BrushStyle VDHatchBrush::HatchStyleToQt(int hatchStyle)
{
    static const Qt::BrushStyle table[] = {
        Qt::HorPattern,       Qt::VerPattern,    Qt::FDiagPattern,  Qt::CrossPattern,  Qt::CrossPattern,
        Qt::DiagCrossPattern, Qt::Dense7Pattern, Qt::Dense7Pattern, Qt::Dense6Pattern, Qt::Dense6Pattern,
        Qt::Dense5Pattern,    Qt::Dense5Pattern, Qt::Dense4Pattern, Qt::Dense4Pattern, Qt::Dense3Pattern,
        Qt::Dense3Pattern,    Qt::Dense2Pattern, Qt::Dense1Pattern,
    };
    // Styles 0 to 17 are looked up in the table, where several neighbouring styles share one Qt
    // pattern.
    if (hatchStyle >= 0 && hatchStyle <= 17)
        return table[hatchStyle];
    // Styles 18 to 52 all draw as a diagonal cross, 53 as solid, and anything else, including
    // negatives, as no brush.
    if (hatchStyle >= 18 && hatchStyle <= 52)
        return Qt::DiagCrossPattern;
    if (hatchStyle == 53)
        return Qt::SolidPattern;
    return Qt::NoBrush;
}

VDHatchBrush::VDHatchBrush(int hatchStyle, const VDColor& foreground)
{
    // An unknown hatch style yields Qt::NoBrush, so the brush paints nothing.
    m_brush = new QBrush(ToQColor(foreground), HatchStyleToQt(hatchStyle));
}

VDHatchBrush::VDHatchBrush(const QBrush& brush)
{
    m_brush = new QBrush(brush);
}

VDHatchBrush::~VDHatchBrush()
{
    delete m_brush;
}

HRESULT VDHatchBrush::SetColor(const VDColor&)
{
    return E_FAIL;
}

HRESULT VDHatchBrush::TranslateTransform(float, float)
{
    return E_FAIL;
}

// ---- texture ---------------------------------------------------------------

VDTextureBrush::VDTextureBrush(VDImage* image, int wrapMode)
{
    QImage* source = image ? image->GetQImage() : nullptr;
    if (!source || source->isNull())
    {
        // A default QBrush has no style, so a missing or null image gives a texture brush that
        // paints nothing.
        m_brush = new QBrush;
        return;
    }
    const int w = source->width(), h = source->height();
    QTransform t;
    // Mode 1 mirrors the image left to right, mode 2 top to bottom, and mode 3 rotates it by 180
    // degrees, flipping both ways; other modes keep it as is.
    switch (wrapMode)
    {
    case 1:
        t.scale(-1, 1);
        t.translate(w, 0);
        break;
    case 2:
        t.scale(1, -1);
        t.translate(0, h);
        break;
    case 3:
        t.rotate(180);
        break;
    default:
        break;
    }
    // When no flip was set up, a plain copy of the image is used; otherwise the flipped image is
    // produced without smoothing.
    const QImage texture = t.isIdentity() ? source->copy() : source->transformed(t, Qt::FastTransformation);
    m_brush = new QBrush(texture);
}

VDTextureBrush::VDTextureBrush(const QBrush& brush)
{
    m_brush = new QBrush(brush);
}

VDTextureBrush::~VDTextureBrush()
{
    delete m_brush;
}

HRESULT VDTextureBrush::SetColor(const VDColor&)
{
    return E_FAIL;
}

HRESULT VDTextureBrush::TranslateTransform(float, float)
{
    return S_OK;
}

HRESULT VDTextureBrush::ResetTransform()
{
    return E_NOTIMPL;
}
