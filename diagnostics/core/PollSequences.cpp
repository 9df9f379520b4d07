/*
 * Begin resets the counter and starts the timer. Each tick runs the subclass's Step, and Tick
 * clears the polling flag on the stop tick. Step raises the counter up to its limit. On the tick
 * after the limit it stops the timer, leaves the counter as it is, and sends the request for that
 * value again.
 */
#include "diagnostics/core/PollSequences.h"

namespace vxdiag
{

CPollSequence::CPollSequence(IPollTimer& timer, PollSend send, int intervalMs)
    : m_timer(timer), m_send(std::move(send)), m_intervalMs(intervalMs)
{
}

void CPollSequence::Begin()
{
    m_counter = 0;
    m_polling = true;
    // Start restarts a running timer, so calling Begin during a poll starts it over from counter
    // 0.
    m_timer.Start(m_intervalMs);
}

bool CPollSequence::Tick()
{
    // Step runs on every tick, whether or not a poll is in progress.
    const bool stopped = Step();
    if (stopped)
        m_polling = false;
    return stopped;
}

bool CSensorRegisterPoll::Step()
{
    // The counter is a byte that stops at 8.
    bool stop = false;
    // Ticks 1 to 8 raise the counter to 8. The ninth finds 8, stops the timer and sends
    // CameraRegisters once more.
    if (m_counter > 7)
    {
        m_timer.Stop();
        stop = true;
    }
    else
        ++m_counter;
    // Counter 7 asks for item 9, so the items go 1 to 6, then 9.
    if (m_counter >= 1 && m_counter <= 6)
        Send(PollRequest::SensorRegister, m_counter);
    else if (m_counter == 7)
        Send(PollRequest::SensorRegister, 9);
    else if (m_counter == 8)
        Send(PollRequest::CameraRegisters);
    return stop;
}

bool CMasterVersionPoll::Step()
{
    bool stop = false;
    // The sixth tick reaches 6. The seventh stops the timer and sends SerialNumbers part 1 again.
    if (m_counter > 5)
    {
        m_timer.Stop();
        stop = true;
    }
    else
        ++m_counter;
    switch (m_counter)
    {
    case 1:
        Send(PollRequest::FwVersions, 8);
        break;
    case 2:
        Send(PollRequest::FwChecksums, 8);
        break;
    case 3:
        Send(PollRequest::CameraRegisters);
        break;
    case 4:
        Send(PollRequest::SerialNumbers, 8);
        break;
    case 5:
        Send(PollRequest::SerialNumbers, 0);
        break;
    case 6:
        Send(PollRequest::SerialNumbers, 1);
        break;
    default:
        break;
    }
    return stop;
}

bool CCameraVersionPoll::Step()
{
    // An unchecked group is skipped only while the counter stands on one of
    // its own steps, so the steps of a checked group before it all go out,
    // one a tick.
    bool stop = false;
    if (m_counter > 8)
    {
        m_timer.Stop();
        stop = true;
    }
    else
        ++m_counter;

    // With only Checksums checked, tick 1 raises the counter to 1, and the skips move it to 4 and
    // then 6, so part 8 is sent. Tick 2 reaches 7 and sends part 4. Ticks 3 and 4 send nothing,
    // and tick 5 stops.
    if (m_checked(ControlPanel))
    {
        if (m_counter == 1)
            Send(PollRequest::GBarFwVersions, 1);
        else if (m_counter == 2)
            Send(PollRequest::GBarFwVersions, 0);
        else if (m_counter == 3)
            Send(PollRequest::GBarFwChecksums);
    }
    else if (m_counter >= 1 && m_counter <= 3)
        m_counter = 4;

    if (m_checked(Versions))
    {
        if (m_counter == 4)
            Send(PollRequest::FwVersions, 8);
        else if (m_counter == 5)
            Send(PollRequest::FwVersions, 4);
    }
    else if (m_counter >= 4 && m_counter <= 5)
        m_counter = 6;

    if (m_checked(Checksums))
    {
        if (m_counter == 6)
            Send(PollRequest::FwChecksums, 8);
        else if (m_counter == 7)
            Send(PollRequest::FwChecksums, 4);
    }
    else if (m_counter >= 6 && m_counter <= 7)
        m_counter = 8;

    if (m_checked(SerialNumbers))
    {
        // The timer restarts at 3000 ms, so the stop tick comes 3 s later. That tick sends part 4
        // again if the box is still checked.
        if (m_counter == 8)
        {
            m_timer.Stop();
            m_timer.Start(3000);
            Send(PollRequest::SerialNumbers, 8);
        }
        else if (m_counter == 9)
            Send(PollRequest::SerialNumbers, 4);
    }
    return stop;
}

} // namespace vxdiag
