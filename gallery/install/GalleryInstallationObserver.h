// The progress protocol of an installation job: the kinds of notification
// and the observer interface the installer implements.
#pragma once

class CGalleryCategory;

enum eGalleryInstallationProgress : int
{
    eGIPNone = 0,
    eGIPDownloading = 1,
    eGIPInstalling = 2,
    eGIPUninstalling = 3,
    eGIPReading = 4,
    eGIPCanceled = 5,
    eGIPComplete = 6,
    eGIPFailed = 7
};

class IGalleryInstallationObserver
{
public:
    virtual ~IGalleryInstallationObserver() = default;
    // text: the file or package path, a record path or the description's
    // file name; percent: 0 at the start of the step, 100 at its end;
    // overall: the run's progress in percent (0 outside the counted steps).
    virtual void OnProgress(eGalleryInstallationProgress kind, CGalleryCategory* category,
                            const wchar_t* text, int percent, int overall) = 0;
};
