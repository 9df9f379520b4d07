// The time limits of the diagnostics program, handed to the objects that use
// them (tests shorten them there).
#pragma once

namespace vxdiag
{

struct DiagLimits
{
    // The time a program ended by name gets after SIGTERM before SIGKILL.
    int killGraceMs = 2000;
    // The pause between the five looks for the board service's end of the
    // report.
    int serviceWaitMs = 1000;
    // The limit of a program the report waits for (killed when it overruns).
    int programTimeLimitMs = 120000;
};

} // namespace vxdiag
