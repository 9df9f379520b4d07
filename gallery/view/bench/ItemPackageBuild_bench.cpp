// Building a gallery item package whose Flash object carries 50 MB of media
// (ten 5 MB files of incompressible bytes, as packed media are) against the
// same work done by the usual tools: cp -r of the media folder, then
// zip -6 -r of the copy. Median of the runs; sizes from the command line:
//   gallery_view_item_package_bench [megabytes] [runs]
#include "gallery/view/ItemPackageBuilder.h"

#include "pages/AnnotationFactory.h"
#include "pages/rich/RichPageObjects.h"
#include "platform/xml/XmlHelpers.h"

#include <QGuiApplication>
#include <QString>

#include <tinyxml.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace
{

// Owner used only to load the Flash element: ResolveFilePath joins the folder and the token
// exactly as given, so the href 'movie/movie.swf' resolves to <root>/media/movie/movie.swf, and
// every other hook refuses with E_NOTIMPL or null.
class BenchOwner : public IAnnotationOwner
{
public:
    explicit BenchOwner(std::string folder) : m_folder(std::move(folder)) {}
    CVeltraFilePath ResolveFilePath(const CAtlString& token) override
    {
        return CVeltraFilePath(CAtlString((m_folder + "/" + QString(token).toStdString()).c_str()));
    }
    HRESULT AddImageFile(const CVeltraFilePath&, CAtlString*, CAtlString*) override { return E_NOTIMPL; }
    VDImage* GetImage(const CAtlString&) override { return nullptr; }
    VDImage* GetDirectImage(const CAtlString&) override { return nullptr; }
    HRESULT PrepareVideo(const CAtlString&, CVeltraFilePath*, CAtlString*, const CAtlString&) override
    {
        return E_NOTIMPL;
    }
    HRESULT CreateAnnotationsFromFiles(const CAtlArray<CVeltraFilePath>&, CAnnotationArray*) override
    {
        return E_NOTIMPL;
    }

private:
    std::string m_folder;
};

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Takes the vector by value, so sorting leaves the caller's times in run order; with an even count
// it returns the upper middle, e.g. four runs give v[2]; callers never pass an empty vector
// because runs is at least 1.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform lets the QGuiApplication start without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, which the max turns into 1; with no argument the
    // defaults are 50 MB and 5 runs.
    const int megabytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    RegisterRichPageObjects();

    // The process id in the folder name keeps two benchmark runs at once from sharing or deleting
    // each other's files.
    const fs::path root = fs::temp_directory_path() / ("item_package_bench_" + std::to_string(getpid()));
    const fs::path media = root / "media" / "movie";
    fs::create_directories(media / "assets");
    // A fixed seed writes the same bytes on every run; uniformly random 64-bit words leave zip
    // nothing to compress.
    std::mt19937_64 random(42);
    const int files = 10;
    // With the default 50 MB each file gets 52428800 / 10 = 5242880 bytes; the block holds perFile
    // / 8 whole words, so a remainder is dropped, e.g. 1 MB gives 104857 bytes per file but 13107
    // words, or 104856 bytes written.
    const size_t perFile = size_t(megabytes) * 1024 * 1024 / files;
    for (int i = 0; i < files; ++i)
    {
        std::vector<uint64_t> block(perFile / 8);
        for (uint64_t& word : block)
            word = random();
        // Only the first file is the one the element's href names; the other nine sit under assets
        // beside it.
        const fs::path file =
            i == 0 ? media / "movie.swf" : media / "assets" / ("part" + std::to_string(i) + ".bin");
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(block.data()), block.size() * 8);
    }

    // Rooted at media so the href's 'movie/' part lands inside the generated folder.
    BenchOwner owner((root / "media").string());
    TiXmlDocument document;
    ParseXmlText(document, "<flash x='0' y='0' width='320' height='240' xlink:href='movie/movie.swf'/>");
    CComPtr<IAnnotation4Base> flash;
    // The object is made once, before timing, so every run packages the same object and only the
    // build is measured.
    if (FAILED(LoadAnnotationFromElement(document.RootElement(), &owner, &flash)) || !flash)
    {
        std::fprintf(stderr, "cannot make the Flash object\n");
        return 1;
    }

    std::vector<double> ours, peer;
    for (int run = 0; run < runs; ++run)
    {
        const fs::path package = root / "item.vgi";
        // Removing the previous run's package makes every build write a new file.
        fs::remove(package);
        Clock::time_point start = Clock::now();
        const HRESULT hr = BuildGalleryItemPackage(flash, CVeltraFilePath(CAtlString(package.c_str())));
        ours.push_back(Seconds(start));
        // The time is recorded before the result is checked, but a failure ends the program
        // without printing.
        if (FAILED(hr))
        {
            std::fprintf(stderr, "build failed: 0x%08x\n", static_cast<unsigned>(hr));
            return 1;
        }

        const fs::path copy = root / "copy";
        // Both the copy and the archive are removed first so cp makes a new folder instead of
        // nesting into an old one, and zip writes a new archive instead of updating one.
        fs::remove_all(copy);
        fs::remove(root / "peer.zip");
        // zip runs from inside the copy with '.', so archive entries are relative to the movie
        // folder; the && chain makes system report failure if cp, cd or zip fails.
        const std::string command = "cp -r '" + media.string() + "' '" + copy.string() + "' && cd '" +
                                    copy.string() + "' && zip -q -6 -r '" + (root / "peer.zip").string() +
                                    "' .";
        start = Clock::now();
        const int status = std::system(command.c_str());
        peer.push_back(Seconds(start));
        if (status != 0)
        {
            std::fprintf(stderr, "peer failed\n");
            return 1;
        }
    }
    const double a = Median(ours), b = Median(peer);
    std::printf("media %d MB, %d runs (median)\n", megabytes, runs);
    // Both sizes are those of the files left by the last run.
    std::printf("BuildGalleryItemPackage      %.3f s  (%lld bytes)\n", a,
                static_cast<long long>(fs::file_size(root / "item.vgi")));
    std::printf("cp -r + zip -6 -r            %.3f s  (%lld bytes)\n", b,
                static_cast<long long>(fs::file_size(root / "peer.zip")));
    // A ratio above 1 means the builder was slower than cp and zip; the target is only printed and
    // does not change the exit status.
    std::printf("ratio                        %.2f (target <= 1.20)\n", a / b);
    // Reached only when every run succeeded; the early returns above leave root in place.
    fs::remove_all(root);
    return 0;
}
