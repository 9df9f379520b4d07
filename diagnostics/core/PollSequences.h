// The timed request sequences of the camera dialogs as small state
// machines: a timer handed in drives them, each tick asks for at most one
// controller request (sent through the callback), and the last tick stops
// the timer and tells the dialog that the poll is over.
//
// Thread: the thread that owns the timer (the GUI thread).
#pragma once

#include <array>
#include <functional>

namespace vxdiag
{

class IPollTimer
{
public:
    virtual ~IPollTimer() = default;
    // Starts anew with the interval (also when running).
    virtual void Start(int intervalMs) = 0;
    virtual void Stop() = 0;
};

struct PollRequest
{
    enum What
    {
        SensorRegister,  // argument: item (both cameras)
        CameraRegisters, // request 71
        FwVersions,      // argument: part
        FwChecksums,     // argument: part
        SerialNumbers,   // argument: part
        GBarFwVersions,  // argument: selector
        GBarFwChecksums,
    };
    What what;
    int argument;

    bool operator==(const PollRequest& other) const
    {
        return what == other.what && argument == other.argument;
    }
};

using PollSend = std::function<void(const PollRequest&)>;

class CPollSequence
{
public:
    CPollSequence(IPollTimer& timer, PollSend send, int intervalMs);
    virtual ~CPollSequence() = default;

    // Counter 0, timer started.
    void Begin();
    // One timer tick; true when this tick ended the poll.
    bool Tick();
    bool IsPolling() const { return m_polling; }
    int Counter() const { return m_counter; }

protected:
    // Advances the counter and sends; true on the stop tick.
    virtual bool Step() = 0;
    void Send(PollRequest::What what, int argument = 0) { m_send(PollRequest{what, argument}); }

    IPollTimer& m_timer;
    PollSend m_send;
    int m_intervalMs;
    int m_counter = 0;
    bool m_polling = false;
};

// The pen display's register poll (700 ms): items 1-6 and 9 of both
// cameras, then request 71; the ninth tick stops and sends 71 again.
class CSensorRegisterPoll : public CPollSequence
{
public:
    CSensorRegisterPoll(IPollTimer& timer, PollSend send) : CPollSequence(timer, std::move(send), 700) {}

protected:
    bool Step() override;
};

// The pen display's version poll (500 ms): master versions and checksums,
// request 71, serial numbers of the master and cameras 0 and 1; the seventh
// tick stops and repeats the last request.
class CMasterVersionPoll : public CPollSequence
{
public:
    CMasterVersionPoll(IPollTimer& timer, PollSend send) : CPollSequence(timer, std::move(send), 500) {}

protected:
    bool Step() override;
};

// The camera board's version poll (1000 ms, 3000 ms from the serial-number
// step on): four groups of steps, each group sent only while its box is
// checked; an unchecked group is skipped within the same tick.
class CCameraVersionPoll : public CPollSequence
{
public:
    enum Group
    {
        ControlPanel,
        Versions,
        Checksums,
        SerialNumbers,
    };
    // checked(group): read at every tick.
    CCameraVersionPoll(IPollTimer& timer, PollSend send, std::function<bool(Group)> checked)
        : CPollSequence(timer, std::move(send), 1000), m_checked(std::move(checked))
    {
    }

protected:
    bool Step() override;

private:
    std::function<bool(Group)> m_checked;
};

} // namespace vxdiag
