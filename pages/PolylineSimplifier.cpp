/*
 * Implements path steps, running bounds, a streaming polyline simplifier and a device-space point
 * reducer used only for drawing. Simplify checks its arguments and derives the tolerance box from
 * the extent. It then passes each command to Feed, calling Flush at every 'M' and at the end, so
 * each subpath is simplified on its own. Feed keeps a run made of a start point that is already
 * written, the latest point, and the direction from that point back to the start. A point that
 * keeps the run straight enough replaces the latest point; otherwise the latest point is written
 * and starts a new run.
 */
#include "pages/PolylineSimplifier.h"

#include "drawing/VDMatrix.h"

#include <cmath>
#include <cstring>

namespace
{

// Per-axis distance under which two points count as the same; it is also the slack used when
// checking whether a cosine equals -1.
const float Near = 0.0001f;

// Each axis is compared separately, so this is a square box test, not a radius test.
bool Coincide(const PathCommand& a, const PathCommand& b)
{
    return std::fabs(a.X() - b.X()) <= Near && std::fabs(a.Y() - b.Y()) <= Near;
}

} // namespace

HRESULT PathCommand::SetCommand(char command)
{
    if (command != 'L' && command != 'M' && command != 'Z')
        return E_INVALIDARG;
    m_command = command;
    return S_OK;
}

HRESULT PathCommand::GetPoint(VDPointF* point) const
{
    if (m_command == 'Z')
        return E_NOTIMPL;
    if (point)
        *point = VDPointF(m_x, m_y);
    return S_OK;
}

HRESULT PathCommand::SetPoint(const VDPointF& point)
{
    if (m_command == 'Z')
        return E_NOTIMPL;
    m_x = point.x;
    m_y = point.y;
    return S_OK;
}

void PointBounds::AddPoint(float x, float y)
{
    // The first point sets all four edges, so the bounds never include the default zeros.
    if (m_empty)
    {
        m_minX = m_maxX = x;
        m_minY = m_maxY = y;
        m_empty = false;
        return;
    }
    m_minX = std::fmin(m_minX, x);
    m_maxX = std::fmax(m_maxX, x);
    m_minY = std::fmin(m_minY, y);
    m_maxY = std::fmax(m_maxY, y);
}

HRESULT PointBounds::AddCommand(const PathCommand& command)
{
    if (command.GetCommand() == 'M' || command.GetCommand() == 'L')
        AddPoint(command.X(), command.Y());
    return S_OK;
}

