// A stand-in for the USB library: a device list, interfaces held by a
// kernel driver, interrupt and bulk data fed by the test, and a log of
// the transfers the ports make.
#pragma once

#include "didir/devices/UsbBackend.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace devtest
{

// One call the port made through the backend. InterruptRead entries go to the read log and every
// other kind goes to the transfer log; fields a kind does not use keep their zero or empty
// defaults.
struct UsbTransfer
{
    std::string kind; // "control", "interrupt-write", "bulk-write", "interrupt-read"
    int requestType = 0, request = 0, value = 0, index = 0, endpoint = 0, size = 0;
    std::vector<uint8_t> data;
};

// The constructor installs this object as the process-wide USB backend and the destructor clears
// it, so it must outlive every port that uses it. Every member takes m_lock, and the two hooks run
// after the lock is released.
class FakeUsb : public IUsbBackend
{
public:
    FakeUsb() { SetUsbBackend(this); }
    ~FakeUsb() override { SetUsbBackend(nullptr); }

    // Appends a device and bumps the change count that the next FindDevices reports. The returned
    // reference points into m_devices, so it stays valid only until the next Add or Remove changes
    // the vector.
    CUsbDeviceRecord& Add(const std::string& bus, const std::string& device, uint16_t vendor,
                          uint16_t product, uint16_t bcdDevice = 0x0100)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        CUsbDeviceRecord record;
        record.busName = bus;
        record.deviceName = device;
        record.descriptor.idVendor = vendor;
        record.descriptor.idProduct = product;
        record.descriptor.bcdDevice = bcdDevice;
        m_devices.push_back(record);
        ++m_changes;
        return m_devices.back();
    }
    // Removes only the first device whose bus and device names both match. An unknown pair changes
    // nothing and leaves the change count alone.
    void Remove(const std::string& bus, const std::string& device)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto it = m_devices.begin(); it != m_devices.end(); ++it)
        {
            if (it->busName == bus && it->deviceName == device)
            {
                m_devices.erase(it);
                ++m_changes;
                return;
            }
        }
    }
    // Each call queues one whole read for that endpoint. notify_all wakes every blocked
    // InterruptRead, and each one checks only its own endpoint's queue.
    void FeedInterrupt(int endpoint, std::vector<uint8_t> bytes)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_interrupt[endpoint].push_back(std::move(bytes));
        m_wake.notify_all();
    }
    // Bulk data is one byte stream, not a list of packets: successive feeds join up, and one
    // BulkRead can take bytes from several feeds. There is no wakeup because BulkRead never waits.
    void FeedBulk(std::vector<uint8_t> bytes)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_bulk.insert(m_bulk.end(), bytes.begin(), bytes.end());
    }
    std::vector<UsbTransfer> Transfers()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_transfers;
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_calls;
    }
    // Clears the transfer and call logs but not the interrupt-read log, which is capped at 64
    // entries instead.
    void ClearLogs()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_transfers.clear();
        m_calls.clear();
    }
    std::vector<uint8_t> LineCoding()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_lineCoding;
    }
    // The number of successful opens minus the number of closes.
    int OpenHandles()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_openHandles;
    }

    std::set<int> driverHeld;  // interfaces whose claim reports busy until detached
    std::set<int> unclaimable; // interfaces whose claim fails outright
    int openErrno = 0;         // every open fails with this
    int reopenFailures = 0;    // opens after a detach that fail
    // Called (outside the lock) with the bytes of each bulk write.
    std::function<void(const std::vector<uint8_t>&)> onBulkWrite;

    void Init() override {}
    int FindBusses() override { return 0; }
    // Returns how many Add and Remove calls changed the list since the last call, then resets the
    // count, so a second call with no change in between returns 0.
    int FindDevices() override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const int changes = m_changes;
        m_changes = 0;
        return changes;
    }
    std::vector<CUsbDeviceRecord> Devices() override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_devices;
    }
    // openErrno is checked before the reopen failures, and neither kind of failure counts as a
    // handle. Every successful open returns the same address of m_handleTag, so handles cannot be
    // told apart; only the counter tracks them.
    usb_dev_handle* Open(const CUsbDeviceRecord&) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_calls.push_back("open");
        if (openErrno)
        {
            errno = openErrno;
            return nullptr;
        }
        // m_detached is never reset. After the first detach, each open fails with EIO until
        // reopenFailures reaches 0; before any detach, opens ignore reopenFailures.
        if (m_detached && reopenFailures > 0)
        {
            --reopenFailures;
            errno = EIO;
            return nullptr;
        }
        ++m_openHandles;
        return reinterpret_cast<usb_dev_handle*>(&m_handleTag);
    }
    int Close(usb_dev_handle*) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_calls.push_back("close");
        --m_openHandles;
        return 0;
    }
    int ClaimInterface(usb_dev_handle*, int n) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_calls.push_back("claim " + std::to_string(n));
        if (unclaimable.count(n))
            return -1;
        // unclaimable takes precedence over driverHeld. A held interface returns -16 until
        // DetachKernelDriver erases it from driverHeld, and after that its claim returns 0.
        return driverHeld.count(n) ? -16 : 0;
    }
    int ReleaseInterface(usb_dev_handle*, int n) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_calls.push_back("release " + std::to_string(n));
        return 0;
    }
    int DetachKernelDriver(usb_dev_handle*, int n) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_calls.push_back("detach " + std::to_string(n));
        driverHeld.erase(n);
        m_detached = true;
        return 0;
    }
    // The read is logged before the wait, so a read that times out still shows in Reads. The log
    // stops growing at 64 entries, which keeps it bounded while a reader thread polls.
    int InterruptRead(usb_dev_handle*, int ep, char* bytes, int size, int timeoutMs) override
    {
        std::unique_lock<std::mutex> lock(m_lock);
        UsbTransfer t;
        t.kind = "interrupt-read";
        t.endpoint = ep;
        t.size = size;
        if (m_readLog.size() < 64)
            m_readLog.push_back(t);
        auto& queue = m_interrupt[ep];
        // With a predicate, wait_for returns false only if the queue is still empty when the
        // timeout ends. The lock is released during the wait so FeedInterrupt can push; a
        // timeoutMs of 0 checks only once.
        if (!m_wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !queue.empty(); }))
            return -110;
        std::vector<uint8_t> data = queue.front();
        queue.pop_front();
        // A queued chunk longer than the buffer is truncated and the rest is lost. For example, a
        // 10-byte chunk read with size 8 returns 8, and the last 2 bytes are dropped with the
        // chunk.
        const int n = std::min(size, int(data.size()));
        std::copy(data.begin(), data.begin() + n, bytes);
        return n;
    }
    std::vector<UsbTransfer> Reads()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_readLog;
    }
    int InterruptWrite(usb_dev_handle*, int ep, const char* bytes, int size, int) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        UsbTransfer t;
        t.kind = "interrupt-write";
        t.endpoint = ep;
        t.data.assign(bytes, bytes + size);
        m_transfers.push_back(t);
        return size;
    }
    int BulkRead(usb_dev_handle*, int ep, char* bytes, int size, int) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Only endpoint 0x83 carries bulk data. An empty stream returns -110 at once, and bulk
        // reads are never logged.
        if (ep != 0x83 || m_bulk.empty())
            return -110;
        const int n = std::min(size, int(m_bulk.size()));
        std::copy(m_bulk.begin(), m_bulk.begin() + n, bytes);
        m_bulk.erase(m_bulk.begin(), m_bulk.begin() + n);
        return n;
    }
    // The data is copied first so the hook can run after the lock is released; a hook that calls
    // FeedBulk then does not deadlock on the non-recursive mutex.
    int BulkWrite(usb_dev_handle*, int ep, const char* bytes, int size, int) override
    {
        std::vector<uint8_t> data(bytes, bytes + size);
        {
            std::lock_guard<std::mutex> lock(m_lock);
            UsbTransfer t;
            t.kind = "bulk-write";
            t.endpoint = ep;
            t.data = data;
            m_transfers.push_back(t);
        }
        if (onBulkWrite)
            onBulkWrite(data);
        return size;
    }
    // The hook is copied under the lock and called outside it. The hook gets the 7 bytes only for
    // a 7-byte line-coding set, which Control has already stored by then.
    int ControlMsg(usb_dev_handle* handle, int requestType, int request, int value, int index, char* bytes,
                   int size, int timeoutMs) override
    {
        const int result = Control(handle, requestType, request, value, index, bytes, size, timeoutMs);
        std::function<void(const std::vector<uint8_t>&)> hook;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            hook = m_onLineCoding;
        }
        if (hook && requestType == 0x21 && request == 0x20 && size == 7)
            hook(std::vector<uint8_t>(bytes, bytes + 7));
        return result;
    }
    // Called (outside the lock) with each line coding set.
    void SetOnLineCoding(std::function<void(const std::vector<uint8_t>&)> hook)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_onLineCoding = std::move(hook);
    }

