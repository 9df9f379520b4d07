/*
 * Turns the drawing layer's colours, brushes and integer codes into one owned QPen per VDPen, and
 * draws the anchor caps (square, round, diamond, arrow) for which Qt has no cap style. A
 * highlighter pen forces its alpha to 0.35 and keeps the caller's alpha in m_savedAlpha, so
 * turning the mode off restores it; the constructors, SetColor and SetHighlighter keep the two in
 * step. GetBrush builds a VDBrush wrapper lazily from the pen's QBrush and caches it until
 * SetBrush. The pen reads only the code of a custom cap. GetAnchorCapBounds and DrawAnchorCap turn
 * that code plus the pen width into an outline at the end point b of segment a-b, oriented along
 * a-b.
 */
#include "drawing/VDPen.h"

#include "drawing/VDBrush.h"
#include "drawing/VDMatrix.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace
{

// An alpha on QColor's 0 to 1 scale, about 89 out of 255.
const float kHighlighterAlpha = 0.35f;

// Negative widths become 1; a width of zero passes through unchanged.
float SanitisedWidth(float width)
{
    return width < 0.0f ? 1.0f : width;
}

} // namespace

// ---- custom caps -----------------------------------------------------------

VDCustomLineCap::VDCustomLineCap(VDGraphicsPath* fillPath, VDGraphicsPath* strokePath, int capCode, int inset,
                                 int extra)
    : m_data(new VDCustomLineCapData{fillPath, strokePath, inset, capCode, extra, 1.0f})
{
}

// Frees only the data block; the two paths it points to are not deleted here.
VDCustomLineCap::~VDCustomLineCap()
{
    delete m_data;
}

HRESULT VDCustomLineCap::SetWidthScale(float scale)
{
    m_data->widthScale = scale;
    return S_OK;
}

float VDCustomLineCap::GetWidthScale() const
{
    return m_data->widthScale;
}

const VDCustomLineCapData* VDCustomLineCap::GetCapData() const
{
    return m_data;
}

// Builds a shape one unit across, centred on the origin, for each anchor code. Square, round and
// diamond get a width scale of 1.25 and the arrow gets 1.0. Any other code returns null before
// anything is allocated.
VDCustomLineCap* CreateAnchorLineCap(int code)
{
    VDGraphicsPath path;
    float scale = 1.25f;
    switch (code)
    {
    case VDLineCapSquareAnchor:
        path.AddRectangle(VDRectF(-0.5f, -0.5f, 1.0f, 1.0f));
        break;
    case VDLineCapRoundAnchor:
        path.AddEllipse(-0.5f, -0.5f, 1.0f, 1.0f);
        break;
    case VDLineCapDiamondAnchor:
    {
        const VDPointF pts[] = {{0.0f, -0.5f}, {-0.5f, 0.0f}, {0.0f, 0.5f}, {0.5f, 0.0f}};
        path.AddPolygon(pts, 4);
        break;
    }
    case VDLineCapArrowAnchor:
    {
        const VDPointF pts[] = {{-0.5f, -0.5f}, {0.0f, 0.5f}, {0.5f, -0.5f}};
        path.AddPolygon(pts, 3);
        scale = 1.0f;
        break;
    }
    default:
        return nullptr;
    }
    // The cap keeps no claim on the path: only its code and scale are read.
    VDCustomLineCap* cap = new VDCustomLineCap(nullptr, &path, code, 0, 0);
    cap->SetWidthScale(scale);
    return cap;
}

// ---- pen -------------------------------------------------------------------

VDPen::VDPen(const VDColor& colour, float width, bool highlighter)
    : m_pen(nullptr), m_brushType(VDBrushTypeSolidColor), m_startCap(nullptr), m_endCap(nullptr),
      m_cachedBrush(nullptr), m_savedAlpha(1.0f), m_highlighter(highlighter)
{
    // The colour's own alpha is saved and replaced. A highlighter made from an opaque colour draws
    // at 0.35 and returns to 1.0 after SetHighlighter(false).
    QColor c = ToQColor(colour);
    if (highlighter)
    {
        m_savedAlpha = float(c.alphaF());
        c.setAlphaF(kHighlighterAlpha);
    }
    m_pen = new QPen(QBrush(c, Qt::SolidPattern), SanitisedWidth(width), Qt::SolidLine, Qt::SquareCap,
                     Qt::BevelJoin);
}

