/*
 * Maps a numeric text id to a display string. Most ids index a table of English texts marked for
 * Qt translation and come back translated in the "QObject" context. The file-not-found id instead
 * yields a file URL of a help page looked up on disk at each call. Ids outside the table, or at
 * its null slots, give an empty string.
 */
#include "gallery/model/GalleryDisplayTexts.h"

#include "platform/app/AppEnvironment.h"
#include "platform/files/FilePath.h"
#include "platform/files/SystemPlaces.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <cstring>
#include <string>

namespace
{

// The English texts by id; id 7 is made from a path instead.
const char* const kTexts[] = {
    nullptr,
    QT_TRANSLATE_NOOP("QObject", "Did you mean:"),
    QT_TRANSLATE_NOOP("QObject", "See Also"),
    QT_TRANSLATE_NOOP("QObject", "0 items"),
    QT_TRANSLATE_NOOP("QObject", "Search Results for %s"),
    QT_TRANSLATE_NOOP("QObject", "Repeat your original search online"),
    QT_TRANSLATE_NOOP("QObject", "Gallery Tips and Tricks"),
    nullptr,
    QT_TRANSLATE_NOOP("QObject", "Could not connect to the Internet"),
    QT_TRANSLATE_NOOP("QObject", "Please check your Internet connection and try again."),
    QT_TRANSLATE_NOOP("QObject", "My Content"),
    QT_TRANSLATE_NOOP("QObject", "Gallery content from earlier versions of Pagora software must be converted "
                                 "before you can use it with this version."),
    QT_TRANSLATE_NOOP("QObject", "Convert now"),
    QT_TRANSLATE_NOOP("QObject", "%d items"),
    QT_TRANSLATE_NOOP("QObject", "Related Folders"),
    QT_TRANSLATE_NOOP("QObject", "Pictures and Backgrounds"),
    QT_TRANSLATE_NOOP("QObject", "Interactive and Multimedia"),
    QT_TRANSLATE_NOOP("QObject", "Lesson Activities"),
    QT_TRANSLATE_NOOP("QObject", "Pagora Files and Pages"),
    QT_TRANSLATE_NOOP("QObject", "Websites"),
    QT_TRANSLATE_NOOP("QObject", "1 item"),
    QT_TRANSLATE_NOOP("QObject", "Online Resources"),
    QT_TRANSLATE_NOOP("QObject", "Untitled"),
    QT_TRANSLATE_NOOP("QObject", "A system administrator can add links to this section."),
    QT_TRANSLATE_NOOP("QObject", "Earlier Pagora Content"),
    QT_TRANSLATE_NOOP(
        "QObject", "File attachments are not preserved in the Gallery.\nYour file attachment will be lost."),
    QT_TRANSLATE_NOOP("QObject", "Error"),
    QT_TRANSLATE_NOOP("QObject", "OK"),
    QT_TRANSLATE_NOOP("QObject", "Cancel"),
    QT_TRANSLATE_NOOP("QObject", "Username:"),
    QT_TRANSLATE_NOOP("QObject", "Password:"),
    QT_TRANSLATE_NOOP("QObject", "Password Required"),
    QT_TRANSLATE_NOOP("QObject",
                      "Your network settings require a username and password to access the Internet."),
    QT_TRANSLATE_NOOP("QObject", "Not Connected"),
};
// Counts slot 0 too: 34 entries, so ids 1 to 33 are looked up.
constexpr int kTextCount = int(sizeof(kTexts) / sizeof(kTexts[0]));

// A file URL of a path: "file://" and the path's UTF-8 bytes, backslashes as
// "/", a space as "%20", and every byte outside the unreserved set and
// ":/" as "%" with two upper-case hexadecimal digits.
CAtlString FileUrl(const CAtlString& path)
{
    static const char kKept[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-_.!~*'():/";
    static const char kHex[] = "0123456789ABCDEF";
    const CAtlStringA bytes = CAtlStringToUTF8(path);
    std::string url = "file://";
    for (int i = 0; i < bytes.GetLength(); ++i)
    {
        // Reading the byte as unsigned keeps c >> 4 within 0 to 15 for bytes at 0x80 and above.
        // For example, é is UTF-8 C3 A9, giving %C3%A9.
        const unsigned char c = static_cast<unsigned char>(static_cast<const char*>(bytes)[i]);
        // c != 0 is needed because strchr finds the terminating NUL of kKept, which would
        // otherwise keep a zero byte unescaped.
        if (c == '\\')
            url += '/';
        else if (c != 0 && std::strchr(kKept, c))
            url += static_cast<char>(c);
        else
        {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return CAtlString(url.c_str());
}

// The help page shown for an item whose file is missing: below the program's
// folder, else below the board software's fixed folder when it is there,
// else the program's one all the same.
CAtlString FileNotFoundPage()
{
    // Builds base, then its Help folder and that folder's sub-folder, then FileNotFound.htm.
    auto page = [](const CAtlString& base)
    {
        CVeltraDirectoryPath folder(base);
        folder.Append(L"Help");
        folder.Append(L"Pagora");
        return CVeltraFilePath(folder, L"FileNotFound.htm");
    };
    // Existence is checked on disk at every call; the fallback under SystemPrefixFolder is taken
    // only when that file exists.
    CVeltraFilePath path = page(CAtlString(CApplicationEnvironment::Instance()->GetApplicationFolder()));
    if (!path.Exists())
    {
        const CVeltraFilePath fixed =
            page(CAtlString(SystemPrefixFolder().c_str()) + L"/Veltra Didir Software");
        if (fixed.Exists())
            path = fixed;
    }
    // The path is turned into a URL even when neither file exists.
    return FileUrl(path.GetString());
}

} // namespace

CAtlString GalleryDisplayText(int id)
{
    // Checked before the range test, so this id is served although its table slot is null.
    if (id == eFileNotFoundPage)
        return FileNotFoundPage();
    if (id < 1 || id >= kTextCount || kTexts[id] == nullptr)
        return CAtlString();
    // QT_TRANSLATE_NOOP only marks the strings for extraction; the lookup happens here, and it
    // needs the same "QObject" context as the marks.
    return CAtlString(QCoreApplication::translate("QObject", kTexts[id]));
}
