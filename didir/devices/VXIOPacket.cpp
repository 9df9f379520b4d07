/*
 * Keeps one heap buffer whose first byte is the report id. SetData frees the old buffer and copies
 * the payload in, and puts a 0 id in front when the caller has none. SetBytes gathers its variadic
 * ints into a temporary vector and hands them to SetData. SetReportId then overwrites byte 0.
 */
#include "didir/devices/VXIOPacket.h"

#include <cstdarg>
#include <cstring>
#include <vector>

CVXIOPacket::~CVXIOPacket()
{
    delete[] m_pData;
}

void CVXIOPacket::SetData(const void* data, unsigned length, bool hasReportId, bool feature)
{
    delete[] m_pData;
    m_pData = nullptr;
    m_nLength = 0;
    // Example: 3 payload bytes without an id give 4 bytes, the first 0. With hasReportId the 3
    // bytes already start with the id, so total stays 3.
    const unsigned total = hasReportId ? length : length + 1;
    if (total > 0)
    {
        m_pData = new uint8_t[total];
        if (hasReportId)
        {
            if (length)
                std::memcpy(m_pData, data, length);
        }
        else
        {
            m_pData[0] = 0;
            if (length)
                std::memcpy(m_pData + 1, data, length);
        }
        m_nLength = total;
    }
    m_bFeature = feature;
}

void CVXIOPacket::SetBytes(bool feature, bool hasReportId, unsigned count, ...)
{
    std::vector<uint8_t> bytes(count);
    va_list args;
    va_start(args, count);
    for (unsigned i = 0; i < count; ++i)
        bytes[i] = uint8_t(va_arg(args, int));
    va_end(args);
    SetData(bytes.data(), count, hasReportId, feature);
}

void CVXIOPacket::SetReportId(uint8_t id)
{
    if (m_pData)
        m_pData[0] = id;
}
