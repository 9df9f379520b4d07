#include "pages/StrokeSmoother.h"

namespace
{

// One axis: P, Q the kept values, X the new input (all nine times the point).
void SmoothAxis(float value, float& p, float& q, float& r, float& out1, float& out2, float& out3)
{
    float x = 9.0f * value;
    r = x;
    out1 = (2.0f * p + q) / 27.0f;
    out2 = (4.0f * (p + q) + x) / 81.0f;
    p = (11.0f * q + 8.0f * (p + x)) / 27.0f;
    out3 = p / 9.0f;
    q = x;
}

} // namespace

void CStrokeSmoother::Begin(float x, float y)
{
    out1_x = out2_x = out3_x = out1_y = out2_y = out3_y = 0.0f;
    a_x = b_x = c_x = 9.0f * x;
    a_y = b_y = c_y = 9.0f * y;
    out1_x = x;
    out1_y = y;
}

void CStrokeSmoother::Smooth(float x, float y)
{
    SmoothAxis(x, a_x, b_x, c_x, out1_x, out2_x, out3_x);
    SmoothAxis(y, a_y, b_y, c_y, out1_y, out2_y, out3_y);
}

void CStrokeSmoother::AddPoint(float x, float y)
{
    Smooth(x, y);
    out3_x = x;
    out3_y = y;
}
