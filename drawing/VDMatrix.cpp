/*
 * Each class wraps one heap-allocated Qt object: CVDMatrix owns a QTransform, VDRegion owns a
 * QRegion and also holds a QPainterPath by value, and VDGraphicsPath owns a QPainterPath that it
 * may adopt from a caller. Copying a CVDMatrix or a VDRegion duplicates its Qt objects, so no two
 * instances share state. VDRegion copies the path a VDGraphicsPath holds, and after that the two
 * change independently. The HRESULT methods return S_OK or E_INVALIDARG, and they refuse only null
 * pointers or a negative count.
 */
#include "drawing/VDMatrix.h"

#include <QPolygonF>
#include <cmath>

// ---- CVDMatrix -------------------------------------------------------------

CVDMatrix::CVDMatrix() : m_matrix(new QTransform) {}

CVDMatrix::CVDMatrix(float m11, float m12, float m21, float m22, float dx, float dy)
    : m_matrix(new QTransform(m11, m12, m21, m22, dx, dy))
{
}

// A deep copy: each matrix owns its own QTransform, so later operations on the copy leave the
// source unchanged.
CVDMatrix::CVDMatrix(const CVDMatrix& other) : m_matrix(new QTransform(*other.m_matrix)) {}

// Assigns into the existing QTransform instead of reallocating it, so the pointer stays valid and
// self-assignment just copies the value onto itself.
CVDMatrix& CVDMatrix::operator=(const CVDMatrix& other)
{
    *m_matrix = *other.m_matrix;
    return *this;
}

CVDMatrix::~CVDMatrix()
{
    delete m_matrix;
}

// QTransform prepends each operation, so a point is moved by minus the centre, rotated by angle
// degrees, then moved back. Rotating 90 about (10, 0) sends (20, 0) to (10, 0) + (0, 10) = (10,
// 10). A null centre rotates about the origin.
HRESULT CVDMatrix::RotateAt(float angle, const VDPointF* centre)
{
    const qreal cx = centre ? centre->x : 0.0;
    const qreal cy = centre ? centre->y : 0.0;
    m_matrix->translate(cx, cy);
    m_matrix->rotate(angle);
    m_matrix->translate(-cx, -cy);
    return S_OK;
}

HRESULT CVDMatrix::Scale(float sx, float sy)
{
    m_matrix->scale(sx, sy);
    return S_OK;
}

// The values come out in QTransform order m11, m12, m21, m22, dx, dy, narrowed from qreal to
// float. The array parameter is really a pointer, so it can be null, and null is refused.
HRESULT CVDMatrix::GetElements(float elements[6]) const
{
    if (!elements)
        return E_INVALIDARG;
    elements[0] = float(m_matrix->m11());
    elements[1] = float(m_matrix->m12());
    elements[2] = float(m_matrix->m21());
    elements[3] = float(m_matrix->m22());
    elements[4] = float(m_matrix->dx());
    elements[5] = float(m_matrix->dy());
    return S_OK;
}

HRESULT CVDMatrix::TransformPoints(VDPointF* points, int count) const
{
    // A null array is accepted only when there is nothing to map, which means a count of zero or
    // less. With a non-null array, a count of zero or less leaves the points untouched.
    if (!points)
        return count < 1 ? S_OK : E_INVALIDARG;
    for (int i = 0; i < count; ++i)
    {
        // Each point is mapped in place through the full matrix, translation included.
        const QPointF p = m_matrix->map(QPointF(points[i].x, points[i].y));
        points[i] = VDPointF(float(p.x()), float(p.y()));
    }
    return S_OK;
}

HRESULT CVDMatrix::Translate(float dx, float dy)
{
    m_matrix->translate(dx, dy);
    return S_OK;
}

HRESULT CVDMatrix::Reset()
{
    m_matrix->reset();
    return S_OK;
}

// Replaces the whole transform and returns the held object itself, so edits made through the
// reference change this matrix.
QTransform& CVDMatrix::SetQMatrix(const QTransform& matrix)
{
    *m_matrix = matrix;
    return *m_matrix;
}

// ---- VDRegion --------------------------------------------------------------

VDRegion::VDRegion() : m_region(new QRegion) {}

// Each field is truncated toward zero on its own, so (1.7, 2.2, 3.9, 4.5) gives the 3 x 4 pixel
// rectangle at (1, 2).
VDRegion::VDRegion(const VDRectF& rect)
    : m_region(new QRegion(int(rect.x), int(rect.y), int(rect.width), int(rect.height)))
{
}

// The pixel region stays empty here. A null path also leaves the path empty, so IsEmpty then
// reports true.
VDRegion::VDRegion(VDGraphicsPath* path) : m_region(new QRegion)
{
    if (path)
        m_path = *path->GetQPainterPath();
}

VDRegion::VDRegion(const VDRegion& other) : m_region(new QRegion(*other.m_region)), m_path(other.m_path) {}

