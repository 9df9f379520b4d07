// The gallery view's costs side by side with plain peers doing the same work:
// - a thumbnail hit against a hash-map LRU (unordered_map + list) holding the
//   same 216 entries;
// - a thumbnail miss against extracting "preview.png" from the same package,
//   decoding and scaling it to the cell directly;
// - the browse layout of 10,000 items against measuring the same titles with
//   QFontMetricsF alone;
// - painting one screen of 100 visible items (no peer: the target is one
//   frame, 16 ms).
#include "drawing/VDFont.h"
#include "drawing/VDGraphicsContext.h"
#include "drawing/VDImage.h"
#include "gallery/view/GalleryBrowseDisplay.h"
#include "gallery/view/GalleryDisplayResources.h"
#include "gallery/view/tests/GalleryTreeHelpers.h"
#include "platform/archive/ZipArchive.h"
#include "testing/BenchmarkPairs.h"

#include <QBuffer>
#include <QDir>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <list>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{

// The cache limit, so every item of the hit benchmark fits and none is evicted.
constexpr size_t kCached = CGalleryDisplayResources::kThumbnailCacheLimit;

// A folder with one item package whose preview is a 300 x 225 PNG.
struct Package
{
    QTemporaryDir dir;
    std::string path;
    Package()
    {
        // A solid-colour picture wider than it is tall, so the thumbnail needs both scaling and
        // centring.
        QImage preview(300, 225, QImage::Format_ARGB32);
        preview.fill(qRgb(120, 160, 200));
        const QString png = dir.filePath("preview.png");
        preview.save(png, "PNG");
        // The PNG is zipped into item.galleryitem as preview.png; the temporary folder and
        // everything in it go away with the Package.
        path = dir.filePath("item.galleryitem").toStdString();
        CZipArchive zip;
        zip.Open(path, CZipArchive::zipCreate);
        CZipAddNewFileInfo info(png.toStdString());
        info.m_nameInZip = "preview.png";
        zip.AddNewFile(info);
        zip.Close();
    }
};

struct Items
{
    galtest::GalleryTree tree;
    CGalleryActivity* category;
    std::vector<CGalleryNode*> nodes;
    explicit Items(const Package& package, size_t count)
    {
        // The manifest is placed in the package's folder, where item.galleryitem, the file each
        // item names, lies.
        tree.manifest()->SetManifestPath(
            QString::fromStdString(package.dir.filePath("manifest.xml").toStdString())
                .toStdWString()
                .c_str());
        category = tree.AddCategory(nullptr, L"All");
        for (size_t i = 0; i < count; ++i)
            nodes.push_back(reinterpret_cast<CGalleryNode*>(
                tree.AddItem(category, {{L"en", (L"Picture number " + std::to_wstring(i)).c_str()}}, {},
                             nullptr, L"item.galleryitem")));
    }
};

void BM_ThumbnailHit(benchmark::State& state)
{
    Package package;
    Items items(package, kCached);
    CGalleryDisplayResources resources;
    // Content-creator mode is forced off, so lookups never read file times.
    resources.m_contentCreatorFlag = [] { return false; };
    // Filling the cache first makes every timed call a hit.
    for (CGalleryNode* n : items.nodes)
        resources.GetThumbnail(n);
    size_t i = 0;
    for (auto _ : state)
    {
        // Jumps between indexes instead of walking the list front to back, so each hit moves an
        // entry from somewhere inside the list; the modulo keeps the index in range.
        i = (i * 7 + 13) % kCached;
        benchmark::DoNotOptimize(resources.GetThumbnail(items.nodes[i]));
    }
}

void BM_HashMapLru(benchmark::State& state)
{
    Package package;
    Items items(package, kCached);
    using Entry = std::pair<std::wstring, std::unique_ptr<QImage>>;
    std::list<Entry> order;
    std::unordered_map<std::wstring, std::list<Entry>::iterator> index;
    for (CGalleryNode* n : items.nodes)
    {
        order.emplace_back(CGalleryNode::GetIdentifier(n),
                           std::make_unique<QImage>(68, 68, QImage::Format_ARGB32));
        index[order.back().first] = std::prev(order.end());
    }
    size_t i = 0;
    for (auto _ : state)
    {
        i = (i * 7 + 13) % kCached;
        // Building a std::wstring from the identifier is timed too, just as the cache hashes the
        // identifier on each call.
        const auto found = index.find(CGalleryNode::GetIdentifier(items.nodes[i]));
        // splice moves the hit to the most recent end without copying it, as MoveToEnd does.
        order.splice(order.end(), order, found->second);
        benchmark::DoNotOptimize(found->second->second.get());
    }
}

