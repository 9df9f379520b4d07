// Polyline steps, running point bounds and the simplifier that drops the
// points of a polyline that continue almost straight on (run over every
// captured stroke when its capture ends).
#pragma once

#include "drawing/VDTypes.h"
#include "platform/core/AtlArray.h"
#include "platform/core/WinTypes.h"

#include <cstddef>
#include <vector>

class CVDMatrix;

// One move-to ('M'), line-to ('L') or close ('Z', no point) step.
class PathCommand
{
public:
    PathCommand() : m_command('Z'), m_x(0.0f), m_y(0.0f) {}
    PathCommand(char command, float x, float y) : m_command(command), m_x(x), m_y(y) {}

    // 'M', 'L' or 'Z'; anything else E_INVALIDARG.
    HRESULT SetCommand(char command);
    char GetCommand() const { return m_command; }
    // E_NOTIMPL for 'Z'.
    HRESULT GetPoint(VDPointF* point) const;
    HRESULT SetPoint(const VDPointF& point);

    float X() const { return m_x; }
    float Y() const { return m_y; }

private:
    char m_command;
    float m_x;
    float m_y;
};

class PointBounds
{
public:
    void AddPoint(float x, float y);
    // The point of an 'M' or 'L' command; other commands are ignored.
    HRESULT AddCommand(const PathCommand& command);
    HRESULT AddCommands(const CAtlArray<PathCommand>& commands);
    void AddPoints(const CAtlArray<VDPointF>& points);

    bool IsEmpty() const { return m_empty; }
    float GetMinX() const { return m_minX; }
    float GetMaxX() const { return m_maxX; }
    float GetMinY() const { return m_minY; }
    float GetMaxY() const { return m_maxY; }
    float GetWidth() const { return m_maxX - m_minX; }
    float GetHeight() const { return m_maxY - m_minY; }
    void GetSize(float* width, float* height) const;
    VDRectF GetRect() const { return VDRectF(m_minX, m_minY, GetWidth(), GetHeight()); }

private:
    bool m_empty = true;
    float m_minX = 0.0f;
    float m_maxX = 0.0f;
    float m_minY = 0.0f;
    float m_maxY = 0.0f;
};

class PolylineSimplifier
{
public:
    // The straightness threshold strokes are simplified with: the float with
    // the bits 0xBF7D3AA3 (the cosine of about 171.56 degrees).
    static float StrokeThreshold();

    // Keeps the points where the line bends by more than the threshold allows
    // or leaves the tolerance box (a fraction of the extent; an extent of
    // (0, 0) means the input's own size). E_INVALIDARG for a threshold outside
    // -1..-0.707107, a tolerance outside 0..1, a first command other than 'M'
    // or a command other than 'M' and 'L'.
    HRESULT Simplify(const CAtlArray<PathCommand>& input, CAtlArray<PathCommand>* output, float extentWidth,
                     float extentHeight, float threshold, float tolerance);

private:
    void Feed(const PathCommand& command);
    void Flush();

    CAtlArray<PathCommand>* m_output = nullptr;
    float m_threshold = 0.0f;
    float m_tolerance = 0.0f;
    float m_extentWidth = 0.0f;
    float m_extentHeight = 0.0f;
    float m_limitX = 0.0f;
    float m_limitY = 0.0f;
    PathCommand m_runStart;
    PathCommand m_current;
    float m_directionX = 0.0f;
    float m_directionY = 0.0f;
    float m_directionLength = 0.0f;
    int m_count = 0;
};

// For drawing only (the object keeps every point). When a polyline has many
// more points than device pixels along its path (more than two per pixel,
// and at least 64 points), `reduced` receives the points to draw in its
// place and the result is true: the first two and last two points, and in
// between each point that lies more than half a device pixel from the last
// one kept. Every point left out then lies within half a device pixel of
// the drawn path and the drawn path within half a device pixel of the full
// one, so with round joins and caps the drawn stroke stays within half a
// pixel of the full stroke, and the end directions that caps follow are
// kept. `toDevice` maps the points into device pixels. False, `reduced`
// untouched, for a polyline to draw as it is.
bool ReducePolylineForDevice(const VDPointF* points, size_t count, const CVDMatrix& toDevice,
                             std::vector<VDPointF>* reduced);
