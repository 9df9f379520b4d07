#pragma once
// Affine matrix, region and path: thin owners of one Qt object each.

#include "drawing/VDTypes.h"
#include "platform/core/WinTypes.h"

#include <QPainterPath>
#include <QRegion>
#include <QTransform>

// A 2-D affine transformation. New operations apply to points before the
// ones already in the matrix.
class CVDMatrix
{
public:
    CVDMatrix();
    CVDMatrix(float m11, float m12, float m21, float m22, float dx, float dy);
    CVDMatrix(const CVDMatrix& other);
    CVDMatrix& operator=(const CVDMatrix& other);
    virtual ~CVDMatrix();

    virtual HRESULT RotateAt(float angle, const VDPointF* centre);
    virtual HRESULT Scale(float sx, float sy);
    virtual HRESULT GetElements(float elements[6]) const;
    virtual HRESULT TransformPoints(VDPointF* points, int count) const;
    virtual HRESULT Translate(float dx, float dy);
    virtual HRESULT Reset();
    virtual QTransform& SetQMatrix(const QTransform& matrix);

    const QTransform& GetQMatrix() const { return *m_matrix; }

private:
    QTransform* m_matrix;
};

class VDGraphicsPath;

// An area given either by a path (when it has one) or by a pixel region.
class VDRegion
{
public:
    VDRegion();
    explicit VDRegion(const VDRectF& rect);
    explicit VDRegion(VDGraphicsPath* path);
    VDRegion(const VDRegion& other);
    VDRegion& operator=(const VDRegion& other);
    virtual ~VDRegion();

    virtual HRESULT GetBounds(VDRectF* rect) const;

    bool IsVisible(const VDPointF& point) const;
    bool IsEmpty() const;
    HRESULT MakeEmpty();
    HRESULT SetPath(VDGraphicsPath* path);

    const QRegion& GetQRegion() const { return *m_region; }
    const QPainterPath& GetQPainterPath() const { return m_path; }

private:
    QRegion* m_region;
    QPainterPath m_path;
};

// A figure of polygons, rectangles, ellipses, arcs and lines.
class VDGraphicsPath
{
public:
    VDGraphicsPath();
    // Adopts the path and deletes it later.
    explicit VDGraphicsPath(QPainterPath* path);
    VDGraphicsPath(const VDGraphicsPath&) = delete;
    VDGraphicsPath& operator=(const VDGraphicsPath&) = delete;

    virtual QPainterPath* GetQPainterPath() const;
    virtual ~VDGraphicsPath();
    virtual HRESULT AddPolygon(const VDPointF* points, int count);
    virtual HRESULT AddRectangle(const VDRectF& rect);
    virtual HRESULT AddEllipse(float x, float y, float width, float height);
    virtual HRESULT AddArc(int x, int y, int width, int height, float startAngle, float sweepAngle);
    virtual HRESULT AddLine(float x1, float y1, float x2, float y2);
    virtual HRESULT AddLine(int x1, int y1, int x2, int y2);
    virtual HRESULT Reset();

private:
    QPainterPath* m_path;
};
