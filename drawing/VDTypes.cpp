/*
 * Converts the drawing value types to Qt's and back, and maps the line cap codes to Qt cap styles.
 */
#include "drawing/VDTypes.h"

QColor ToQColor(const VDColor& colour)
{
    // Each 0 to 255 channel becomes a 0 to 1 fraction; 128 maps to about 0.502.
    QColor c;
    c.setRgbF(colour.GetR() / 255.0f, colour.GetG() / 255.0f, colour.GetB() / 255.0f, colour.GetA() / 255.0f);
    return c;
}

void ToQPointFArray(const VDPointF* points, int count, QPointF* out)
{
    // out must hold count slots; a count of zero or less writes nothing.
    for (int i = 0; i < count; ++i)
        out[i] = QPointF(points[i].x, points[i].y);
}

void FromQPointFArray(const QPointF* points, int count, VDPointF* out)
{
    for (int i = 0; i < count; ++i)
        out[i] = VDPointF(float(points[i].x()), float(points[i].y()));
}

Qt::PenCapStyle ToQtCapStyle(int cap)
{
    // Only square and round have Qt equivalents. Flat, the anchor codes and anything else become
    // Qt::FlatCap.
    switch (cap)
    {
    case VDLineCapSquare:
        return Qt::SquareCap;
    case VDLineCapRound:
        return Qt::RoundCap;
    default:
        return Qt::FlatCap;
    }
}