HRESULT PointBounds::AddCommands(const CAtlArray<PathCommand>& commands)
{
    for (const PathCommand& c : commands)
    {
        HRESULT hr = AddCommand(c);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

void PointBounds::AddPoints(const CAtlArray<VDPointF>& points)
{
    for (const VDPointF& p : points)
        AddPoint(p.x, p.y);
}

void PointBounds::GetSize(float* width, float* height) const
{
    if (width)
        *width = GetWidth();
    if (height)
        *height = GetHeight();
}

float PolylineSimplifier::StrokeThreshold()
{
    // The bits are copied into the float, not converted numerically, so the result is exactly that
    // bit pattern read as a single-precision value.
    const uint32_t bits = 0xBF7D3AA3u;
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

HRESULT PolylineSimplifier::Simplify(const CAtlArray<PathCommand>& input, CAtlArray<PathCommand>* output,
                                     float extentWidth, float extentHeight, float threshold, float tolerance)
{
    if (output == nullptr)
        return E_INVALIDARG;
    // Output is cleared before validation. On E_INVALIDARG the caller therefore gets an empty
    // array, or the part already written if a bad command appears mid-input.
    output->RemoveAll();
    m_output = output;
    m_threshold = threshold;
    m_tolerance = tolerance;
    m_extentWidth = extentWidth;
    m_extentHeight = extentHeight;
    // The ranges are written as negated tests, so a NaN threshold or tolerance also fails.
    if (!(threshold >= -1.0f && threshold <= -0.707107f) || !(tolerance >= 0.0f && tolerance <= 1.0f))
        return E_INVALIDARG;
    if (input.IsEmpty())
        return S_OK;
    if (input[0].GetCommand() != 'M')
        return E_INVALIDARG;
    // The input is measured only when both extents are zero. For example, points from (0,0) to
    // (10,4) give a 10 by 4 extent, and a tolerance of 0.5 then limits a run to 5 by 2 from its
    // start.
    if (m_extentWidth == 0.0f && m_extentHeight == 0.0f)
    {
        PointBounds bounds;
        bounds.AddCommands(input);
        m_extentWidth = bounds.GetWidth();
        m_extentHeight = bounds.GetHeight();
    }
    m_limitX = std::fabs(m_extentWidth * m_tolerance);
    m_limitY = std::fabs(m_extentHeight * m_tolerance);
    m_count = 0;
    for (const PathCommand& command : input)
    {
        // An 'M' ends the current run before it is fed, so its point becomes the start of a fresh
        // run with a count of 0.
        if (command.GetCommand() == 'M')
            Flush();
        else if (command.GetCommand() != 'L')
            return E_INVALIDARG;
        Feed(command);
    }
    Flush();
    return S_OK;
}

void PolylineSimplifier::Feed(const PathCommand& p)
{
    // The first point of a run is written at once, so every subpath keeps its start.
    if (m_count == 0)
    {
        m_runStart = p;
        m_output->Add(p);
    }
    else if (m_count == 1)
    {
        // The second point is only recorded. The direction points from it back to the run start,
        // to be compared with the next step.
        m_current = p;
        m_directionX = m_runStart.X() - m_current.X();
        m_directionY = m_runStart.Y() - m_current.Y();
        m_directionLength = std::sqrt(m_directionX * m_directionX + m_directionY * m_directionY);
    }
    else
    {
        // The cosine is taken between the backward direction and the forward step from the current
        // point to p, so -1 means straight on. For example, start (0,0), current (1,0) and p (2,0)
        // give direction (-1,0), step (1,0) and c = -1.
        const PathCommand a = m_runStart;
        const PathCommand b = m_current;
        float vx = p.X() - b.X();
        float vy = p.Y() - b.Y();
        float vLength = std::sqrt(vx * vx + vy * vy);
        bool startAtCurrent = Coincide(a, b);
        float c;
        // A coinciding pair would give a zero length in the divisor, so that case is treated as
        // straight.
        if (startAtCurrent || Coincide(b, p))
            c = -1.0f;
        else
            c = (m_directionX * vx + m_directionY * vy) / (vLength * m_directionLength);
        // An exactly straight step continues regardless of the box. A near-straight step, with a
        // cosine at or below the threshold, continues only while p stays within the tolerance box
        // around the run start.
        bool continues =
            std::fabs(c + 1.0f) < Near || (c <= m_threshold && std::fabs(p.X() - a.X()) <= m_limitX &&
                                           std::fabs(p.Y() - a.Y()) <= m_limitY);
        if (continues)
        {
            m_current = p;
            // When start and current coincided, the old direction had no length, so it is rebuilt
            // from p.
            if (startAtCurrent)
            {
                m_directionX = a.X() - p.X();
                m_directionY = a.Y() - p.Y();
                m_directionLength = std::sqrt(m_directionX * m_directionX + m_directionY * m_directionY);
            }
        }
        else
        {
            // The bend point is written and becomes the new run start. The direction length reuses
            // the step length computed above.
            m_output->Add(b);
            m_runStart = b;
            m_current = p;
            m_directionX = b.X() - p.X();
            m_directionY = b.Y() - p.Y();
            m_directionLength = vLength;
        }
    }
    ++m_count;
}

void PolylineSimplifier::Flush()
{
    // A one-point run was already written by Feed. The last point is written unless it lies on the
    // run start.
    if (m_count > 1 && (std::fabs(m_current.X() - m_runStart.X()) >= Near ||
                        std::fabs(m_current.Y() - m_runStart.Y()) > Near))
        m_output->Add(m_current);
    m_count = 0;
}

bool ReducePolylineForDevice(const VDPointF* points, size_t count, const CVDMatrix& toDevice,
                             std::vector<VDPointF>* reduced)
{
    const size_t MinReducedCount = 64;
    const double PointsPerPixel = 2.0;
    const double Radius = 0.5;
    // Polylines with fewer than 64 points, and null arguments, are drawn as they are.
    if (points == nullptr || reduced == nullptr || count < MinReducedCount)
        return false;
    const QTransform& m = toDevice.GetQMatrix();
    if (!m.isAffine())
        return false;
    // Only the affine terms are used, so each point is mapped with six multiplications and
    // additions.
    const double m11 = m.m11(), m12 = m.m12(), m21 = m.m21(), m22 = m.m22(), dx = m.dx(), dy = m.dy();
    auto deviceX = [&](const VDPointF& p) { return m11 * p.x + m21 * p.y + dx; };
    auto deviceY = [&](const VDPointF& p) { return m12 * p.x + m22 * p.y + dy; };
    // This is the total path length in device pixels. For example, 100 points along a 30-pixel
    // path give 100 > 2 × 30, so the polyline is thinned.
    double length = 0.0;
    double lastX = deviceX(points[0]), lastY = deviceY(points[0]);
    for (size_t i = 1; i < count; ++i)
    {
        const double x = deviceX(points[i]), y = deviceY(points[i]);
        length += std::hypot(x - lastX, y - lastY);
        lastX = x;
        lastY = y;
    }
    if (!(double(count) > PointsPerPixel * length))
        return false; // also for a length that is no number
    std::vector<VDPointF> kept;
    // The capacity is at most the input count, or about two points per half pixel of length plus a
    // few extra.
    kept.reserve(size_t(std::min(double(count), 2.0 * length / Radius + 8.0)));
    kept.push_back(points[0]);
    kept.push_back(points[1]);
    // Distances are measured from the last kept point, not from the previous input point.
    double anchorX = deviceX(points[1]), anchorY = deviceY(points[1]);
    // The loop stops before the last two points, which are appended afterwards unconditionally.
    for (size_t i = 2; i + 2 < count; ++i)
    {
        const double x = deviceX(points[i]), y = deviceY(points[i]);
        const double ex = x - anchorX, ey = y - anchorY;
        if (ex * ex + ey * ey > Radius * Radius)
        {
            kept.push_back(points[i]);
            anchorX = x;
            anchorY = y;
        }
    }
    kept.push_back(points[count - 2]);
    kept.push_back(points[count - 1]);
    // The result is handed over only through swap, so `reduced` is untouched on every false
    // return.
    reduced->swap(kept);
    return true;
}
