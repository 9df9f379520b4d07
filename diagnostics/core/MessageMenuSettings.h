// The optional items of the Messages menu, kept as three booleans under
// "VXDiagnostics/Settings" in the program's own settings file (the explicit
// store of DiagSettings.h). A write is flushed before it returns, so a
// reader that opens the file afterwards sees it.
//
// Thread: the GUI thread.
#pragma once

#include <QString>

namespace vxdiag
{

struct MessageMenuItems
{
    bool debug = false;
    bool sdk = false;
    bool fileInfo = false;

    bool operator==(const MessageMenuItems& other) const
    {
        return debug == other.debug && sdk == other.sdk && fileInfo == other.fileInfo;
    }
};

class CMessageMenuSettings
{
public:
    static constexpr const char* kDebugKey = "VXDiagnostics/Settings/DebugMenuItem";
    static constexpr const char* kSdkKey = "VXDiagnostics/Settings/SDKMenuItem";
    static constexpr const char* kFileInfoKey = "VXDiagnostics/Settings/FileInfoMenuItem";

    // A missing key reads as false.
    static MessageMenuItems Read();
    // Writes Debug, SDK and File Info in this order; false when the file
    // could not be written.
    static bool Write(const MessageMenuItems& items);
    static QString File();
};

} // namespace vxdiag
