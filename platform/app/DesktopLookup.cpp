/*
 * Implements the CApplicationEnvironment lookups for the browser command, resource and
 * documentation files, interface languages, the screen-capture tool and recently browsed folders.
 * Each call builds its own CPlainSettings, which works out the INI file list from the current Qt
 * organisation and application names and the system-places folders, so later name changes take
 * effect. Two process-wide hooks, each behind its own mutex, let a program replace the
 * sensible-browser path and the image-format list. GetBrowserPath writes what it discovers back
 * into the settings, so later calls return the stored command.
 */
#include "platform/app/DesktopLookup.h"

#include "platform/files/ProgramSearch.h"
#include "platform/files/SystemPlaces.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QVariant>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <mutex>

namespace
{

const char kBrowserPathKey[] = "BrowserPath";
const char kLastBrowsedKey[] = "MainWindow/LastBrowsedDirectory";
const char kRecentListKey[] = "MainWindow/RecentDirectoryList";
// The most folders the recent list keeps; AddRecentDirectory trims to this.
const int kRecentLimit = 5;

// The order in which GetBrowserPath searches PATH when nothing stored, no BROWSER, no
// sensible-browser and no KDE session gives an answer.
const char* const kBrowserNames[] = {"firefox", "mozilla", "konqueror"};
// Suffixes that send FindResourceFile to the resources folder, together with the image formats.
const char* const kMediaTypes[] = {"wav"};
// Suffixes that send FindResourceFile to the documentation folder.
const char* const kDocumentTypes[] = {"html", "txt", "htm", "pdf"};

// Image formats of a program without Qt Gui: those Qt reads on every desktop.
// A program with a GUI installs the lookup of its image plug-ins.
const char* const kDefaultImageFormats[] = {"bmp", "gif", "ico", "jpeg", "jpg", "pbm", "pgm",
                                            "png", "ppm", "svg", "svgz", "xbm", "xpm"};

std::mutex g_imageFormatMutex;
// Null means the default table is used; guarded by g_imageFormatMutex.
QStringList (*g_imageFormatLookup)() = nullptr;

QStringList ImageFormats()
{
    std::lock_guard<std::mutex> lock(g_imageFormatMutex);
    // The lookup runs with the mutex held, so a lookup that called SetImageFormatLookup would
    // block on the non-recursive std::mutex.
    if (g_imageFormatLookup)
        return g_imageFormatLookup();
    QStringList formats;
    for (const char* format : kDefaultImageFormats)
        formats << QLatin1String(format);
    return formats;
}

std::mutex g_sensibleBrowserMutex;
QString g_sensibleBrowserPath = QStringLiteral("/usr/bin/sensible-browser");

QString SensibleBrowserPath()
{
    std::lock_guard<std::mutex> lock(g_sensibleBrowserMutex);
    // Returns a copy taken under the lock, so a concurrent SetSensibleBrowserPath cannot change it
    // during use.
    return g_sensibleBrowserPath;
}

// The plain settings of the current Qt names, as a settings object made with
// Qt's default constructor sees them: writes go to the user file, reads fall
// back to the user organisation file and the two machine files. The folders
// come from the system-places functions, so a sandbox redirects them.
class CPlainSettings
{
public:
    CPlainSettings()
    {
        const QString organization = QCoreApplication::organizationName();
        const QString application = QCoreApplication::applicationName();
        // User folder first, then machine, each application file before organisation file; with no
        // application name only the two organisation files are listed, so m_files always has at
        // least two entries.
        for (const std::string& base : {SystemUserConfigFolder(), SystemMachineConfigFolder()})
        {
            const QString folder = QString::fromStdString(base) + '/';
            if (!application.isEmpty())
                m_files << folder + organization + '/' + application + QStringLiteral(".conf");
            m_files << folder + organization + QStringLiteral(".conf");
        }
    }

    QVariant Value(const char* key) const
    {
        for (const QString& file : m_files)
        {
            // Missing files are skipped; the first existing file that holds the key wins, even
            // when its value is empty.
            if (!QFileInfo::exists(file))
                continue;
            QSettings settings(file, QSettings::IniFormat);
            if (settings.contains(key))
                return settings.value(key);
        }
        return QVariant();
    }

