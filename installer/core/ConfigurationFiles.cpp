/*
 * Does the configuration's file work with POSIX calls on UTF-8 paths. Names are split at both
 * slash kinds and checked part by part, and each existing part is examined with lstat, so no link
 * is followed. Copies read the source through COutsideFile with a size cap and pass the bytes to
 * the atomic replacers. Trees recurse folder by folder and keep going after a failed entry.
 * Deletion checks the path as text against the folder, then checks every middle part as a real
 * folder before it removes anything.
 */
#include "installer/core/ConfigurationFiles.h"

#include "installer/core/Configuration.h"
#include "platform/files/CheckedFile.h"
#include "platform/files/FolderListing.h"
#include "platform/files/OutsideFile.h"
#include "platform/files/SystemPlaces.h"
#include "platform/xml/FileOutput.h"

#include <tinyxml.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quorvane
{

namespace
{
// Converts to UTF-8 bytes, the form the POSIX calls below take.
std::string Bytes(const CAtlString& text)
{
    return std::string(CAtlStringToUTF8(text).GetString());
}

// Splits at both "/" and "\" and keeps empty parts so callers can reject them: "a//b/" gives "a",
// "", "b", "", and an empty name gives one empty part.
std::vector<CAtlString> SplitParts(const CAtlString& name)
{
    std::vector<CAtlString> parts;
    CAtlString part;
    const wchar_t* text = name.GetString();
    for (int i = 0; i < name.GetLength(); ++i)
    {
        if (text[i] == L'/' || text[i] == L'\\')
        {
            parts.push_back(part);
            part.Empty();
        }
        else
        {
            part += text[i];
        }
    }
    parts.push_back(part);
    return parts;
}

// A regular file, never through a link (the copy promises to copy no link),
// at most kMaxConfigurationFileBytes; false when it holds more. It is read
// as it was when opened, or not at all: a file changed since, or while it
// is read, fails (ReadCheckedFile). The opener's reason for a refusal goes
// to why.
bool ReadRegularFile(const std::string& path, std::string& data, std::string* why)
{
    // OutsideLinks::Never makes the open refuse a link; the size cap is checked against the status
    // of the file as opened, the same status ReadCheckedFile compares against.
    const COutsideFile file = COutsideFile::Open(path, nullptr, why, OutsideLinks::Never);
    if (!file.IsOpen() || file.Status().st_size > kMaxConfigurationFileBytes)
        return false;
    return ReadCheckedFile(file.Fd(), CCheckedFile(file.Status()), data);
}
} // namespace

bool IsSafeRelativeName(const CAtlString& name)
{
    if (name.IsEmpty())
        return false;
    // Any empty, "." or ".." part fails, so a leading, doubled or trailing separator makes a name
    // unsafe: "/etc" splits into "" and "etc".
    for (const CAtlString& part : SplitParts(name))
    {
        if (part.IsEmpty() || part == CAtlString(L".") || part == CAtlString(L".."))
            return false;
    }
    return true;
}

bool ResolvesInsideWithoutLinks(const CVeltraDirectoryPath& base, const CAtlString& name)
{
    std::string path = Bytes(base.GetString());
    for (const CAtlString& part : SplitParts(name))
    {
        path += "/" + Bytes(part);
        struct stat st;
        // The first part that does not exist (ENOENT) or lies below a non-folder (ENOTDIR) ends
        // the walk with true, since nothing further can be a link yet; any other lstat error gives
        // false.
        if (lstat(path.c_str(), &st) != 0)
            return errno == ENOENT || errno == ENOTDIR;
        if (S_ISLNK(st.st_mode))
            return false;
    }
    return true;
}

bool CopyFileWithoutLinks(const CVeltraFilePath& source, const CVeltraFilePath& target, CAtlString* why)
{
    std::string data;
    std::string refusal;
    // A size refusal leaves refusal empty, so why is set only when the opener gave a reason.
    if (!ReadRegularFile(Bytes(source.GetString()), data, &refusal))
    {
        if (why && !refusal.empty())
            *why = UTF8ToCAtlString(refusal.c_str());
        return false;
    }
    // A stored copy that already holds these bytes is not written again.
    return ReplaceFileOutsideGalleryUnlessSame(target, data.data(), data.size());
}

bool CopyTreeWithoutLinks(const CVeltraDirectoryPath& source, const CVeltraDirectoryPath& target)
{
    const std::string from = Bytes(source.GetString());
    struct stat st;
    // lstat rather than stat, so a source folder that is itself a link is refused.
    if (lstat(from.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if (!target.Create())
        return false;
    bool opened = false;
    const std::vector<std::string> names = ListFolder(from, &opened);
    if (!opened)
        return false;
    // Failures are collected, not returned early: every other entry is still copied, and the call
    // reports false once at the end.
    bool ok = true;
    for (const std::string& name : names)
    {
        const CAtlString wide = UTF8ToCAtlString(name.c_str());
        struct stat entry;
        if (lstat((from + "/" + name).c_str(), &entry) != 0)
        {
            ok = false;
            continue;
        }
        if (S_ISREG(entry.st_mode))
        {
            ok = CopyFileWithoutLinks(CVeltraFilePath(source, wide), CVeltraFilePath(target, wide)) && ok;
        }
        else if (S_ISDIR(entry.st_mode))
        {
            CVeltraDirectoryPath from2 = source;
            from2.Append(wide);
            CVeltraDirectoryPath to2 = target;
            to2.Append(wide);
            ok = CopyTreeWithoutLinks(from2, to2) && ok;
        }
        else
        {
            ok = false; // links and special files are never copied
        }
    }
    return ok;
}

bool DeleteInsideWithoutLinks(const CVeltraDirectoryPath& folder, const CAtlString& path, bool isFolder)
{
    if (folder.IsEmpty())
        return false;
    const CAtlString prefix = folder.GetString() + L"/";
    // The test is on the text: with folder "/s" and path "/s/a/b" the relative name is "a/b",
    // while "/s" itself or "/sx/a" is refused.
    if (path.GetLength() <= prefix.GetLength() || path.Left(prefix.GetLength()) != prefix)
        return false;
    const CAtlString relative = path.Mid(prefix.GetLength());
    if (!IsSafeRelativeName(relative))
        return false;
    // Every part but the last must be a real folder.
    const std::vector<CAtlString> parts = SplitParts(relative);
    std::string current = Bytes(folder.GetString());
    struct stat st;
    // The folder itself and each middle part are checked with lstat, so a link anywhere before the
    // last part ends the call with false.
    if (lstat(current.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    for (size_t i = 0; i + 1 < parts.size(); ++i)
    {
        current += "/" + Bytes(parts[i]);
        if (lstat(current.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return false;
    }
    current += "/" + Bytes(parts.back());
    if (lstat(current.c_str(), &st) != 0)
        return errno == ENOENT;
    // A folder is removed only when the caller asked for one; a folder found where a file was
    // expected is left in place and refused.
    if (isFolder && S_ISDIR(st.st_mode))
        return CVeltraDirectoryPath(path).DeleteTree();
    if (S_ISDIR(st.st_mode))
        return false;
    return unlink(current.c_str()) == 0; // a link goes itself, its target stays
}

CVeltraDirectoryPath MakePrivateTempFolder(const char* prefix)
{
    const std::string base = SystemUserTempFolder();
    if (base.empty())
        return CVeltraDirectoryPath();
    std::string pattern = base + "/" + prefix + "XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated copy of the
    // pattern.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        return CVeltraDirectoryPath();
    return CVeltraDirectoryPath(UTF8ToCAtlString(buffer.data()));
}

bool SaveXmlDocumentAtomically(const TiXmlDocument& document, const CVeltraFilePath& path)
{
    TiXmlPrinter printer;
    // The document is printed into memory so that the atomic writer can replace the file in one
    // step.
    document.Accept(&printer);
    return ReplaceFileOutsideGallery(path, printer.CStr(), printer.Size());
}

} // namespace quorvane
