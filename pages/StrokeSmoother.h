// Live smoothing of a captured stroke: each input point yields two control
// points and the end point of a cubic segment that follows the input with a
// lag. Values are kept nine times their size, as the arithmetic below wants.
#pragma once

class CStrokeSmoother
{
public:
    void Begin(float x, float y);
    void Smooth(float x, float y);
    // Smooth, then the end point becomes the input exactly.
    void AddPoint(float x, float y);

    float a_x = 0, b_x = 0, c_x = 0, a_y = 0, b_y = 0, c_y = 0;
    float out1_x = 0, out2_x = 0, out3_x = 0, out1_y = 0, out2_y = 0, out3_y = 0;
};
