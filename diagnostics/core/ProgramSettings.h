// Everything the diagnostics program stores, typed, through the registry
// layer (its write lock, one flushed save per write): the main window's
// place and size, the three optional Messages-menu items and the mailbox the
// report is sent to. The store is the program's own (DiagSettings.h), the
// keys are listed here once, under "VXDiagnostics/Settings" of its user file,
// with the values the program has always written ("@Point(x y)",
// "@Size(w h)", "true"/"false", a text).
//
// Thread: any thread; writes of different processes are serialised by the
// registry layer's lock.
#pragma once

#include <QPoint>
#include <QSize>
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

struct WindowPlace
{
    QPoint position{0, 0};
    QSize size{980, 600};

    bool operator==(const WindowPlace& other) const
    {
        return position == other.position && size == other.size;
    }
};

class CDiagProgramSettings
{
public:
    // The key of every value, and the values' names.
    static constexpr const wchar_t* kKey = L"VXDiagnostics\\Settings";
    static constexpr const wchar_t* kPosition = L"Position";
    static constexpr const wchar_t* kSize = L"Size";
    static constexpr const wchar_t* kDebugMenuItem = L"DebugMenuItem";
    static constexpr const wchar_t* kSDKMenuItem = L"SDKMenuItem";
    static constexpr const wchar_t* kFileInfoMenuItem = L"FileInfoMenuItem";
    static constexpr const wchar_t* kSupportMailbox = L"SupportMailbox";

    // Missing values read as the defaults: (0, 0), 980 x 600.
    static WindowPlace ReadWindowPlace();
    // False when the file could not be written.
    static bool WriteWindowPlace(const WindowPlace& place);

    // A missing item reads as false.
    static MessageMenuItems ReadMessageMenuItems();
    // Writes Debug, SDK and File Info with one save; false when the file
    // could not be written.
    static bool WriteMessageMenuItems(const MessageMenuItems& items);

    // The report's recipient (kSupportMailbox of DiagSettings.h by default).
    static QString ReadSupportMailbox();

    // The settings file written to (user scope).
    static QString File();
};

} // namespace vxdiag
