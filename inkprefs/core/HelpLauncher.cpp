/*
 * Opens a page of the board software's HTML help centre in a browser. ShowHelpTopic looks up the
 * topic's page, and LaunchHelpPage builds the file address of the help centre from the installed
 * documentation folder and the user's language, falling back to en_US. It then wraps that address
 * in a small script redirect page, writes the page into the temp folder and opens it in a browser.
 * When no browser starts, it shows a warning. The settings are read again on every call, and
 * nothing is kept between calls.
 */
#include "inkprefs/core/HelpLauncher.h"

#include "inkprefs/core/InkPreferences.h"
#include "platform/app/DesktopHelpers.h"
#include "platform/core/ErrorText.h"
#include "platform/files/FilePath.h"
#include "platform/files/InstallInformation.h"
#include "platform/files/Language.h"
#include "platform/xml/FileOutput.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

namespace inkprefs
{

namespace
{

struct HelpTopic
{
    unsigned topic;
    const char* page;
};

// Searched in a straight line by HelpPageForTopic. A number without a row (99, 110, 113, 117)
// gives an empty page, and the address then has no fragment.
constexpr HelpTopic kHelpTopics[] = {
    {100, "CPVeltraDidirSoftwareControlPanel.htm"},
    {101, "CPChangingLanguages.htm"},
    {102, "CPChangingVeltraDidirSoftwareSettings.htm"},
    {103, "Troubleshooting.htm"},
    {104, "TroubleshootConnect.htm"},
    {105, "AdjustingProjectedImage.htm"},
    {106, "CalibratingCameras.htm"},
    {107, "HCPChangingAdvancedSettings.htm"},
    {108, "CPChangingEraserSettings.htm"},
    {109, "CPChangingMouseSettings.htm"},
    {111, "KBVeltraKeyboard.htm"},
    {112, "CPOrientingScreen.htm"},
    {114, "VeltraDidirSoftware.htm"},
    {115, "StartCenter.htm"},
    {116, "FTFloatingTools.htm"},
};

const QLatin1String kFallbackLanguage("en_US");

// The read status is not examined. An empty result is handled by BuildHelpCenterUrl, which treats
// an empty language as unset.
QString ReadSetting(RegistryRoot root, const wchar_t* key, const wchar_t* value)
{
    int status = 0;
    return QString(RegistryReadString(PreferencesStore(), root, CAtlString(key), CAtlString(value),
                                      CAtlString(), status, CAtlString(kVeltraRegistryRootIdentifier)));
}

// Example: documentation /opt/doc with language de_DE gives
// /opt/doc/de_DE/Help/VeltraDidirSoftwareHelpCenter.htm.
QString HelpCenterPath(const QString& documentation, const QString& language)
{
    return QStringLiteral("%1/%2/Help/VeltraDidirSoftwareHelpCenter.htm").arg(documentation, language);
}

} // namespace

QString HelpPageForTopic(unsigned topic)
{
    for (const HelpTopic& row : kHelpTopics)
    {
        if (row.topic == topic)
            return QString::fromLatin1(row.page);
    }
    return QString();
}

QString BuildHelpCenterUrl(const QString& page)
{
    const QString documentation =
        ReadSetting(RegistryRootMachine, kInstallInformationKey, kInstallInfoDocumentation);
    QString language = ReadSetting(RegistryRootUser, kLanguageKey, kLanguageIdValue);
    // A value that is no plain language code would lead out of the folder.
    if (language.isEmpty() || !IsSafeLanguageCode(language))
        language = kFallbackLanguage;
    QString path = HelpCenterPath(documentation, language);
    // The en_US fallback is taken without checking that it exists, so the address always names one
    // of the two help-centre files.
    if (!QFileInfo::exists(path))
        path = HelpCenterPath(documentation, kFallbackLanguage);
    // The address of a local file: "#", "?" or "%" in the folder stay part of
    // its path, a folder such as "javascript:x" is a folder (taken from the
    // working folder, as the file system takes it), and a path starting
    // with "//" names no other host.
    if (!path.startsWith(QLatin1Char('/')))
        path = QDir::currentPath() + QLatin1Char('/') + path;
    // Example: "///evil/doc" becomes "/evil/doc". A relative "javascript:alert(1)" first became
    // the working folder plus "/javascript:alert(1)".
    while (path.startsWith(QLatin1String("//")))
        path.remove(0, 1);
    QUrl address = QUrl::fromLocalFile(path);
    if (!page.isEmpty())
        address.setFragment(page);
    // FullyEncoded percent-encodes the path, so a "#" in the folder appears as %23 and a "%" as
    // %25; only the page set above is the fragment.
    return address.toString(QUrl::FullyEncoded);
}

QString EscapeHelpAddress(const QString& address)
{
    static const char kHex[] = "0123456789ABCDEF";
    const QByteArray bytes = address.toUtf8();
    QString escaped;
    escaped.reserve(bytes.size());
    for (const char c : bytes)
    {
        const auto byte = static_cast<unsigned char>(c);
        // Example: '"' (0x22) becomes %22, '<' becomes %3C, and the UTF-8 bytes C3 BC of ü become
        // %C3%BC. Each byte is split into its high and low four bits, and each half is looked up
        // in kHex.
        if (byte < 0x20 || byte > 0x7E || byte == '"' || byte == '\\' || byte == '<' || byte == '>')
        {
            escaped += QLatin1Char('%');
            escaped += QLatin1Char(kHex[byte >> 4]);
            escaped += QLatin1Char(kHex[byte & 0x0F]);
        }
        else
        {
            escaped += QLatin1Char(c);
        }
    }
    return escaped;
}

QString MakeHelpRedirectPage(const QString& address)
{
    // Every piece is a separate line, so the escaped address is the only variable text in the
    // page.
    return QStringList{
        QStringLiteral("<html>"), QStringLiteral("<script language=\"Javascript\">"),
        QStringLiteral("<!--"),   QStringLiteral("document.location=\"%1\";").arg(EscapeHelpAddress(address)),
        QStringLiteral("//-->"),  QStringLiteral("</script>"),
        QStringLiteral("</html>")}
        .join(QLatin1Char('\n'));
}

QString HelpRedirectPagePath()
{
    const CVeltraDirectoryPath folder = CVeltraDirectoryPath::GetTempDirectory();
    // With no temp folder there is no path, and LaunchHelpPage shows the "no temporary folder"
    // reason.
    if (folder.IsEmpty())
        return QString();
    return QString(CVeltraFilePath(folder, CAtlString(kHelpRedirectFileName)).GetString());
}

bool LaunchHelpPage(const QString& page, const QString& errorText)
{
    const QString address = BuildHelpCenterUrl(page);
    const QString path = HelpRedirectPagePath();
    bool started = false;
    if (!path.isEmpty())
    {
        // Replaced whole (a new file, renamed over the old one): no tail of
        // an earlier, longer page is left. A page that cannot be written
        // still leaves the browser to try the path.
        const QByteArray bytes = MakeHelpRedirectPage(address).toLatin1();
        ReplaceFileOutsideGallery(CVeltraFilePath(CAtlString(path)), bytes.constData(),
                                  static_cast<size_t>(bytes.size()));
        started = OpenInBrowserGenericFirst(path);
    }
    // The reason depends on the cause: no temp folder, or no browser, in which case the browsers
    // tried are listed.
    if (!started)
        ShowHelpLaunchError(
            errorText,
            path.isEmpty()
                ? QCoreApplication::translate("CTactivaPreferences",
                                              "There is no temporary folder for the help page.")
                : QCoreApplication::translate("CTactivaPreferences", "No web browser was found (%1).")
                      .arg(BrowserProgramsDesktopFirst().join(QStringLiteral(", "))));
    return started;
}

void ShowHelpLaunchError(const QString& errorText, const QString& reason)
{
    // An empty errorText falls back to the English default, which is not translated.
    QString text = errorText.isEmpty() ? QStringLiteral("Failed to launch help") : errorText;
    if (!reason.isEmpty())
        text += QLatin1Char('\n') + reason;
    MessageBoxWithCaption(CAtlString(text),
                          CAtlString(QCoreApplication::translate("CTactivaPreferences", "Error")),
                          MB_OK | MB_ICONWARNING);
}

bool ShowHelpTopic(unsigned topic, const QString& errorText)
{
    return LaunchHelpPage(HelpPageForTopic(topic), errorText);
}

} // namespace inkprefs
