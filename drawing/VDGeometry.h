#pragma once
// Plane geometry on float points: hit tests, intersections, rotation and the
// clipping the drawing context uses to cull what cannot show.

#include "drawing/VDTypes.h"
#include "platform/core/AtlArray.h"

#include <QPointF>
#include <cstdint>
#include <vector>

// Outcode bits of a point against a clip rectangle.
enum
{
    VDClipBelow = 1,
    VDClipAbove = 2,
    VDClipLeft = 4,
    VDClipRight = 8,
};

bool HitTestLineSegment(const VDPointF* p, const VDPointF* a, const VDPointF* b, int tolerance);
bool HitTestAxisSegment(const VDPointF* a, const VDPointF* b, const VDPointF* p, float tolerance);
bool PointInEllipse(const VDPointF* p, float width, float height);
bool PointInCircle(const VDPointF* centre, const VDPointF* p, float radius);
bool IsRightOfLine(const VDPointF* a, const VDPointF* b, const VDPointF* p);
bool IsWithinSegmentReach(const VDPointF* p, const VDPointF* a, const VDPointF* b);

bool HitTestPolygonOutline(const CAtlArray<VDPointF>* points, const VDPointF* p);
bool PointInPolygon(const CAtlArray<VDPointF>* points, const VDPointF* p, bool edgeCounts);
bool PointInQuad(const VDPointF* a, const VDPointF* b, const VDPointF* c, const VDPointF* d,
                 const VDPointF* p, bool edgeCounts);
bool IsPolygonClockwise(const CAtlArray<VDPointF>* points);

bool IntersectLines(const VDPointF* d1, const VDPointF* p1, const VDPointF* d2, const VDPointF* p2,
                    VDPointF* out);
bool IntersectSegmentLines(const VDPointF* a1, const VDPointF* a2, const VDPointF* b1, const VDPointF* b2,
                           VDPointF* out);
// The four points may be reordered in place.
bool IntersectSegments(VDPointF* a, VDPointF* b, VDPointF* c, VDPointF* d, VDPointF* out);
// 0 nothing inside, 1 p1 inside with one crossing, 2 p1 outside with one
// crossing, 3 both inside, 4 two crossings (out1 nearer p1).
int ClipSegmentToQuad(const VDPointF* a, const VDPointF* b, const VDPointF* c, const VDPointF* d,
                      const VDPointF* p1, const VDPointF* p2, VDPointF* out1, VDPointF* out2);

void DegreesToCosSin(float angle, float* cosine, float* sine);
void RotatePointAbout(VDPointF* p, const VDPointF* centre, float cosine, float sine);
void RotatePointAbout(VDPointF* p, const VDPointF* centre, float angle);
void RotatePointsAbout(CAtlArray<VDPointF>* points, const VDPointF* centre, float angle);

int ClipOutcode(float left, float top, float right, float bottom, float x, float y);
bool ClipSegmentToRect(float left, float top, float right, float bottom, const VDPointF* p1,
                       const VDPointF* p2, VDPointF* out1, VDPointF* out2);
// Sutherland-Hodgman clipping of a closed polygon against the rectangle. The
// result grows as far as the input needs (self-intersecting outlines can
// produce more points than any fixed multiple of the input).
std::vector<QPointF> ClipPolygonToRect(const QPointF* points, int count, const VDRectF* rect);
std::vector<VDPointF> ClipPolygonToRect(const VDPointF* points, int count, const VDRectF* rect);

// a + b held inside the int range (coordinates come from files, so rectangles
// grown by a margin must not wrap around).
int32_t SaturatedAdd(int32_t a, int32_t b);
