// The tool in use on one board, as the service last reported it (message 11).
#pragma once

#include <cstdint>

struct CVXToolState
{
    int32_t DidirId = 0;
    int32_t ToolType = 0; // 0 .. 5
    int32_t Width = 1;
    int32_t Color = 0; // 0x00BBGGRR
    int32_t Value4 = 0;
    float Value5 = 1.0f;
    float Value6 = 0.0f;

    // The record seen for a board that never reported a tool.
    static CVXToolState MakeDefault(int32_t didirId)
    {
        CVXToolState state;
        state.DidirId = didirId;
        return state;
    }
};