void BM_ThumbnailMiss(benchmark::State& state)
{
    Package package;
    Items items(package, 1);
    CGalleryDisplayResources resources;
    resources.m_contentCreatorFlag = [] { return false; };
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(resources.GetThumbnail(items.nodes[0]));
        // Removing the entry right after makes the next call miss again. Each iteration therefore
        // reads, scales and draws the preview and inserts and drops one entry.
        resources.RemoveThumbnail(items.nodes[0]);
    }
}

void BM_DirectPreview(benchmark::State& state)
{
    Package package;
    QTemporaryDir scratch;
    for (auto _ : state)
    {
        CZipArchive zip;
        zip.Open(package.path, CZipArchive::zipOpenReadOnly);
        unsigned index = 0;
        // Stops at the first entry named preview.png.
        while (index < zip.GetCount() && zip.GetEntryName(index) != "preview.png")
            ++index;
        zip.ExtractFile(index, scratch.path().toStdString(), false);
        zip.Close();
        const QString file = scratch.filePath("preview.png");
        QImage cell(68, 68, QImage::Format_ARGB32_Premultiplied);
        cell.fill(Qt::white);
        {
            const QImage preview(file);
            const QImage scaled = preview.scaled(68, 68, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            QPainter painter(&cell);
            // KeepAspectRatio turns 300 x 225 into 68 x 51, and the integer centring draws it 8
            // pixels from the top.
            painter.drawImage((68 - scaled.width()) / 2, (68 - scaled.height()) / 2, scaled);
        }
        // Removing the extracted file makes each iteration's extraction write it anew.
        QFile::remove(file);
        benchmark::DoNotOptimize(cell.bits());
    }
}

void BM_BrowseLayout(benchmark::State& state)
{
    Package package;
    Items items(package, 10000);
    CGalleryDisplayResources resources;
    CGalleryBrowseDisplay display(L"All", nullptr, &resources);
    // The display gets the 10,000 files once; only Layout is timed.
    display.SetContent(items.category->GetFiles(), nullptr);
    QImage canvas(800, 600, QImage::Format_ARGB32_Premultiplied);
    VDGraphicsContext gc(&canvas);
    const VDRectF area(0, 0, 800, 600);
    for (auto _ : state)
    {
        VDSizeF size;
        display.Layout(&gc, &area, &size);
        benchmark::DoNotOptimize(size.height);
    }
}

void BM_FontMetricsOnly(benchmark::State& state)
{
    Package package;
    Items items(package, 10000);
    CGalleryDisplayResources resources;
    std::vector<QString> titles;
    for (CGalleryNode* n : items.nodes)
        titles.push_back(QString::fromWCharArray(CGalleryNode::GetTitle(n)));
    // Measures with the resources' normal font.
    const QFontMetricsF metrics(resources.m_pNormalFont->GetQFont());
    for (auto _ : state)
    {
        qreal total = 0;
        for (const QString& t : titles)
            total += metrics.boundingRect(t).width();
        benchmark::DoNotOptimize(total);
    }
}

void BM_PaintScreen(benchmark::State& state)
{
    Package package;
    Items items(package, 100);
    CGalleryDisplayResources resources;
    resources.m_contentCreatorFlag = [] { return false; };
    CGalleryBrowseDisplay display(L"All", nullptr, &resources);
    display.SetContent(items.category->GetFiles(), nullptr);
    // Ten columns of ten rows: one tall screen of 100 items.
    QImage canvas(1080, 1400, QImage::Format_ARGB32_Premultiplied);
    const VDRectF area(0, 0, 1080, 1400);
    {
        VDGraphicsContext gc(&canvas);
        VDSizeF size;
        display.Layout(&gc, &area, &size);
        display.Paint(&gc, &area); // thumbnails made once, as on screen
    }
    // Selecting the fourth item puts a selected item on screen, so its drawing is part of every
    // painted frame.
    display.SelectItemEx(display.GetItems()[3], true, false);
    for (auto _ : state)
    {
        // A fresh context each iteration. The thumbnails are already cached, so only painting is
        // timed.
        VDGraphicsContext gc(&canvas);
        display.Paint(&gc, &area);
    }
}

BENCHMARK(BM_ThumbnailHit);
BENCHMARK(BM_HashMapLru);
BENCHMARK(BM_ThumbnailMiss)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectPreview)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrowseLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FontMetricsOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintScreen)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform lets Qt run without a display. It must be set before the
    // QGuiApplication is created, which fonts and painting need.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // BM_PaintScreen is in no pair, since it has no peer.
    VxBenchmarkPairs::Run(&argc, argv, 5,
                          "input: 216 cached thumbnails; one 300x225 preview; 10,000 titles; 100 items",
                          {{"thumbnail hit", "BM_ThumbnailHit", "BM_HashMapLru"},
                           {"thumbnail miss", "BM_ThumbnailMiss", "BM_DirectPreview"},
                           {"layout 10,000 items", "BM_BrowseLayout", "BM_FontMetricsOnly"}});
}
