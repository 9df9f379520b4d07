// One unit of data between a port's reader thread and its consumer: a
// report-id byte followed by the payload.
#pragma once

#include <cstdint>

class CVXIOPacket
{
public:
    CVXIOPacket() = default;
    virtual ~CVXIOPacket();
    CVXIOPacket(const CVXIOPacket&) = delete;
    CVXIOPacket& operator=(const CVXIOPacket&) = delete;

    // Replaces the bytes. Without a report id a 0 byte goes in front.
    void SetData(const void* data, unsigned length, bool hasReportId, bool feature);
    // The same with `count` bytes given as further int arguments.
    void SetBytes(bool feature, bool hasReportId, unsigned count, ...);

    uint8_t* GetData() const { return m_pData; }
    unsigned GetLength() const { return m_nLength; }
    // Bytes after the report id; null / -1 while the packet is empty.
    uint8_t* GetPayload() const { return m_pData ? m_pData + 1 : nullptr; }
    int GetPayloadLength() const { return int(m_nLength) - 1; }
    uint8_t GetReportId() const { return m_pData ? m_pData[0] : 0; }
    void SetReportId(uint8_t id);

    bool m_bFeature = false;

private:
    uint8_t* m_pData = nullptr;
    unsigned m_nLength = 0;
};