VDPen::VDPen(const VDBrush* brush, float width, bool highlighter)
    : m_pen(nullptr), m_brushType(VDBrushTypeSolidColor), m_startCap(nullptr), m_endCap(nullptr),
      m_cachedBrush(nullptr), m_savedAlpha(1.0f), m_highlighter(highlighter)
{
    // A null brush gives the pen an empty QBrush and leaves the brush type as solid.
    m_pen = new QPen(brush ? *brush->GetQBrush() : QBrush(), SanitisedWidth(width), Qt::SolidLine,
                     Qt::SquareCap, Qt::BevelJoin);
    if (brush)
        m_brushType = brush->GetType();
    if (highlighter)
    {
        // The colour is read from the pen after the brush is set, because QPen::color comes from
        // its brush.
        QColor c = m_pen->color();
        m_savedAlpha = float(c.alphaF());
        c.setAlphaF(kHighlighterAlpha);
        m_pen->setColor(c);
    }
}

VDPen::~VDPen()
{
    delete m_pen;
    delete m_cachedBrush;
}

VDBrush* VDPen::GetBrush()
{
    // The wrapper is built on the first call from the pen's current QBrush and kept until SetBrush
    // or destruction. Path gradients and unknown types leave the cache null, so null is returned
    // and the next call tries again.
    if (m_cachedBrush)
        return m_cachedBrush;
    const QBrush brush = m_pen->brush();
    switch (m_brushType)
    {
    case VDBrushTypeSolidColor:
        m_cachedBrush = new VDSolidBrush(brush);
        break;
    case VDBrushTypeTextureFill:
        m_cachedBrush = new VDTextureBrush(brush);
        break;
    case VDBrushTypeLinearGradient:
        m_cachedBrush = new VDLinearGradientBrush(brush);
        break;
    case VDBrushTypeHatchFill:
        m_cachedBrush = new VDHatchBrush(brush);
        break;
    default:
        break;
    }
    return m_cachedBrush;
}

HRESULT VDPen::SetBrush(const VDBrush* brush)
{
    if (!brush)
        return E_INVALIDARG;
    m_pen->setBrush(*brush->GetQBrush());
    m_brushType = brush->GetType();
    // The cached wrapper belongs to the old brush, so it is freed and GetBrush will rebuild it
    // from the new one.
    delete m_cachedBrush;
    m_cachedBrush = nullptr;
    return S_OK;
}

void VDPen::SetColorKeepingHighlight(QColor colour)
{
    // In highlighter mode, the incoming alpha becomes the saved alpha and the pen gets 0.35.
    // Otherwise the colour, alpha included, goes straight to the pen.
    if (m_highlighter)
    {
        m_savedAlpha = float(colour.alphaF());
        colour.setAlphaF(kHighlighterAlpha);
    }
    m_pen->setColor(colour);
}

HRESULT VDPen::SetColor(const VDColor& colour)
{
    SetColorKeepingHighlight(ToQColor(colour));
    return S_OK;
}

HRESULT VDPen::SetHighlighter(bool on)
{
    // This early return matters: switching on twice would otherwise save 0.35 as the alpha to
    // restore.
    if (on == m_highlighter)
        return S_OK;
    QColor c = m_pen->color();
    if (on)
    {
        m_savedAlpha = float(c.alphaF());
        c.setAlphaF(kHighlighterAlpha);
    }
    else
    {
        // Restores the alpha saved when the mode came on or at the last SetColor: an alpha of 0.8
        // becomes 0.35 while highlighting and 0.8 again afterwards.
        c.setAlphaF(m_savedAlpha);
    }
    m_pen->setColor(c);
    m_highlighter = on;
    return S_OK;
}

