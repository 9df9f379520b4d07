/*
 * Builds the gallery's paths on each call from the home folder, the running program's folder and
 * the system prefix folder, and makes upper-case UUID strings. It holds two pieces of shared
 * state: a recursive mutex behind LockGallery and UnlockGallery, and a display-text hook under its
 * own mutex. ShowGalleryError reads that hook through GetGalleryDisplayText to title its box, so
 * installing a hook changes the error title.
 */
#include "gallery/model/startup/GalleryLocations.h"

#include "platform/app/AppEnvironment.h"
#include "platform/core/ErrorText.h"
#include "platform/files/SystemPlaces.h"

#include <QDir>

#include <uuid/uuid.h>

#include <cwctype>
#include <mutex>
#include <system_error>

namespace
{

const char kUserGallerySuffix[] = "/.Veltra Technologies Inc/Veltra Didir Software/Gallery";
const char kDidirSoftware[] = "/Veltra Didir Software";
const char kSystemGalleryManifest[] =
    "/Veltra Technologies Inc/Veltra Didir Software/Gallery/imsmanifest.xml";

std::recursive_mutex& galleryMutex()
{
    // This is a function-local static, constructed on first use, so the lock works even when
    // called during the static initialization of other files.
    static std::recursive_mutex mutex;
    return mutex;
}

std::mutex g_hookMutex;
GalleryDisplayTextHook g_displayTextHook;

CAtlString prefixText()
{
    return CAtlString(SystemPrefixFolder().c_str());
}

} // namespace

CVeltraDirectoryPath GetUserGalleryFolder()
{
    // For a home of "/home/u" this gives "/home/u/.Veltra Technologies Inc/Veltra Didir
    // Software/Gallery".
    CAtlString text(QDir::homePath());
    text += kUserGallerySuffix;
    return CVeltraDirectoryPath(text);
}

CVeltraFilePath GetMyContentManifestPath()
{
    CVeltraDirectoryPath folder = GetUserGalleryFolder();
    folder.Append(L"My Content");
    return CVeltraFilePath(folder, L"imsmanifest.xml");
}

CVeltraFilePath GetSystemGalleryManifestPath()
{
    CAtlString text = GetProgramFolder().GetString();
    text += L"/Gallery";
    const CVeltraFilePath own(CVeltraDirectoryPath(text), L"imsmanifest.xml");
    // This is the only existence test among these paths: the program's own copy wins when it is
    // present.
    if (own.Exists())
        return own;
    return CVeltraFilePath(prefixText() + kSystemGalleryManifest);
}

CVeltraDirectoryPath GetDefaultDidirSoftwareFolder()
{
    return CVeltraDirectoryPath(prefixText() + kDidirSoftware);
}

CVeltraDirectoryPath GetPhysicalContentFolder()
{
    return CVeltraDirectoryPath(GetDefaultDidirSoftwareFolder().GetString() + L"/Content/Physical Content");
}

CVeltraDirectoryPath GetPagoraContentFolder()
{
    return CVeltraDirectoryPath(GetDefaultDidirSoftwareFolder().GetString() + L"/Content/Pagora Content");
}

CVeltraDirectoryPath GetProgramFolder()
{
    return CVeltraDirectoryPath(CAtlString(CApplicationEnvironment::Instance()->GetApplicationFolder()));
}

CVeltraDirectoryPath GetGalleryIndexFolder()
{
    return CVeltraDirectoryPath(L"/dev/null");
}

CVeltraDirectoryPath GetGalleryIndexFilesFolder()
{
    return CVeltraDirectoryPath(L"/dev/null");
}

CAtlString GenerateGuidString()
{
    uuid_t id;
    uuid_generate(id);
    char text[64] = {};
    uuid_unparse(id, text);
    CAtlString result(text);
    // uuid_unparse writes 36 characters in lower case, so the result is raised to upper case.
    result.MakeUpper();
    return result;
}

CAtlString GetGalleryVersionText()
{
    CAtlString text;
    text.Format(L"%d.%d.%d.%d", 9, 5, 0, 0);
    return text;
}

HRESULT LockGallery()
{
    try
    {
        // The mutex is recursive: the thread holding it can take it again, and every successful
        // lock needs its own UnlockGallery.
        galleryMutex().lock();
    }
    catch (const std::system_error&)
    {
        return E_FAIL;
    }
    return S_OK;
}

void UnlockGallery()
{
    galleryMutex().unlock();
}

HRESULT ReturnFalse(const CVeltraFilePath& /*source*/, const CVeltraFilePath& /*target*/)
{
    return E_NOTIMPL;
}

void SetGalleryDisplayTextHook(GalleryDisplayTextHook hook)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_displayTextHook = std::move(hook);
}

CAtlString GetGalleryDisplayText(int id, const wchar_t* fallback)
{
    GalleryDisplayTextHook hook;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        // The hook is copied under the mutex and called outside it. So the hook may install
        // another hook without deadlock, and a replacement made during the call does not destroy
        // the copy that is running.
        hook = g_displayTextHook;
    }
    if (hook)
        return hook(id);
    return CAtlString(fallback ? fallback : L"");
}

void ShowGalleryError(const CAtlString& text)
{
    const CAtlString title = GetGalleryDisplayText(26, L"Error");
    MessageBoxWithCaption(text, title, MB_OK | MB_ICONERROR);
}
