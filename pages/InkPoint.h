// One point of an ink stroke in the coordinates it was captured in.
#pragma once

#include <cstdint>

struct InkPoint
{
    float x;
    float y;
    // 1: a segment goes from this point to the next; 0: a gap follows.
    uint8_t connected;
};
