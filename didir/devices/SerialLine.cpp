/*
 * Runs the transport-independent serial work on top of a port's Read, Write and SetLine. This
 * covers stepping through a fixed settings cycle, timed reads, the identification exchange and
 * probing each setting for a board's answer. Settings, identification and detection all take the
 * recursive line lock, so calls made from the consumer's thread wait for the reader thread's long
 * exchanges. Because the lock is recursive, DetectLineSettings can call NextSettings while holding
 * it. Each derived port supplies the transport and the identification hooks.
 */
#include "didir/devices/SerialLine.h"

#include "didir/devices/DeviceEnvironment.h"

#include <algorithm>
#include <vector>

namespace
{

// Idle pause of the byte-by-byte loops when a read brought nothing, so
// that they wait instead of spinning.
constexpr uint32_t kIdleByteWaitMs = 10;

bool Contains(const uint8_t* data, int length, const uint8_t* wanted, int wantedLength)
{
    // A pattern longer than the data can never match, so false is returned at once without
    // searching.
    if (wantedLength > length)
        return false;
    return std::search(data, data + length, wanted, wanted + wantedLength) != data + length;
}

} // namespace

bool CSerialLine::SetSettings(uint32_t baud, uint8_t dataBits, uint8_t parity, uint8_t stopBits)
{
    std::lock_guard<std::recursive_mutex> lock(m_lineLock);
    return ApplySettings(baud, dataBits, parity, stopBits);
}

bool CSerialLine::GetSettings(uint32_t* baud, uint8_t* dataBits, uint8_t* parity, uint8_t* stopBits)
{
    std::lock_guard<std::recursive_mutex> lock(m_lineLock);
    return QuerySettings(baud, dataBits, parity, stopBits);
}

bool CSerialLine::NextSettings(uint32_t* baud, uint8_t* dataBits, uint8_t* parity, uint8_t* stopBits)
{
    std::lock_guard<std::recursive_mutex> lock(m_lineLock);
    uint32_t b = 0;
    uint8_t d = 0, p = 0, s = 0;
    // The next setting is worked out from what the line reports now, so the query must succeed. If
    // it fails, nothing is applied.
    if (!QuerySettings(&b, &d, &p, &s))
        return false;
    struct Setting
    {
        uint32_t baud;
        uint8_t data, parity, stop;
    };
    static const Setting cycle[] = {{9600, 8, 1, 2}, {9600, 8, 0, 0}, {19200, 8, 0, 0}, {57600, 8, 0, 0}};
    Setting next{b, d, p, s};
    // The first call after m_bFirstSettings is set always starts the cycle at its first entry,
    // whatever the line is set to.
    if (m_bFirstSettings)
    {
        m_bFirstSettings = false;
        next = cycle[0];
    }
    else
    {
        // Each later call advances from the entry matching the current setting, wrapping at the
        // end. For example, 57600 8 0 0 at index 3 leads to index 0. A setting that matches no
        // entry is applied again unchanged.
        for (size_t i = 0; i < 4; ++i)
        {
            const Setting& c = cycle[i];
            if (c.baud == b && c.data == d && c.parity == p && c.stop == s)
            {
                next = cycle[(i + 1) % 4];
                break;
            }
        }
    }
    // The outputs are filled only when all four pointers are given. Even so, the new setting is
    // always applied.
    if (baud && dataBits && parity && stopBits)
    {
        *baud = next.baud;
        *dataBits = next.data;
        *parity = next.parity;
        *stopBits = next.stop;
    }
    return ApplySettings(next.baud, next.data, next.parity, next.stop);
}

bool CSerialLine::ReadWithTimeout(uint8_t* buffer, int wanted, int* got, uint32_t timeoutMs)
{
    // The deadline is checked before every read. Reads that return 0 or a negative value add
    // nothing. The loop pauses 100 ms between reads.
    const uint32_t deadline = GetTickCountMs() + timeoutMs;
    int count = 0;
    while (count < wanted)
    {
        if (TickReached(GetTickCountMs(), deadline))
            break;
        const int n = Read(buffer + count, wanted - count);
        if (n > 0)
            count += n;
        if (count >= wanted)
            break;
        DeviceSleepMs(100);
    }
    // The count is reported even on a time-out, so callers can still use a partial read.
    if (got)
        *got = count;
    return count == wanted;
}

int CSerialLine::ReadOneByte(uint8_t* byte)
{
    const int n = Read(byte, 1);
    return n > 0 ? 1 : 0;
}