    // Failures to write are not reported; reads then give the old value.
    void SetValue(const char* key, const QVariant& value)
    {
        // The first entry is the user file, so writes never go to a machine file.
        QSettings settings(m_files.first(), QSettings::IniFormat);
        settings.setValue(key, value);
        // sync writes the change before the local QSettings goes away, so the next CPlainSettings
        // read sees it.
        settings.sync();
    }

private:
    QStringList m_files;
};

bool IsHiddenName(const QString& name)
{
    // Besides dot files this skips "." and "..", which keeps ListEntriesRecursive from descending
    // into itself or its parent.
    return name.isEmpty() || name.startsWith('.');
}

bool IsInTable(const QString& text, const char* const* begin, const char* const* end)
{
    for (const char* const* entry = begin; entry != end; ++entry)
        if (text == QLatin1String(*entry))
            return true;
    return false;
}

} // namespace

void CApplicationEnvironment::SetSensibleBrowserPath(const QString& path)
{
    std::lock_guard<std::mutex> lock(g_sensibleBrowserMutex);
    g_sensibleBrowserPath = path;
}

QString CApplicationEnvironment::GetBrowserPath() const
{
    CPlainSettings settings;
    const QString stored = settings.Value(kBrowserPathKey).toString();
    // An empty stored value counts as unset, so discovery runs again and stores its result.
    if (!stored.isEmpty())
        return stored;

    const char* browser = getenv("BROWSER");
    // An empty BROWSER counts as unset.
    if (browser && *browser)
        return QFile::decodeName(browser);

    QString found;
    const QString sensible = SensibleBrowserPath();
    if (QFileInfo::exists(sensible))
        found = sensible;
    else if (IsKdeSession())
        found = QStringLiteral("kfmclient exec");
    else
    {
        QStringList names;
        for (const char* name : kBrowserNames)
            names << QLatin1String(name);
        found = FindFirstProgramOnPath(names);
    }
    // Stored even when the PATH search found nothing; an empty value just makes the next call
    // search again.
    settings.SetValue(kBrowserPathKey, found);
    return found;
}

void CApplicationEnvironment::SetBrowserPath(const QString& command)
{
    CPlainSettings().SetValue(kBrowserPathKey, command);
}

QStringList CApplicationEnvironment::ListEntries(const QDir& folder, bool fullPaths)
{
    return ListEntriesRecursive(folder, fullPaths, true);
}

// At top level every visible entry is listed, by name or absolute path, and then descended into;
// below it only files are listed, always by absolute path. The copy of folder carries its filters,
// name filters and sorting into each level.
QStringList CApplicationEnvironment::ListEntriesRecursive(const QDir& folder, bool fullPaths, bool topLevel)
{
    QStringList result;
    for (const QString& name : folder.entryList())
    {
        if (IsHiddenName(name))
            continue;
        const QFileInfo entry(folder.path() + '/' + name);
        if (!topLevel && entry.isFile())
        {
            result << entry.absoluteFilePath();
            continue;
        }
        if (topLevel)
            result << (fullPaths ? entry.absoluteFilePath() : name);
        QDir sub(folder);
        // The subfolder keeps the parent's settings; only its path changes.
        sub.setPath(entry.filePath());
        result << ListEntriesRecursive(sub, fullPaths, false);
    }
    return result;
}

