/*
 * Supplies the real Bluetooth operations through BlueZ: opening one L2CAP channel per call, and
 * running a device inquiry on the first local adapter. Each is reached through an accessor. The
 * accessor returns an installed override when one is set and the built-in instance otherwise, so
 * tests can swap either at run time.
 */
#include "didir/devices/BtBackend.h"

#include <bluetooth/bluetooth.h>
#include <bluetooth/hci.h>
#include <bluetooth/hci_lib.h>
#include <bluetooth/l2cap.h>

#include <atomic>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

class CL2capChannels : public IBtChannelFactory
{
public:
    int Connect(const std::string& address, uint16_t psm) override
    {
        bdaddr_t remote{};
        // An address str2ba can't parse fails before any socket is made.
        if (str2ba(address.c_str(), &remote) < 0)
            return -1;
        const int fd = socket(AF_BLUETOOTH, SOCK_SEQPACKET | SOCK_CLOEXEC, BTPROTO_L2CAP);
        if (fd < 0)
            return -1;
        sockaddr_l2 local{};
        local.l2_family = AF_BLUETOOTH;
        local.l2_psm = 0;
        bdaddr_t any{};
        bacpy(&local.l2_bdaddr, &any);
        // Each failure path closes the descriptor before returning -1, so no socket is left open.
        if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) < 0)
        {
            close(fd);
            return -1;
        }
        l2cap_options options{};
        // Both MTUs are set to 48 bytes; the setsockopt result is not checked, so a refused option
        // does not stop the connect.
        options.omtu = 48;
        options.imtu = 48;
        options.flush_to = 0xFFFF;
        setsockopt(fd, SOL_L2CAP, L2CAP_OPTIONS, &options, sizeof options);
        sockaddr_l2 peer{};
        peer.l2_family = AF_BLUETOOTH;
        // The PSM is stored in Bluetooth byte order via htobs.
        peer.l2_psm = htobs(psm);
        bacpy(&peer.l2_bdaddr, &remote);
        if (connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) < 0)
        {
            close(fd);
            return -1;
        }
        return fd;
    }
};

class CHciInquiry : public IBtInquiry
{
public:
    std::vector<CBtInquiryResponse> Inquire() override
    {
        std::vector<CBtInquiryResponse> out;
        const int device = hci_get_route(nullptr);
        if (device < 0)
            return out;
        inquiry_info* responses = nullptr;
        // A negative count on failure skips the loop and an empty list is returned.
        const int count = hci_inquiry(device, 8, 0, nullptr, &responses, IREQ_CACHE_FLUSH);
        for (int i = 0; i < count; ++i)
        {
            CBtInquiryResponse response;
            // 19 bytes hold the 17-character colon form plus its terminator.
            char text[19] = {};
            ba2str(&responses[i].bdaddr, text);
            response.address = text;
            std::memcpy(response.deviceClass, responses[i].dev_class, 3);
            out.push_back(response);
        }
        bt_free(responses);
        return out;
    }
};

CL2capChannels g_channels;
CHciInquiry g_inquiry;
std::atomic<IBtChannelFactory*> g_channelOverride{nullptr};
std::atomic<IBtInquiry*> g_inquiryOverride{nullptr};

} // namespace

IBtChannelFactory& BtChannelFactory()
{
    IBtChannelFactory* factory = g_channelOverride.load(std::memory_order_acquire);
    // A null override falls back to the built-in object; an override is not owned and must outlive
    // its use.
    return factory ? *factory : g_channels;
}

void SetBtChannelFactory(IBtChannelFactory* factory)
{
    g_channelOverride.store(factory, std::memory_order_release);
}

IBtInquiry& BtInquiry()
{
    IBtInquiry* inquiry = g_inquiryOverride.load(std::memory_order_acquire);
    return inquiry ? *inquiry : g_inquiry;
}

void SetBtInquiry(IBtInquiry* inquiry)
{
    g_inquiryOverride.store(inquiry, std::memory_order_release);
}
