#include "platform/archive/ZipHelpers.h"

#include "platform/archive/ZipArchive.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Why the last helper on this thread failed.
thread_local std::string t_lastError;

void SetZipError(const std::string& text)
{
    if (t_lastError.empty())
        t_lastError = text;
}

std::string Utf8(const CAtlString& text)
{
    const CAtlStringA bytes = CAtlStringToUTF8(text);
    return std::string(static_cast<const char*>(bytes), static_cast<size_t>(bytes.GetLength()));
}

// The bytes of a path as the OS has them (names that are not UTF-8 keep
// their bytes).
std::string Utf8(const CVeltraFilePath& path)
{
    const CAtlStringA bytes = path.GetStringA();
    return std::string(static_cast<const char*>(bytes), static_cast<size_t>(bytes.GetLength()));
}

std::string Utf8(const CVeltraDirectoryPath& path)
{
    const CAtlStringA bytes = path.GetStringA();
    return std::string(static_cast<const char*>(bytes), static_cast<size_t>(bytes.GetLength()));
}

// Runs one job on an archive opened in the given mode (names kept as stored
// unless told otherwise) and closes it normally afterwards. A failure raised
// anywhere gives false; the archive is then discarded.
template <class Job>
bool WithArchive(const CVeltraFilePath& path, CZipArchive::OpenMode mode, Job&& job,
                 bool namesAsStored = true)
{
    t_lastError.clear();
    try
    {
        CZipArchive zip;
        if (namesAsStored)
            zip.EnableOemConversion(false);
        zip.Open(Utf8(path), mode);
        const bool result = job(zip);
        zip.Close();
        if (!result)
            SetZipError("the operation on " + Utf8(path) + " failed");
        return result;
    }
    catch (const std::bad_alloc&)
    {
        SetZipError("out of memory");
        return false;
    }
    catch (const std::exception& e)
    {
        SetZipError(e.what());
        return false;
    }
}

// Index of the first entry whose whole name equals the given one ignoring
// case, or -1. The count is read anew before each entry.
long FindEntry(const CZipArchive& archive, const CAtlString& entryName)
{
    for (unsigned index = 0; index < archive.GetCount(); ++index)
    {
        if (CAtlString(archive.GetEntryName(index).c_str()).CompareNoCase(entryName) == 0)
            return static_cast<long>(index);
    }
    SetZipError("no entry named \"" + Utf8(entryName) + "\" in the archive");
    return -1;
}

// AddNewFile with the reason of a refused add.
bool AddOrExplain(CZipArchive& archive, const CZipAddNewFileInfo& info)
{
    if (archive.AddNewFile(info))
        return true;
    SetZipError("\"" + info.m_sourcePath + "\" could not be added to the archive");
    return false;
}

bool IsLink(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The canonical form of a path, or empty when it cannot be resolved.
std::string Canonical(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return std::string();
    std::string result(resolved);
    free(resolved);
    return result;
}

// A file of the tree, or a link to a file that lies inside the tree.
bool StaysInTree(const std::string& file, const std::string& treeRoot)
{
    if (!IsLink(file))
        return true;
    const std::string target = Canonical(file);
    return !treeRoot.empty() && !target.empty() &&
           target.compare(0, treeRoot.size() + 1, treeRoot + '/') == 0;
}

bool AddFolderTree(CZipArchive& archive, const CVeltraDirectoryPath& folder, const std::string& treeRoot)
{
    if (!AddOrExplain(archive, CZipAddNewFileInfo(Utf8(folder))))
        return false;

    CAtlArray<CVeltraFilePath> files;
    folder.FindFiles(L"*", files);
    for (size_t i = 0; i < files.GetCount(); ++i)
    {
        const std::string file = Utf8(files[i]);
        if (!StaysInTree(file, treeRoot))
            continue;
        // The file is opened as it was checked: a file listed as a file is
        // refused if it has become a link since, and whatever is opened must
        // lie inside the tree; the archive is written from that same file.
        CZipAddNewFileInfo info(file);
        info.m_noLinks = !IsLink(file);
        info.m_within = treeRoot;
        if (!AddOrExplain(archive, info))
            return false;
    }

    CAtlArray<CVeltraDirectoryPath> folders;
    folder.FindDirectories(L"*", folders, false);
    for (size_t i = 0; i < folders.GetCount(); ++i)
    {
        if (IsLink(Utf8(folders[i])))
            continue;
        if (!AddFolderTree(archive, folders[i], treeRoot))
            return false;
    }
    return true;
}

} // namespace

