/*
 * Implements the process-wide environment object, created once, whose constructor sets the Qt
 * organisation and application names and the registry emulation's default store. Home, desktop and
 * program folders are cached in file-level strings under one mutex, and the plugin, resource and
 * other folders are rebuilt from the program folder on each call. Build texts come from BuildInfo
 * and session tests from environment variables. The install folder and language come from stored
 * settings, and the writable check from file access.
 */
#include "platform/app/AppEnvironment.h"

#include "platform/app/BuildInfo.h"
#include "platform/app/DesktopHelpers.h"
#include "platform/files/InstallInformation.h"
#include "platform/files/Language.h"
#include "platform/files/Registry.h"
#include "platform/files/SystemPlaces.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <mutex>
#include <unistd.h>

namespace
{

// The Qt names and the registry store are both set from these same texts, so the settings land in
// one place.
const char kOrganizationName[] = "Veltra Technologies";
const char kOrganizationDomain[] = "veltrasoft.com";
const char kApplicationName[] = "Veltra Pagora";

// The folder caches are filled at the first query that yields a non-empty
// text; the application folder is asked for from several threads.
std::mutex g_cacheMutex;
QString g_homeFolder;
QString g_desktopFolder;
QString g_applicationFolder;

// An environment variable as a file-name text ("" when unset).
QString EnvironmentText(const char* name)
{
    const char* value = getenv(name);
    return value ? QFile::decodeName(value) : QString();
}

bool IsSetAndNotEmpty(const char* name)
{
    // A variable set to the empty text counts as not set.
    const char* value = getenv(name);
    return value && *value;
}

} // namespace

CApplicationEnvironment* CApplicationEnvironment::Instance()
{
    // Built once on the first call, since a local static is initialised thread-safely, and never
    // deleted, so the pointer stays valid until exit.
    static CApplicationEnvironment* const instance = new CApplicationEnvironment();
    return instance;
}

CApplicationEnvironment::CApplicationEnvironment()
{
    // Qt's default settings location is derived from these names, so they are set as soon as the
    // instance exists.
    QCoreApplication::setOrganizationName(kOrganizationName);
    QCoreApplication::setOrganizationDomain(kOrganizationDomain);
    QCoreApplication::setApplicationName(kApplicationName);
    RegistrySetDefaultStore(CAtlString(kOrganizationName), CAtlString(kApplicationName));
}

QString CApplicationEnvironment::GetApplicationName() const
{
    return kApplicationName;
}

QString CApplicationEnvironment::GetVersion() const
{
    return QString::fromUtf8(AppVersionText());
}

QString CApplicationEnvironment::GetBuildDate() const
{
    return QString::fromUtf8(BuildDateText());
}

QString CApplicationEnvironment::GetBuildId() const
{
    QString id = QString::fromUtf8(BuildIdText());
    id.remove(QStringLiteral("[:"));
    id.remove(QStringLiteral(":]"));
    return id;
}

QString CApplicationEnvironment::GetHomeFolder() const
{
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    // An empty result is not cached, so a HOME set later is picked up.
    if (g_homeFolder.isEmpty())
        g_homeFolder = EnvironmentText("HOME");
    return g_homeFolder;
}

QString CApplicationEnvironment::GetDesktopFolder() const
{
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    // With HOME unset this yields "/Desktop", which is not empty and so stays cached.
    if (g_desktopFolder.isEmpty())
        g_desktopFolder = EnvironmentText("HOME") + QStringLiteral("/Desktop");
    return g_desktopFolder;
}

bool CApplicationEnvironment::IsKdeSession() const
{
    return IsSetAndNotEmpty("KDE_FULL_SESSION");
}

bool CApplicationEnvironment::IsGnomeSession() const
{
    return IsSetAndNotEmpty("GNOME_DESKTOP_SESSION_ID");
}

QString CApplicationEnvironment::GetApplicationFolder() const
{
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    // The lock is held during the lookup, so callers that arrive together on first use compute the
    // folder only once.
    if (g_applicationFolder.isEmpty())
        g_applicationFolder = GetOwnProgramFolder();
    return g_applicationFolder;
}

void CApplicationEnvironment::SetApplicationFolder(const QString& folder)
{
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    // An empty folder makes the next GetApplicationFolder look the folder up again.
    g_applicationFolder = folder;
}

QString CApplicationEnvironment::GetPluginsFolder() const
{
    // Built on each call, so SetApplicationFolder also moves this folder and the ones below.
    return GetApplicationFolder() + QStringLiteral("/plugins");
}

QString CApplicationEnvironment::GetSupportLibsFolder() const
{
    return GetApplicationFolder() + QStringLiteral("/supportlibs");
}

QString CApplicationEnvironment::GetResourcesFolder() const
{
    return GetApplicationFolder() + QStringLiteral("/resources");
}

QString CApplicationEnvironment::GetDocumentationFolder() const
{
    return GetApplicationFolder() + QStringLiteral("/documentation");
}

QString CApplicationEnvironment::GetToolsFolder() const
{
    return GetApplicationFolder() + QStringLiteral("/tools");
}

bool CApplicationEnvironment::IsSystemSettingsWritable() const
{
    // The machine-wide settings file of the names as they stand now:
    // <machine config folder>/<organisation>/<application>.conf, or
    // <machine config folder>/<organisation>.conf without an application name.
    const QString organization = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    const QString machine = QString::fromStdString(SystemMachineConfigFolder());
    const QString file = application.isEmpty()
                             ? machine + '/' + organization + QStringLiteral(".conf")
                             : machine + '/' + organization + '/' + application + QStringLiteral(".conf");
    // Tests the folder that would hold the file, e.g. ".../Org/App.conf" gives ".../Org"; a
    // missing folder counts as not writable.
    const QString folder = QFileInfo(file).path();
    return access(QFile::encodeName(folder).constData(), W_OK) == 0;
}

QString CApplicationEnvironment::GetDidirDirectory() const
{
    // The board software's installer writes this into the organisation-wide
    // organisation-wide store (user file, machine file as fall-back).
    RegistryStore store;
    store.organization = kVeltraSettingsOrganization;
    // The status is not inspected, and an absent value gives the empty default.
    int status = 0;
    const CAtlString folder =
        RegistryReadString(store, RegistryRootUser, kInstallInformationKey, kInstallInfoDidirDirectory,
                           CAtlString(), status, kVeltraRegistryRootIdentifier);
    return folder;
}

QString CApplicationEnvironment::GetLanguage() const
{
    // A fresh language cache reads the settings again and is dropped afterwards.
    return GetUILanguage(true);
}
