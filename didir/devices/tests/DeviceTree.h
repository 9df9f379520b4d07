// A fake /dev and /sys below a sandbox, installed as the device roots for
// the lifetime of the object, and a collector of handed-out connections.
#pragma once

#include "didir/devices/DeviceEnvironment.h"
#include "didir/devices/VXConnection.h"

#include "testing/Sandbox.h"

#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace devtest
{

class DeviceTree
{
public:
    explicit DeviceTree(const std::string& root) : m_root(root)
    {
        vxtest::makeDirs(root + "/dev/usb");
        vxtest::makeDirs(root + "/sys/class/tty");
        SetDeviceRoots(root, root);
    }
    ~DeviceTree() { SetDeviceRoots("", ""); }

    // An empty file standing for a device node; returns its full path.
    std::string Node(const std::string& rel) const
    {
        const std::string path = m_root + rel;
        close(open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
        return path;
    }
    std::string Path(const std::string& rel) const { return m_root + rel; }
    // The sysfs entries of a USB-serial node: class entry, port device
    // below the interface below the USB device folder "<bus>-<port>".
    void UsbSerial(const std::string& tty, const std::string& usbFolder, const std::string& devnum) const
    {
        const std::string device =
            m_root + "/sys/devices/pci0000:00/usb" + usbFolder.substr(0, 1) + "/" + usbFolder;
        const std::string port = device + "/" + usbFolder + ":1.0/" + tty;
        vxtest::makeDirs(port + "/tty/" + tty);
        FILE* file = std::fopen((device + "/devnum").c_str(), "we");
        std::fputs((devnum + "\n").c_str(), file);
        std::fclose(file);
        symlink(("../../../" + tty).c_str(), (port + "/tty/" + tty + "/device").c_str());
        symlink((port + "/tty/" + tty).c_str(), (m_root + "/sys/class/tty/" + tty).c_str());
    }

private:
    std::string m_root;
};

// Keeps the record of every connection handed to it (and deletes them).
class Collector
{
public:
    VXDeviceCallback Callback(bool result = true)
    {
        return [this, result](IVXConnection* connection)
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_records.push_back(connection->m_deviceInfo);
            delete connection;
            return result;
        };
    }
    std::vector<CVXDeviceInfo> Records()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_records;
    }
    std::vector<std::wstring> Names()
    {
        std::vector<std::wstring> out;
        for (const CVXDeviceInfo& info : Records())
            out.push_back(info.m_strPortName.GetString());
        return out;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_records.clear();
    }

private:
    std::mutex m_lock;
    std::vector<CVXDeviceInfo> m_records;
};

inline std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

} // namespace devtest