long long ZipUnpackBound(const CVeltraFilePath& archive)
{
    struct stat st;
    const long long packed = ::stat(Utf8(archive).c_str(), &st) == 0 && S_ISREG(st.st_mode)
                                 ? static_cast<long long>(st.st_size)
                                 : 0;
    // Below 2^56 bytes the product stays in range.
    return std::max(std::min(packed, 1LL << 56) * kZipUnpackFactor, kZipUnpackFloorBytes);
}

bool AddFileToZip(const CVeltraFilePath& archive, const CAtlString& entryName, const CVeltraFilePath& file)
{
    return WithArchive(archive, CZipArchive::zipOpen,
                       [&](CZipArchive& zip)
                       {
                           CZipAddNewFileInfo info(Utf8(file));
                           info.m_nameInZip = Utf8(entryName);
                           info.m_replaceIndex = CZipArchive::replaceSameName;
                           return AddOrExplain(zip, info);
                       });
}

bool ZipFile(const CVeltraFilePath& file, const CVeltraFilePath& archive)
{
    return WithArchive(archive, CZipArchive::zipCreate,
                       [&](CZipArchive& zip)
                       {
                           zip.SetRootPath(Utf8(file.GetDirectory()));
                           return AddOrExplain(zip, CZipAddNewFileInfo(Utf8(file)));
                       });
}

bool AddFolderToZip(CZipArchive& archive, const CVeltraDirectoryPath& folder)
{
    try
    {
        return AddFolderTree(archive, folder, Canonical(Utf8(folder)));
    }
    catch (const std::exception& e)
    {
        SetZipError(e.what());
        return false;
    }
}

bool ZipFolder(const CVeltraDirectoryPath& folder, const CVeltraFilePath& archive)
{
    // The archive is written under a free temp name beside the target and
    // renamed over it only when complete: a failure leaves no partial
    // archive and whatever was at the target before.
    const std::string target = Utf8(archive);
    const size_t slash = target.rfind('/');
    std::string temp = target.substr(0, slash == std::string::npos ? 0 : slash + 1) + ".zip-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
    {
        t_lastError = "cannot write beside " + target;
        return false;
    }
    // Only the free name is kept: the archive layer creates the file itself
    // (with the usual mode) and replaces it by rename.
    ::close(fd);
    ::unlink(temp.c_str());
    const CVeltraFilePath tempPath(FileNameBytesToCAtlString(temp.c_str()));
    bool ok = WithArchive(tempPath, CZipArchive::zipCreate,
                          [&](CZipArchive& zip)
                          {
                              zip.SetRootPath(Utf8(folder));
                              return AddFolderToZip(zip, folder);
                          });
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0)
    {
        SetZipError("cannot write " + target);
        ok = false;
    }
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

bool ExtractZipEntryToMemory(const CVeltraFilePath& archive, const CAtlString& entryName, BYTE** data,
                             DWORD* size)
{
    if (!data || !size)
    {
        t_lastError = "no output given";
        return false;
    }
    *data = nullptr;
    *size = 0;
    CZipMemFile memFile;
    const bool found =
        WithArchive(archive, CZipArchive::zipOpenReadOnly,
                    [&](CZipArchive& zip)
                    {
                        const long index = FindEntry(zip, entryName);
                        if (index < 0)
                            return false;
                        // Whether the data ended early is not consulted: what was read is
                        // handed over. Damaged data and oversized entries raise.
                        zip.ExtractFile(static_cast<unsigned>(index), memFile, true, kZipMemoryEntryLimit);
                        return true;
                    });
    if (!found)
        return false;
    *size = static_cast<DWORD>(memFile.GetLength());
    *data = memFile.Detach();
    return true;
}

