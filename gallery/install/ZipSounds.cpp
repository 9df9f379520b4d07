/*
 * Extracts one sound from a gallery item package. It walks the archive's entries in order and
 * skips any not below a "sounds" folder or refused by the ZIP layer's checks. The remaining
 * entries are extracted into the target's folder under its file name until the target file exists.
 * Any std::exception from the ZIP layer gives false.
 */
#include "gallery/install/ZipSounds.h"

#include "platform/archive/ZipArchive.h"
#include "platform/archive/ZipHelpers.h"
#include "platform/core/AtlString.h"

#include <cstdint>
#include <exception>
#include <string>

namespace
{

std::string Utf8(const CAtlString& text)
{
    const CAtlStringA bytes = CAtlStringToUTF8(text);
    return std::string(static_cast<const char*>(bytes), static_cast<size_t>(bytes.GetLength()));
}

} // namespace

bool ExtractZipSounds(const CVeltraFilePath& archive, const CVeltraFilePath& target)
{
    const std::string folder = Utf8(target.GetDirectory().GetString());
    const std::string fileName = Utf8(target.GetFileName());
    try
    {
        // The name settings of the ZIP layer stay as they are.
        CZipArchive zip;
        zip.Open(Utf8(archive.GetString()), CZipArchive::zipOpenReadOnly);
        // The bound is computed once for the package and compared with each entry's declared size.
        const uint64_t bound = static_cast<uint64_t>(ZipUnpackBound(archive));
        bool found = false;
        for (unsigned index = 0; index < zip.GetCount() && !found; ++index)
        {
            const std::string name = zip.GetEntryName(index);
            const bool isSound =
                name.size() > 7 && name.compare(0, 6, "sounds") == 0 && (name[6] == '/' || name[6] == '\\');
            // A sound that declares more than the package may unpack to is
            // passed over like a refused one.
            if (!isSound || !CZipArchive::IsSafeEntryName(name) || zip.IsSymlinkEntry(index) ||
                zip.GetDeclaredSize(index) > bound)
                continue;
            zip.ExtractFile(index, folder, false, fileName);
            // Success is judged by the file on disk, so an entry that produced no target file lets
            // the loop try the next one.
            found = target.Exists();
        }
        zip.Close();
        return found;
    }
    catch (const std::exception&)
    {
        return false;
    }
}
