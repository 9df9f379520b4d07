// What a serial line over a termios node and a serial line behind the
// USB-serial bridge have in common: the settings cycle that boards use, the
// timed read, the plug-and-play identification exchange and the detection
// of a board's line settings. A derived port supplies the transport.
//
// Line settings are four values: baud rate, data bits (5 to 8), parity code
// (0 none, 1 odd, 2 even) and stop-bit code (0 one, 1 one and a half,
// 2 two).
#pragma once

#include <cstdint>
#include <mutex>

class CSerialLine
{
public:
    CSerialLine() = default;
    virtual ~CSerialLine() = default;
    CSerialLine(const CSerialLine&) = delete;
    CSerialLine& operator=(const CSerialLine&) = delete;

    // Transport, supplied by the port.
    virtual bool IsLineOpen() const = 0;
    // Bytes read (> 0), or 0 / a negative value when none came.
    virtual int Read(void* buffer, int length) = 0;
    virtual void Write(const void* buffer, int length) = 0;
    // Line function codes: 1 XOFF, 2 XON, 3 RTS on, 4 RTS off, 5 DTR on,
    // 6 DTR off, 8 suspend output, 9 restart output.
    virtual bool SetLine(int code) = 0;

    // Settings; safe to call while the reader thread identifies or detects
    // (they wait for it).
    bool SetSettings(uint32_t baud, uint8_t dataBits, uint8_t parity, uint8_t stopBits);
    bool GetSettings(uint32_t* baud, uint8_t* dataBits, uint8_t* parity, uint8_t* stopBits);
    // Moves the line to the next setting of the detection cycle.
    bool NextSettings(uint32_t* baud, uint8_t* dataBits, uint8_t* parity, uint8_t* stopBits);

    // Collects exactly `wanted` bytes or gives up at the time-out.
    bool ReadWithTimeout(uint8_t* buffer, int wanted, int* got, uint32_t timeoutMs);
    // Plug-and-play identification; returns the text length (text is
    // NUL-terminated, at most size - 1 characters).
    int ReadIdentification(char* text, int size);
    // Optional RTS pulses, then the settings cycle with a probe for each
    // setting; leaves 9600 8N1 when nothing answered. `scratch` holds at
    // least 2048 bytes.
    bool DetectLineSettings(bool pulseRts, uint8_t* scratch);

protected:
    virtual bool ApplySettings(uint32_t baud, uint8_t dataBits, uint8_t parity, uint8_t stopBits) = 0;
    virtual bool QuerySettings(uint32_t* baud, uint8_t* dataBits, uint8_t* parity, uint8_t* stopBits) = 0;
    // Saves the line's state, powers the device's identification and sets
    // the line to 1200 baud (the two transports differ here).
    virtual void BeginIdentification() = 0;
    // Puts back what BeginIdentification saved.
    virtual void EndIdentification() = 0;
    // Called with the count of the first byte read of an identification.
    virtual void OnFirstIdentificationRead(int /*count*/) {}

    bool m_bFirstSettings = true;
    // Serialises settings calls with identification and detection.
    std::recursive_mutex m_lineLock;

private:
    int ReadOneByte(uint8_t* byte);
    bool Probe(const uint8_t* command, int commandLength, const uint8_t* expected, int expectedLength,
               int firstCount, int secondCount, uint8_t* scratch);
};