HRESULT VDPen::SetDashStyle(int style)
{
    static const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                          Qt::DashDotDotLine};
    // Codes 0 to 4 index the table. Anything else, including the custom style 5, gives Qt::NoPen,
    // which draws no line at all.
    m_pen->setStyle(style >= 0 && style <= 4 ? styles[style] : Qt::NoPen);
    return S_OK;
}

HRESULT VDPen::SetStartCap(int cap)
{
    m_pen->setCapStyle(ToQtCapStyle(cap));
    return S_OK;
}

HRESULT VDPen::SetEndCap(int cap)
{
    m_pen->setCapStyle(ToQtCapStyle(cap));
    return S_OK;
}

int VDPen::GetLineJoin() const
{
    // Qt's other miter variants and any unknown join read back as miter.
    switch (m_pen->joinStyle())
    {
    case Qt::BevelJoin:
        return VDLineJoinBevel;
    case Qt::RoundJoin:
        return VDLineJoinRound;
    default:
        return VDLineJoinMiter;
    }
}

HRESULT VDPen::SetLineJoin(int join)
{
    // Codes other than bevel and round fall back to a miter join.
    m_pen->setJoinStyle(join == VDLineJoinBevel   ? Qt::BevelJoin
                        : join == VDLineJoinRound ? Qt::RoundJoin
                                                  : Qt::MiterJoin);
    return S_OK;
}

HRESULT VDPen::SetMiterLimit(float)
{
    return S_OK;
}

HRESULT VDPen::SetCustomStartCap(VDCustomLineCap* cap)
{
    if (!cap)
        return E_INVALIDARG;
    // The cap is stored but not owned, since the pen never deletes it; the caller must keep it
    // alive while the pen may read its code.
    m_startCap = cap;
    return S_OK;
}

HRESULT VDPen::SetCustomEndCap(VDCustomLineCap* cap)
{
    if (!cap)
        return E_INVALIDARG;
    m_endCap = cap;
    return S_OK;
}

int VDPen::GetStartCapCode() const
{
    return m_startCap ? m_startCap->GetCapData()->capCode : VDLineCapRound;
}

int VDPen::GetEndCapCode() const
{
    return m_endCap ? m_endCap->GetCapData()->capCode : VDLineCapRound;
}

// ---- anchor cap geometry ---------------------------------------------------