private:
    // The get request (0xA1, 0x21) fills the caller's buffer with the stored bytes and returns 7
    // whatever size was asked; its record carries no data. A set request (0x21, 0x20) of exactly 7
    // bytes replaces the stored bytes, so a later get returns what was set. Any other request is
    // only logged and returns size.
    int Control(usb_dev_handle*, int requestType, int request, int value, int index, char* bytes, int size,
                int)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        UsbTransfer t;
        t.kind = "control";
        t.requestType = requestType;
        t.request = request;
        t.value = value;
        t.index = index;
        if (requestType == 0xA1 && request == 0x21)
        {
            // Always writes 7 bytes, whatever size says, so the caller's buffer must hold at least
            // 7.
            std::copy(m_lineCoding.begin(), m_lineCoding.end(), bytes);
            m_transfers.push_back(t);
            return 7;
        }
        if (bytes)
            t.data.assign(bytes, bytes + size);
        if (requestType == 0x21 && request == 0x20 && size == 7)
            m_lineCoding.assign(bytes, bytes + 7);
        m_transfers.push_back(t);
        return size;
    }

    std::mutex m_lock;
    std::function<void(const std::vector<uint8_t>&)> m_onLineCoding;
    std::condition_variable m_wake;
    std::vector<CUsbDeviceRecord> m_devices;
    int m_changes = 0;
    int m_handleTag = 0;
    int m_openHandles = 0;
    bool m_detached = false;
    // Keyed by endpoint. operator[] in InterruptRead creates an empty queue for an endpoint no
    // test has fed.
    std::map<int, std::deque<std::vector<uint8_t>>> m_interrupt;
    std::deque<uint8_t> m_bulk;
    std::vector<UsbTransfer> m_transfers;
    std::vector<UsbTransfer> m_readLog;
    std::vector<std::string> m_calls;
    // The bytes a get returns before any set, and what LineCoding() reports until a set replaces
    // them.
    std::vector<uint8_t> m_lineCoding{0x80, 0x25, 0, 0, 0, 0, 8};
};

} // namespace devtest
