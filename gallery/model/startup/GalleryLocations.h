// Where the gallery lives, new identifiers, and the one process-wide lock
// around the gallery's shared state.
//
// Every folder is computed on each call: the home folder from Qt's home path,
// the fixed folders of the board software below the system prefix folder
// (SystemPrefixFolder, "/usr/local" unless redirected). Nothing is tested for
// existence except the program's own gallery manifest.
#pragma once

#include "platform/core/AtlString.h"
#include "platform/core/WinTypes.h"
#include "platform/files/FilePath.h"

#include <functional>

// $HOME/.Veltra Technologies Inc/Veltra Didir Software/Gallery
CVeltraDirectoryPath GetUserGalleryFolder();
// GetUserGalleryFolder()/My Content/imsmanifest.xml
CVeltraFilePath GetMyContentManifestPath();
// <program folder>/Gallery/imsmanifest.xml when that file exists, else
// <prefix>/Veltra Technologies Inc/Veltra Didir Software/Gallery/imsmanifest.xml.
CVeltraFilePath GetSystemGalleryManifestPath();
// <prefix>/Veltra Didir Software
CVeltraDirectoryPath GetDefaultDidirSoftwareFolder();
// <prefix>/Veltra Didir Software/Content/Physical Content
CVeltraDirectoryPath GetPhysicalContentFolder();
// <prefix>/Veltra Didir Software/Content/Pagora Content
CVeltraDirectoryPath GetPagoraContentFolder();
// The folder of the running program (the application environment's).
CVeltraDirectoryPath GetProgramFolder();
// "/dev/null": no gallery index is ever found on this platform.
CVeltraDirectoryPath GetGalleryIndexFolder();
CVeltraDirectoryPath GetGalleryIndexFilesFolder();

// A new random UUID as 36 upper-case characters (8-4-4-4-12).
CAtlString GenerateGuidString();
// "9.5.0.0"
CAtlString GetGalleryVersionText();

// The gallery lock: recursive, no time-out; every LockGallery that answers
// S_OK needs one UnlockGallery. E_FAIL when the lock cannot be taken (nothing
// is then held).
HRESULT LockGallery();
void UnlockGallery();

// Holds the gallery lock for its scope.
class CGalleryLockGuard
{
public:
    CGalleryLockGuard() : m_hr(LockGallery()) {}
    ~CGalleryLockGuard()
    {
        if (SUCCEEDED(m_hr))
            UnlockGallery();
    }
    CGalleryLockGuard(const CGalleryLockGuard&) = delete;
    CGalleryLockGuard& operator=(const CGalleryLockGuard&) = delete;
    bool IsLocked() const { return SUCCEEDED(m_hr); }
    HRESULT Result() const { return m_hr; }

private:
    HRESULT m_hr;
};

// The step that would convert a package file from source to target. There is
// no converter: it touches neither file and answers E_NOTIMPL, so a caller
// never takes a step that wrote nothing for one that succeeded.
HRESULT ReturnFalse(const CVeltraFilePath& source, const CVeltraFilePath& target);

// The gallery's error box: modal, critical, one OK button, titled with the
// display text 26 ("Error", translated) of the installed display texts, or
// "Error" when none are installed. Belongs on the GUI thread.
void ShowGalleryError(const CAtlString& text);

// The display texts of the gallery view by number, installed by the gallery
// services when their display resources exist; an empty function removes it.
using GalleryDisplayTextHook = std::function<CAtlString(int id)>;
void SetGalleryDisplayTextHook(GalleryDisplayTextHook hook);
// The installed hook's text for id, or fallback when no hook is installed.
CAtlString GetGalleryDisplayText(int id, const wchar_t* fallback);
