/*
 * Defines small value types for colours, points and rectangles, plus the integer codes for caps,
 * dashes, joins and brush kinds that pens and brushes switch on.
 */
#pragma once
// Plain value types and integer codes shared by every drawing call.

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <Qt>
#include <cstdint>

// Colour as 0xAARRGGBB.
struct VDColor
{
    uint32_t argb;

    // The default value 0 packs alpha 0, so a default colour is fully transparent.
    VDColor(uint32_t value = 0) : argb(value) {}
    static VDColor FromArgb(int a, int r, int g, int b)
    {
        // Each argument is masked to its low 8 bits, so FromArgb(255, 300, 0, -1) stores red 44
        // and blue 255.
        return VDColor((uint32_t(a & 0xFF) << 24) | (uint32_t(r & 0xFF) << 16) | (uint32_t(g & 0xFF) << 8) |
                       uint32_t(b & 0xFF));
    }
    uint32_t GetValue() const { return argb; }
    int GetA() const { return int((argb >> 24) & 0xFF); }
    int GetR() const { return int((argb >> 16) & 0xFF); }
    int GetG() const { return int((argb >> 8) & 0xFF); }
    int GetB() const { return int(argb & 0xFF); }
    bool operator==(const VDColor& o) const { return argb == o.argb; }
    bool operator!=(const VDColor& o) const { return argb != o.argb; }
};

struct VDPointF
{
    float x;
    float y;

    VDPointF() : x(0.0f), y(0.0f) {}
    VDPointF(float px, float py) : x(px), y(py) {}
    // Exact float comparison, with no tolerance applied.
    bool operator==(const VDPointF& o) const { return x == o.x && y == o.y; }
    bool operator!=(const VDPointF& o) const { return !(*this == o); }
    QPointF ToQPointF() const { return QPointF(x, y); }
};

struct VDRectF
{
    // Origin plus size, not two corners; ToQRectF passes them on in the same order.
    float x;
    float y;
    float width;
    float height;

    VDRectF() : x(0.0f), y(0.0f), width(0.0f), height(0.0f) {}
    VDRectF(float px, float py, float w, float h) : x(px), y(py), width(w), height(h) {}
    QRectF ToQRectF() const { return QRectF(x, y, width, height); }
};

// Line caps: plain ones drawn by Qt, anchor caps drawn by the cap geometry.
enum VDLineCap
{
    VDLineCapFlat = 0,
    VDLineCapSquare = 1,
    VDLineCapRound = 2,
    // The anchor codes must stay consecutive, because IsAnchorCode checks the range 0x11 to 0x14.
    // ToQtCapStyle maps all of them to a flat Qt cap.
    VDLineCapNoAnchor = 0x10,
    VDLineCapSquareAnchor = 0x11,
    VDLineCapRoundAnchor = 0x12,
    VDLineCapDiamondAnchor = 0x13,
    VDLineCapArrowAnchor = 0x14,
};

enum VDDashStyle
{
    VDDashStyleSolid = 0,
    VDDashStyleDash = 1,
    VDDashStyleDot = 2,
    VDDashStyleDashDot = 3,
    VDDashStyleDashDotDot = 4,
    // SetDashStyle has no Qt style for this code and turns it into Qt::NoPen.
    VDDashStyleCustom = 5,
};

enum VDLineJoin
{
    // Any code other than bevel or round is applied as a miter join.
    VDLineJoinMiter = 0,
    VDLineJoinBevel = 1,
    VDLineJoinRound = 2,
};

enum VDBrushType
{
    VDBrushTypeSolidColor = 0,
    VDBrushTypeTextureFill = 1,
    VDBrushTypeLinearGradient = 2,
    VDBrushTypeHatchFill = 3,
    // VDPen::GetBrush builds no wrapper for this type and returns null.
    VDBrushTypePathGradient = 4,
};

QColor ToQColor(const VDColor& colour);
void ToQPointFArray(const VDPointF* points, int count, QPointF* out);
void FromQPointFArray(const QPointF* points, int count, VDPointF* out);
Qt::PenCapStyle ToQtCapStyle(int cap);
