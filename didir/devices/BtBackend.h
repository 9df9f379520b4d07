// The Bluetooth calls of the device layer (L2CAP channels and the device
// inquiry), behind two interfaces so that tests can stand in for a slate.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Opens one L2CAP channel to a device.
class IBtChannelFactory
{
public:
    virtual ~IBtChannelFactory() = default;
    // A connected socket, or -1.
    virtual int Connect(const std::string& address, uint16_t psm) = 0;
};

struct CBtInquiryResponse
{
    std::string address; // "00:11:22:33:44:55"
    uint8_t deviceClass[3] = {0, 0, 0};
};

// Runs one inquiry on the first local adapter.
class IBtInquiry
{
public:
    virtual ~IBtInquiry() = default;
    // Nothing when there is no adapter or the inquiry fails.
    virtual std::vector<CBtInquiryResponse> Inquire() = 0;
};

IBtChannelFactory& BtChannelFactory();
void SetBtChannelFactory(IBtChannelFactory* factory);
IBtInquiry& BtInquiry();
void SetBtInquiry(IBtInquiry* inquiry);