VDRegion& VDRegion::operator=(const VDRegion& other)
{
    *m_region = *other.m_region;
    m_path = other.m_path;
    return *this;
}

VDRegion::~VDRegion()
{
    delete m_region;
}

HRESULT VDRegion::GetBounds(VDRectF* rect) const
{
    if (!rect)
        return E_INVALIDARG;
    // QRect::right() is left + width - 1, which is why 1 is added back. A 4 x 5 region at (2, 3)
    // has right 5 and bottom 7 and reports width 4 and height 5. An empty region yields QRect(),
    // whose right is one less than its left, so width and height both come out as 0.
    const QRect r = m_region->boundingRect();
    *rect = VDRectF(float(r.left()), float(r.top()), float(r.right() - r.left() + 1),
                    float(r.bottom() - r.top() + 1));
    return S_OK;
}

bool VDRegion::IsVisible(const VDPointF& point) const
{
    // A non-empty path takes over the test completely; the pixel region is consulted only when
    // there is no path.
    if (m_path.isEmpty())
    {
        // Halves round upwards: 2.5 becomes 3 and -2.5 becomes -2.
        const int x = int(std::floor(point.x + 0.5));
        const int y = int(std::floor(point.y + 0.5));
        return m_region->contains(QPoint(x, y));
    }
    // The test runs on a copy so the stored path keeps its own fill rule. With odd-even filling, a
    // point inside two overlapping subpaths counts as outside.
    QPainterPath path(m_path);
    path.setFillRule(Qt::OddEvenFill);
    return path.contains(QPointF(point.x, point.y));
}

bool VDRegion::IsEmpty() const
{
    // A region built from a path counts as non-empty even though its pixel region is empty.
    return m_region->isEmpty() && m_path.isEmpty();
}

HRESULT VDRegion::MakeEmpty()
{
    *m_region = QRegion();
    m_path = QPainterPath();
    return S_OK;
}

HRESULT VDRegion::SetPath(VDGraphicsPath* path)
{
    if (!path)
        return E_INVALIDARG;
    // Only the path is replaced and the pixel region stays as it was, but IsVisible answers from
    // the path from now on while it is non-empty.
    m_path = *path->GetQPainterPath();
    return S_OK;
}

// ---- VDGraphicsPath --------------------------------------------------------

VDGraphicsPath::VDGraphicsPath() : m_path(new QPainterPath) {}

// A null pointer yields a fresh empty path, so m_path is never null, which the Add methods and
// GetQPainterPath rely on.
VDGraphicsPath::VDGraphicsPath(QPainterPath* path) : m_path(path ? path : new QPainterPath) {}

// Returns the owned object itself; the pointer is valid only until Reset or destruction.
QPainterPath* VDGraphicsPath::GetQPainterPath() const
{
    return m_path;
}

VDGraphicsPath::~VDGraphicsPath()
{
    delete m_path;
}

HRESULT VDGraphicsPath::AddPolygon(const VDPointF* points, int count)
{
    if (!points || count < 0)
        return E_INVALIDARG;
    QPolygonF polygon;
    polygon.reserve(count);
    for (int i = 0; i < count; ++i)
        polygon.append(QPointF(points[i].x, points[i].y));
    // QPainterPath::addPolygon adds the points as an unclosed subpath of their own.
    m_path->addPolygon(polygon);
    return S_OK;
}

HRESULT VDGraphicsPath::AddRectangle(const VDRectF& rect)
{
    m_path->addRect(rect.ToQRectF());
    return S_OK;
}

HRESULT VDGraphicsPath::AddEllipse(float x, float y, float width, float height)
{
    m_path->addEllipse(QRectF(x, y, width, height));
    return S_OK;
}

HRESULT VDGraphicsPath::AddArc(int x, int y, int width, int height, float startAngle, float sweepAngle)
{
    // arcTo joins the current point to the start of the arc with a straight line. Angles are in
    // degrees, positive counter-clockwise, and the int rectangle is widened to a QRectF.
    m_path->arcTo(QRectF(x, y, width, height), startAngle, sweepAngle);
    return S_OK;
}

HRESULT VDGraphicsPath::AddLine(float x1, float y1, float x2, float y2)
{
    // moveTo opens a new subpath, so successive lines are separate strokes and are not joined.
    m_path->moveTo(x1, y1);
    m_path->lineTo(x2, y2);
    return S_OK;
}

HRESULT VDGraphicsPath::AddLine(int x1, int y1, int x2, int y2)
{
    return AddLine(float(x1), float(y1), float(x2), float(y2));
}

HRESULT VDGraphicsPath::Reset()
{
    // The old path is freed and replaced rather than cleared, so pointers obtained earlier through
    // GetQPainterPath become invalid.
    delete m_path;
    m_path = new QPainterPath;
    return S_OK;
}