int CSerialLine::ReadIdentification(char* text, int size)
{
    // A closed line or an unusable buffer returns 0 without touching the control lines. Otherwise
    // the text always ends up NUL-terminated.
    if (!IsLineOpen() || !text || size <= 0)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(m_lineLock);
    text[0] = 0;
    uint8_t endMarker = ')';
    int length = 0;
    const int capacity = size - 1;

    // The hook saves the state and switches to the identification setting. Then DTR and RTS are
    // dropped and raised in turn, with 200 ms pauses, to power the device's answer.
    BeginIdentification();
    SetLine(6);
    SetLine(4);
    DeviceSleepMs(200);
    SetLine(5);
    DeviceSleepMs(200);
    SetLine(3);
    DeviceSleepMs(200);

    uint8_t byte = 0;
    bool have = ReadOneByte(&byte) > 0;
    if (have)
        OnFirstIdentificationRead(1);
    else
    {
        SetLine(6);
        SetLine(4);
        DeviceSleepMs(200);
        SetLine(5);
        SetLine(3);
        DeviceSleepMs(200);
        have = ReadOneByte(&byte) > 0;
    }

    bool closedSixBit = false;
    if (have && capacity > 0)
    {
        // A single 2.2-second deadline covers both the search for the start and the collection of
        // the rest.
        const uint32_t deadline = GetTickCountMs() + 2200;
        auto append = [&](uint8_t b) { text[length++] = char(b); };
        // Looking for the start of the identification string.
        bool collecting = false;
        // Bytes are dropped until a start byte appears. 'M' is kept, but the search goes on. 0x08
        // starts a text that ends at 0x09, and '(' starts one that ends at ')'.
        while (!collecting && length < capacity)
        {
            if (have)
            {
                if (byte == 'M')
                    append(byte);
                else if (byte == 0x08)
                {
                    append(byte);
                    endMarker = 0x09;
                    collecting = true;
                }
                else if (byte == '(')
                {
                    append(byte);
                    endMarker = ')';
                    collecting = true;
                }
            }
            if (collecting || length >= capacity)
                break;
            if (TickReached(GetTickCountMs(), deadline))
                break;
            have = ReadOneByte(&byte) > 0;
            if (!have)
                DeviceSleepMs(kIdleByteWaitMs);
        }
        // Collecting up to the end marker.
        while (collecting && length < capacity && uint8_t(text[length - 1]) != endMarker)
        {
            if (TickReached(GetTickCountMs(), deadline))
                break;
            if (ReadOneByte(&byte) > 0)
                append(byte);
            else
                DeviceSleepMs(kIdleByteWaitMs);
        }
        // Shifting is applied only to a text that began with 0x08 and actually reached its 0x09
        // end marker before the deadline or the capacity ran out.
        if (collecting && endMarker == 0x09 && uint8_t(text[length - 1]) == 0x09)
            closedSixBit = true;
    }
    if (closedSixBit)
    {
        for (int i = 0; i < length; ++i)
        {
            if (i == 0 && text[0] == 'M')
                continue;
            // Each byte is raised by 0x20, so 0x08 becomes 0x28, which is '(', and 0x09 becomes
            // 0x29, which is ')'. This matches the form of the other start byte. A leading 'M' is
            // left as it is.
            text[i] = char(uint8_t(text[i]) + 0x20);
        }
    }
    // On every path the line ends with DTR off and RTS on, and the saved settings are restored.
    SetLine(6);
    SetLine(3);
    EndIdentification();
    // Writing the NUL here is within bounds, because length never exceeds capacity, which is size
    // - 1.
    text[length] = 0;
    return length;
}

bool CSerialLine::Probe(const uint8_t* command, int commandLength, const uint8_t* expected,
                        int expectedLength, int firstCount, int secondCount, uint8_t* scratch)
{
    // After a one-second settle, one read of up to 2048 bytes into scratch drains stale input
    // before the command is sent twice.
    DeviceSleepMs(1000);
    Read(scratch, 2048);
    Write(command, commandLength);
    Write(command, commandLength);
    // The buffer holds both stages. The first stage fills at most firstCount bytes, and the second
    // continues right after them. For example, 24 + 4 gives 28 bytes.
    std::vector<uint8_t> received(size_t(firstCount + secondCount));
    int got = 0;
    ReadWithTimeout(received.data(), firstCount, &got, 200);
    if (Contains(received.data(), got, expected, expectedLength))
        return true;
    int more = 0;
    // The second stage waits longer, and the match runs over everything received in both stages
    // together.
    ReadWithTimeout(received.data() + got, secondCount, &more, 1500);
    return Contains(received.data(), got + more, expected, expectedLength);
}

bool CSerialLine::DetectLineSettings(bool pulseRts, uint8_t* scratch)
{
    std::lock_guard<std::recursive_mutex> lock(m_lineLock);
    if (pulseRts)
    {
        for (int i = 0; i < 3; ++i)
        {
            SetLine(4);
            DeviceSleepMs(200);
            SetLine(3);
            if (i < 2)
                DeviceSleepMs(200);
        }
    }
    // This makes the first NextSettings call start at cycle[0], so the four attempts go through
    // the four cycle entries in order.
    m_bFirstSettings = true;
    bool detected = false;
    static const uint8_t probeA[] = {0x55, 0xAA, 0x16, 0x02, 0x00, 0x00};
    static const uint8_t expectA[] = {0x55, 0xAA, 0x16, 0x02};
    static const uint8_t probeB[] = {0x18, 0x16, 0x02, 0x00, 0x00, 0x00};
    static const uint8_t expectB[] = {0x16, 0x02};
    static const uint8_t probe19200[] = {0xE1, 0x00, 0x00, 0xE1};
    static const uint8_t expect19200[] = {0xD2, 0x00};
    // The two 9600 entries each try both probes. A failed settings query still uses up an attempt.
    for (int attempt = 0; attempt < 4 && !detected; ++attempt)
    {
        uint32_t baud = 0;
        uint8_t dataBits = 0, parity = 0, stopBits = 0;
        if (!NextSettings(&baud, &dataBits, &parity, &stopBits))
            continue;
        switch (baud)
        {
        case 9600:
            detected =
                Probe(probeA, 6, expectA, 4, 24, 4, scratch) || Probe(probeB, 6, expectB, 2, 24, 3, scratch);
            break;
        case 19200:
            detected = Probe(probe19200, 4, expect19200, 2, 4, 2, scratch);
            break;
        case 57600:
            detected = Probe(probeB, 6, expectB, 2, 6, 3, scratch);
            break;
        default:
            break;
        }
    }
    // If no probe matched, the line is left at 9600 baud, 8 data bits, no parity and one stop bit.
    if (!detected)
        ApplySettings(9600, 8, 0, 0);
    return detected;
}