namespace
{

// Needs a non-zero vector. Every caller here passes one: a segment already checked for length, the
// sum of two perpendicular unit vectors, or a vector whose x is 1.
QPointF NormalizeVector(float x, float y)
{
    const float len = std::sqrt(x * x + y * y);
    return QPointF(x / len, y / len);
}

QPointF PerpendicularVector(const QPointF& v)
{
    // A nearly horizontal vector gets (0, 1). Otherwise (1, -x/y) is perpendicular, because its
    // dot product with (x, y) is x - x = 0, and it is then normalised: u = (0.6, 0.8) gives (1,
    // -0.75), scaled to (0.8, -0.6).
    if (std::fabs(float(v.y())) < 0.00001f)
        return QPointF(0.0, 1.0);
    return NormalizeVector(1.0f, float(-v.x() / v.y()));
}

// The outline size is a multiple of the pen width: a pen 4 wide gets a square anchor of size 7 and
// an arrow of size 10.
float CapSize(int code, float w)
{
    switch (code)
    {
    case VDLineCapSquareAnchor:
        return 1.75f * w;
    case VDLineCapRoundAnchor:
        return 2.2f * w;
    case VDLineCapDiamondAnchor:
        return 1.5f * w;
    case VDLineCapArrowAnchor:
        return 2.5f * w;
    default:
        return 0.0f;
    }
}

bool IsAnchorCode(int code)
{
    // Relies on the four anchor codes being consecutive, 0x11 to 0x14.
    return code >= VDLineCapSquareAnchor && code <= VDLineCapArrowAnchor;
}

// The closed outline of the cap of size s at b; a round cap is its circle.
// False when the segment has no direction.
bool CapShape(int code, float s, const QPointF& a, const QPointF& b, QPainterPath* shape)
{
    const float dx = float(b.x() - a.x()), dy = float(b.y() - a.y());
    // Written as a negated greater-than so that NaN coordinates are also rejected.
    if (!(dx * dx + dy * dy > 0.0f))
        return false;
    const QPointF u = NormalizeVector(dx, dy);
    const QPointF n = PerpendicularVector(u);
    QPolygonF poly;
    switch (code)
    {
    case VDLineCapSquareAnchor:
    {
        // u + n points at 45 degrees between the segment and its normal. Using it and its
        // perpendicular as half-diagonals of length s gives a square whose sides run along and
        // across the segment, each s times the square root of 2 long.
        const QPointF g = NormalizeVector(float(u.x() + n.x()), float(u.y() + n.y()));
        const QPointF m = PerpendicularVector(g);
        poly << b + s * g << b + s * m << b - s * g << b - s * m;
        break;
    }
    case VDLineCapRoundAnchor:
        // The circle has diameter s, so radius s / 2, centred on b.
        shape->addEllipse(b, s / 2.0, s / 2.0);
        return true;
    case VDLineCapDiamondAnchor:
        // The half-diagonals have length s, one along the segment and one across it.
        poly << b + s * u << b + s * n << b - s * u << b - s * n;
        break;
    case VDLineCapArrowAnchor:
    {
        // The arrow spans s along the segment, reaching 0.65 s ahead of b and 0.35 s behind it,
        // with a base s wide. The tip is repeated to close the polygon explicitly.
        const QPointF tip = b + 0.65 * s * u;
        const QPointF base = b - 0.35 * s * u;
        poly << tip << base + 0.5 * s * n << base - 0.5 * s * n << tip;
        break;
    }
    default:
        return false;
    }
    shape->addPolygon(poly);
    shape->closeSubpath();
    return true;
}

} // namespace

QRectF GetAnchorCapBounds(int code, const VDPen* pen, const VDPointF& a, const VDPointF& b)
{
    if (!pen || !IsAnchorCode(code))
        return QRectF();
    // The bounds use the untruncated size, while drawing truncates it: for a pen 3 wide, the round
    // anchor's bounds are 6.6 across but the cap is drawn 6 across.
    const float s = CapSize(code, float(pen->GetQPen().widthF()));
    QPainterPath shape;
    if (!CapShape(code, s, a.ToQPointF(), b.ToQPointF(), &shape))
        return QRectF();
    return shape.boundingRect();
}

void DrawAnchorCap(int code, QPainter* painter, const VDPen* pen, const QPointF& a, const QPointF& b)
{
    if (!painter || !pen || !IsAnchorCode(code))
        return;
    // The drawn cap uses the size truncated to a whole number.
    const float s = float(int(CapSize(code, float(pen->GetQPen().widthF()))));
    // The cap is filled with the pen's colour, not its brush, so gradient or texture pens still
    // get a flat-coloured cap.
    const QBrush fill(pen->GetQPen().color(), Qt::SolidPattern);
    if (code == VDLineCapRoundAnchor)
    {
        const float dx = float(b.x() - a.x()), dy = float(b.y() - a.y());
        // The round cap checks length too, so a segment without length draws nothing, as
        // GetAnchorCapBounds returns empty bounds.
        if (!(dx * dx + dy * dy > 0.0f))
            return;
        QPainterPath unit;
        unit.addEllipse(QRectF(-0.5, -0.5, 1.0, 1.0));
        // The circle is drawn as a unit circle scaled by s around b. Save and restore keep that
        // translation and scale from reaching later drawing.
        painter->save();
        painter->translate(b);
        painter->scale(s, s);
        painter->fillPath(unit, fill);
        painter->restore();
        return;
    }
    QPainterPath shape;
    if (!CapShape(code, s, a, b, &shape))
        return;
    painter->setPen(Qt::NoPen);
    painter->fillPath(shape, fill);
}
