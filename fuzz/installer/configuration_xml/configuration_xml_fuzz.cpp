// configuration.xml from a CD or a download: any document loads or fails
// cleanly, and every name it lists stays inside its folder.
#include "fuzz/installer/FuzzFolder.h"
#include "installer/core/Configuration.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
// Written as metadata.xml beside every input, so that only configuration.xml changes from run to
// run and the folder always holds both files.
const char kMetadata[] = "<lom:lom><lom:general><lom:identifier><lom:entry>http://g</lom:entry>"
                         "</lom:identifier></lom:general></lom:lom>";

// True only when path starts with folder plus "/", has at least one character after it, and that
// rest passes IsSafeRelativeName; for folder "/a", "/a/b" passes the prefix test, while "/a/"
// (nothing after) and "/ab" (no slash) fail.
bool Below(const CAtlString& path, const CAtlString& folder)
{
    const CAtlString prefix = folder + L"/";
    return path.GetLength() > prefix.GetLength() && path.Left(prefix.GetLength()) == prefix &&
           quorvane::IsSafeRelativeName(path.Mid(prefix.GetLength()));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string folder = FuzzFolder();
    WriteFuzzFile(folder + "/configuration.xml", data, size);
    WriteFuzzFile(folder + "/metadata.xml", reinterpret_cast<const uint8_t*>(kMetadata),
                  sizeof kMetadata - 1);
    quorvane::CConfiguration configuration;
    // The file and folder lists are checked whether Load succeeded or not; the stored and gallery
    // folders only after a successful load.
    const bool loaded = configuration.Load(CVeltraDirectoryPath(CAtlString(folder.c_str())));
    const CAtlString source = configuration.SourceFolder.GetString();
    for (const CVeltraFilePath& file : configuration.Files->FilePaths)
        if (!Below(file.GetString(), source))
            std::abort();
    for (const CVeltraDirectoryPath& dir : configuration.Files->FolderPaths)
        if (!Below(dir.GetString(), source))
            std::abort();
    if (loaded)
    {
        if (!Below(configuration.StoredFolder.GetString(), quorvane::ConfigurationsFolder().GetString()))
            std::abort();
        const CVeltraDirectoryPath gallery = configuration.GetDefaultGalleryFolder();
        // An empty default gallery folder is allowed; only a non-empty one must lie below the
        // galleries root.
        if (!gallery.IsEmpty() && !Below(gallery.GetString(), quorvane::GalleriesRootFolder().GetString()))
            std::abort();
    }
    return 0;
}
