// The installer's process-wide source of facts about where and how it runs:
// the Qt names its settings are stored under, its build information, the
// program's folder and the fixed folders below it, home and desktop folders,
// the desktop session, the user-interface language and the board software's
// install folder. The desktop lookups (browser, resource files, languages,
// screen-capture tool, recent folders) are members of the same class and are
// implemented in DesktopLookup.cpp.
//
// Instance() creates the object on first use; its constructor sets the Qt
// organisation and application names ("Veltra Technologies", "Veltra Pagora")
// and the registry emulation's default store to the same names, so that the
// installer keeps its settings in the lesson program's settings file. The
// object lives until the process ends.
#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

class CApplicationEnvironment
{
public:
    static CApplicationEnvironment* Instance();

    QString GetApplicationName() const;
    QString GetVersion() const;
    QString GetBuildDate() const;
    // The build id without its "[:" and ":]" markers.
    QString GetBuildId() const;

    // $HOME (cached once not empty); "" when unset.
    QString GetHomeFolder() const;
    // $HOME + "/Desktop" (cached).
    QString GetDesktopFolder() const;
    // KDE_FULL_SESSION, GNOME_DESKTOP_SESSION_ID set and not empty. These are
    // the lesson program's session tests; GetDesktopKind (DesktopHelpers.h)
    // follows another rule and is kept apart from them.
    bool IsKdeSession() const;
    bool IsGnomeSession() const;

    // Canonical folder of the running program, no trailing "/"
    // (GetOwnProgramFolder, cached once not empty; safe to call from any
    // thread).
    QString GetApplicationFolder() const;
    // Replaces the cached application folder (tests run the lookups on an
    // installation in their sandbox).
    static void SetApplicationFolder(const QString& folder);
    QString GetPluginsFolder() const;
    QString GetSupportLibsFolder() const;
    QString GetResourcesFolder() const;
    QString GetDocumentationFolder() const;
    QString GetToolsFolder() const;

    // Whether the folder of the machine-wide settings file of the current Qt
    // names may be written.
    bool IsSystemSettingsWritable() const;
    // The board software's install folder, exactly as stored, or "".
    QString GetDidirDirectory() const;
    // The user-interface language code, such as "en_CA".
    QString GetLanguage() const;
    QString GetNullPath() const { return QString(); }

    // Desktop lookups (DesktopLookup.cpp). Settings keys: "BrowserPath",
    // "MainWindow/LastBrowsedDirectory", "MainWindow/RecentDirectoryList".
    QString GetBrowserPath() const;
    void SetBrowserPath(const QString& command);
    // Absolute path of a media or document file below the resources or
    // documentation folder (+ "/" + subFolder), else its Qt resource path, else
    // the null text.
    QString FindResourceFile(const QString& fileName, const QString& subFolder) const;
    // Sorted language codes of the "<code>.lproj" folders in the documentation
    // and resources folders.
    QStringList GetAvailableLanguages() const;
    // Looks for the screen-capture tool once per process.
    bool HasScreenCaptureTool();
    QString GetScreenCaptureToolPath() const { return m_screenCaptureToolPath; }
    QString GetLastBrowsedDirectory() const;
    QStringList GetRecentDirectoryList() const;
    // Records the folder as the last browsed and the newest recent folder;
    // the list keeps each folder once and at most 5 entries.
    void AddRecentDirectory(const QString& folder);

    static QStringList ListEntries(const QDir& folder, bool fullPaths);
    static QStringList ListEntriesRecursive(const QDir& folder, bool fullPaths, bool topLevel);

    // The file whose presence selects the system's browser wrapper
    // ("/usr/bin/sensible-browser"); tests point it into their sandbox.
    static void SetSensibleBrowserPath(const QString& path);
    // The image formats FindResourceFile takes for media files: a fixed list
    // of common formats until a GUI program installs its image reader's list
    // (InstallGuiImageFormats in platform/ui/ImageFormats.h); null restores it.
    static void SetImageFormatLookup(QStringList (*lookup)());

private:
    CApplicationEnvironment();
    CApplicationEnvironment(const CApplicationEnvironment&) = delete;
    CApplicationEnvironment& operator=(const CApplicationEnvironment&) = delete;

    QString m_screenCaptureToolPath;
};