QString CApplicationEnvironment::FindResourceFile(const QString& fileName, const QString& subFolder) const
{
    // completeSuffix is everything after the first dot: "a.tar.gz" gives "tar.gz". The tests are
    // exact and case-sensitive, so "PNG" matches no format.
    const QString suffix = QFileInfo(fileName).completeSuffix();
    bool isMedia = IsInTable(suffix, std::begin(kMediaTypes), std::end(kMediaTypes));
    if (!isMedia)
    {
        for (const QString& format : ImageFormats())
        {
            if (suffix == format)
            {
                isMedia = true;
                break;
            }
        }
    }
    const bool isDocument =
        !isMedia && IsInTable(suffix, std::begin(kDocumentTypes), std::end(kDocumentTypes));
    if (!isMedia && !isDocument)
        return QString();

    // subFolder is appended even when empty, which gives the folder a trailing "/".
    QDir searchFolder((isMedia ? GetResourcesFolder() : GetDocumentationFolder()) + '/' + subFolder);
    // With AllDirs, folders are listed whatever the name filter, so the search can reach
    // subfolders while only files named fileName match.
    searchFolder.setFilter(QDir::Files | QDir::AllDirs);
    searchFolder.setNameFilters({fileName});
    // Within each folder the files come before subfolders, so a match in a folder is found before
    // matches deeper below it.
    searchFolder.setSorting(QDir::Name | QDir::DirsLast);
    const QStringList found = ListEntriesRecursive(searchFolder, true, false);
    if (!found.isEmpty())
        return found.first();

    // When the installation has no such file, the same name is looked up under ":/resources/" or
    // ":/documentation/".
    const QString resource = QStringLiteral(":/") +
                             (isMedia ? QStringLiteral("resources/") : QStringLiteral("documentation/")) +
                             subFolder + '/' + fileName;
    return QFile::exists(resource) ? resource : QString();
}

void CApplicationEnvironment::SetImageFormatLookup(QStringList (*lookup)())
{
    std::lock_guard<std::mutex> lock(g_imageFormatMutex);
    g_imageFormatLookup = lookup;
}

QStringList CApplicationEnvironment::GetAvailableLanguages() const
{
    QStringList languages;
    // Both folders are scanned; the Dirs filter keeps files out of the recursion, so only
    // top-level *.lproj names come back.
    for (const QString& base : {GetDocumentationFolder(), GetResourcesFolder()})
    {
        QDir folder(base);
        folder.setFilter(QDir::Dirs);
        folder.setNameFilters({QStringLiteral("*.lproj")});
        languages << ListEntries(folder, false);
    }
    std::sort(languages.begin(), languages.end());
    // sort then unique leaves one entry for a language found in both folders.
    languages.erase(std::unique(languages.begin(), languages.end()), languages.end());
    for (QString& language : languages)
        language.remove(QStringLiteral(".lproj"));
    return languages;
}

bool CApplicationEnvironment::HasScreenCaptureTool()
{
    // Null means not yet looked up; the empty non-null value set next means looked up and not
    // found. Either way the result stays for the object's lifetime.
    if (m_screenCaptureToolPath.isNull())
    {
        m_screenCaptureToolPath = QLatin1String("");
        QString candidate = GetToolsFolder() + QStringLiteral("/Screen Capture");
        if (!QFileInfo::exists(candidate))
        {
            // Without install information there is no second place to look.
            const QString didir = GetDidirDirectory();
            // Without install information the candidate is empty and the check below fails.
            candidate = didir.isEmpty() ? QString() : didir + QStringLiteral("/bin/Screen Capture");
        }
        if (!candidate.isEmpty() && QFileInfo::exists(candidate))
            m_screenCaptureToolPath = candidate;
    }
    return !m_screenCaptureToolPath.isEmpty();
}

QString CApplicationEnvironment::GetLastBrowsedDirectory() const
{
    const QVariant stored = CPlainSettings().Value(kLastBrowsedKey);
    // Invalid only when no settings file has the key; the home folder then stands in.
    return stored.isValid() ? stored.toString() : QDir::homePath();
}

QStringList CApplicationEnvironment::GetRecentDirectoryList() const
{
    const QVariant stored = CPlainSettings().Value(kRecentListKey);
    return stored.isValid() ? stored.toStringList() : QStringList{QDir::homePath()};
}

void CApplicationEnvironment::AddRecentDirectory(const QString& folder)
{
    CPlainSettings settings;
    QStringList recent = settings.Value(kRecentListKey).toStringList();
    // The last-browsed folder is written before the recent list.
    settings.SetValue(kLastBrowsedKey, folder);
    // Moves an existing entry to the front instead of keeping two: ["/a", "/b"] plus "/b" gives
    // ["/b", "/a"].
    recent.removeAll(folder);
    recent.prepend(folder);
    // Trimmed to the limit on every add, so an over-long stored list shrinks.
    while (recent.size() > kRecentLimit)
        recent.removeLast();
    settings.SetValue(kRecentListKey, recent);
}
