// The update tool's readers of fetched or installed files must take any
// bytes: the catalogue ("products.xml"), the installer's record of
// installed categories ("updateinfo.xml") and the published category list
// ("gallery_categories.xml"). One source, one target per reader
// (UPDATE_FUZZ_READER 1, 2, 3).
#include "gallery/model/startup/GalleryRegistryEntries.h"
#include "testing/FuzzMaxLen.h"
#include "update/core/GalleryVersion.h"
#include "update/core/Products.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <tinyxml.h>
#include <unistd.h>

namespace
{

// A private folder for the files the readers read; settings go there too.
const std::string& Folder()
{
    // The lambda runs once per process. mkdtemp replaces the XXXXXX with a unique name and creates
    // the folder; if it fails, the unreplaced pattern text is used as the path.
    static const std::string folder = []()
    {
        const char* temp = getenv("TMPDIR");
        std::string pattern = std::string(temp && *temp ? temp : "/tmp") + "/update-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern.data());
        const std::string path = made ? made : pattern;
        // atexit takes a plain function pointer, so the lambda cannot capture. The path is kept in
        // a static that the lambda can reach, and the whole folder is removed when the process
        // exits.
        static std::string removed;
        removed = path;
        std::atexit([]() { std::filesystem::remove_all(removed); });
        // HOME, the XDG config folders and TMPDIR are pointed into the private folder before any
        // reader runs, so settings and temp files written by the code under test land there.
        setenv("HOME", path.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (path + "/config").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (path + "/etc").c_str(), 1);
        setenv("TMPDIR", path.c_str(), 1);
        return path;
    }();
    return folder;
}

// If fopen fails, nothing is written and the reader sees whatever file, if any, was already at
// that path.
void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    if (FILE* f = fopen(path.c_str(), "wb"))
    {
        fwrite(data, 1, size, f);
        fclose(f);
    }
}

// Serves one file for every URL.
class OneFileDownloader : public IDownloader
{
public:
    // The URL and flags are ignored. Each call rewrites fetched.xml with the current m_data and
    // m_size, so these must be set before the first download.
    CVeltraFilePath Download(const CAtlString&, bool, int) override
    {
        const std::string path = Folder() + "/fetched.xml";
        WriteFile(path, m_data, m_size);
        return CVeltraFilePath(CAtlString(path.c_str()));
    }
    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
};

// Creates content/Uninstall, then writes the manifest and app paths under a key ending in the same
// "g" that the catalogue element gives as its GUID. The gallery then reads that element.
std::shared_ptr<update::GalleryVersion> RegisteredGallery()
{
    const std::string folder = Folder();
    mkdir((folder + "/content").c_str(), 0700);
    mkdir((folder + "/content/Uninstall").c_str(), 0700);
    const CAtlString key = CGalleryExtensionInfo::PreferencesPath + L"\\DediVozadir\\g";
    const RegistryStore store = update::GalleryVersion::GalleryStore();
    RegistryWriteString(store, RegistryRootMachine, key, L"ImsManifestXml",
                        CAtlString((folder + "/content/imsmanifest.xml").c_str()), L"Gallery");
    RegistryWriteString(store, RegistryRootMachine, key, L"AppPath", L"/bin/true", L"Gallery");
    auto gallery = std::make_shared<update::GalleryVersion>();
    TiXmlElement element("Gallery");
    element.SetAttribute("Name", "n");
    element.SetAttribute("GUID", "g");
    element.SetAttribute("DefaultUrl", "https://x");
    gallery->ReadCatalogueEntry(&element);
    return gallery;
}

} // namespace

// Passes 256 * 1024 (262144 bytes) as the default input length limit.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    return VxFuzzDefaultMaxLen(argc, argv, 256 * 1024);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Called first so the environment is redirected before any reader is built or run.
    const std::string folder = Folder();
#if UPDATE_FUZZ_READER == 1
    const std::string path = folder + "/products.xml";
    WriteFile(path, data, size);
    update::Products products;
    products.Load(CAtlString(path.c_str()), CAtlString(folder.c_str()));
    for (const auto& product : products.m_products)
        product->GetName();
#elif UPDATE_FUZZ_READER == 2
    // Static, so the registry values and gallery are set up once per process. Each input only
    // overwrites updateinfo.xml and has it read again.
    static const auto gallery = RegisteredGallery();
    WriteFile(folder + "/content/Uninstall/updateinfo.xml", data, size);
    if (gallery->ReadInstalledVersions())
    {
        // Queried only when the record was read, so index 0 is asked of a successfully loaded
        // state.
        gallery->IsUpdateAvailable(0);
        gallery->GetInstalledVersion(0);
    }
#else
    // Built once with a fixed record of two installed categories, "a" at 1.0 and "b" at 9. This
    // gives the fetched category list installed versions to compare against.
    static const auto gallery = []()
    {
        auto made = RegisteredGallery();
        const char record[] = "<r><category id=\"a\" version=\"1.0\"/><category id=\"b\" version=\"9\"/></r>";
        WriteFile(Folder() + "/content/Uninstall/updateinfo.xml", reinterpret_cast<const uint8_t*>(record),
                  sizeof(record) - 1);
        made->ReadInstalledVersions();
        return made;
    }();
    // A fresh downloader holding this input's bytes replaces the previous one before the fetch.
    // The static gallery therefore always serves the current input.
    auto downloader = std::make_shared<OneFileDownloader>();
    downloader->m_data = data;
    downloader->m_size = size;
    gallery->m_downloader = downloader;
    gallery->FetchLatestVersions();
    gallery->IsUpdateAvailable(0);
    gallery->GetLatestVersion(0);
#endif
    return 0;
}