bool ExtractZipEntryToFile(const CVeltraFilePath& archive, const CAtlString& entryName,
                           const CVeltraFilePath& target)
{
    return WithArchive(archive, CZipArchive::zipOpenReadOnly,
                       [&](CZipArchive& zip)
                       {
                           const long index = FindEntry(zip, entryName);
                           if (index < 0)
                               return false;
                           const long long bound = ZipUnpackBound(archive);
                           if (zip.GetDeclaredSize(static_cast<unsigned>(index)) >
                               static_cast<uint64_t>(bound))
                           {
                               SetZipError("the entry declares more than the " + std::to_string(bound) +
                                           " bytes the archive may unpack to");
                               return false;
                           }
                           zip.ExtractFile(static_cast<unsigned>(index), Utf8(target.GetDirectory()), false,
                                           Utf8(target.GetFileName()));
                           if (target.Exists())
                               return true;
                           SetZipError(Utf8(target.GetString()) + " was not written");
                           return false;
                       });
}

bool ExtractZipEntryToBuffer(const CVeltraFilePath& archive, const CAtlString& entryName, void* buffer,
                             unsigned count)
{
    if (!buffer)
    {
        t_lastError = "no output given";
        return false;
    }
    return WithArchive(archive, CZipArchive::zipOpenReadOnly,
                       [&](CZipArchive& zip)
                       {
                           const long index = FindEntry(zip, entryName);
                           if (index < 0)
                               return false;
                           CZipMemFile memFile;
                           const bool complete = zip.ExtractFile(static_cast<unsigned>(index), memFile, true,
                                                                 kZipMemoryEntryLimit);
                           if (complete && memFile.Read(buffer, count) > 0)
                               return true;
                           SetZipError(complete ? "the entry is empty" : "the entry's data end early");
                           return false;
                       });
}

bool ExtractZipToFolder(const CVeltraFilePath& archive, const CVeltraDirectoryPath& folder,
                        long long maxBytes, bool* pastBound)
{
    const std::string target = Utf8(folder);
    if (maxBytes < 0)
    {
        t_lastError = "no bound was given for unpacking " + Utf8(archive);
        if (pastBound)
            *pastBound = true;
        return false;
    }
    bool stopped = false;
    const bool done = WithArchive(
        archive, CZipArchive::zipOpenReadOnly,
        [&](CZipArchive& zip)
        {
            // What the directory declares, before anything is written.
            uint64_t declared = 0;
            for (unsigned index = 0; index < zip.GetCount(); ++index)
            {
                const uint64_t size = zip.GetDeclaredSize(index);
                declared = size > UINT64_MAX - declared ? UINT64_MAX : declared + size;
            }
            if (declared > static_cast<uint64_t>(maxBytes))
            {
                stopped = true;
                SetZipError("its entries declare " + std::to_string(declared) + " bytes, more than the " +
                            std::to_string(maxBytes) + " it may unpack to");
                return false;
            }
            for (unsigned index = 0; index < zip.GetCount(); ++index)
            {
                try
                {
                    zip.ExtractFile(index, target, true);
                }
                catch (const CZipException& e)
                {
                    // A failed or refused entry leaves nothing behind (the layer
                    // writes through a temporary file); go on with the next one,
                    // unless it broke the bound: the directory lied. That is the
                    // reason then, whatever failed before.
                    if (e.GetCause() == CZipException::pastDeclaredSize)
                    {
                        stopped = true;
                        t_lastError = e.what();
                        return false;
                    }
                    SetZipError(e.what());
                }
            }
            return true;
        });
    if (pastBound)
        *pastBound = stopped;
    return done;
}

std::string GetLastZipErrorText()
{
    return t_lastError;
}
