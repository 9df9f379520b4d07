// The thumbnail cache over small item packages: cell geometry, the bound and
// its eviction order, hits moving to the end, refresh of changed files in
// content-creator mode, and forgetting.
#include "drawing/VDGraphicsContext.h"
#include "drawing/VDImage.h"
#include "gallery/view/GalleryDisplay.h"
#include "gallery/view/GalleryDisplayResources.h"
#include "gallery/view/tests/GalleryTreeHelpers.h"
#include "platform/archive/tests/ZipTestSupport.h"
#include "testing/Sandbox.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <string>
#include <sys/time.h>
#include <utime.h>

using namespace ziptest;

namespace
{

std::string Png(int width, int height, QRgb colour = qRgb(255, 0, 0))
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toBase64().toStdString();
}

// Alternate black and white columns, one pixel wide.
std::string StripedPng(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            image.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toBase64().toStdString();
}

class GalleryThumbnailsTest : public vxtest::SandboxTest
{
protected:
    void SetUp() override
    {
        folder = sandbox.home() + "/collection";
        vxtest::makeDirs(folder);
        tree.manifest()->SetManifestPath(
            QString::fromStdString(folder + "/manifest.xml").toStdWString().c_str());
        category = tree.AddCategory(nullptr, L"Things");
        resources.m_contentCreatorFlag = [this] { return creatorMode; };
    }
    // A package with a preview of the size (none for width 0) at the href.
    void Package(const std::string& href, int width, int height, QRgb colour = qRgb(255, 0, 0))
    {
        std::vector<Entry> entries{{"page0.svg", "<svg/>", {}}};
        if (width > 0)
            entries.push_back({"preview.png", Png(width, height, colour), Flags({{"base64", true}})});
        MakeZip(folder + "/" + href, entries);
    }
    CGalleryNode* Item(const std::string& href, CGalleryActivity* in = nullptr)
    {
        return reinterpret_cast<CGalleryNode*>(
            tree.AddItem(in ? in : category, {{L"en", L"x"}}, {}, nullptr,
                         QString::fromStdString(href).toStdWString().c_str()));
    }
    std::vector<std::string> CachedIds() const
    {
        std::vector<std::string> ids;
        for (const auto& item : resources.m_thumbnailCache)
            ids.push_back(QString(item->identifier).toStdString());
        return ids;
    }
    static std::string Id(const CGalleryNode* node)
    {
        return QString::fromWCharArray(CGalleryNode::GetIdentifier(node)).toStdString();
    }

    std::string folder;
    galtest::GalleryTree tree;
    CGalleryActivity* category = nullptr;
    CGalleryDisplayResources resources;
    bool creatorMode = false;
};

TEST_F(GalleryThumbnailsTest, PreviewIsCentredOnAWhiteCell)
{
    Package("tall.galleryitem", 30, 60);
    Package("small.galleryitem", 20, 20);
    VDImage* tall = resources.GetThumbnail(Item("tall.galleryitem"));
    ASSERT_TRUE(tall);
    ASSERT_EQ(68, tall->GetWidth());
    ASSERT_EQ(68, tall->GetHeight());
    const QImage t = *tall->GetQImage();
    // 34 wide, drawn from x 17.
    const struct
    {
        int x, y;
        QRgb colour;
    } cells[] = {{16, 34, qRgb(255, 255, 255)}, {18, 34, qRgb(255, 0, 0)},     {49, 0, qRgb(255, 0, 0)},
                 {49, 67, qRgb(255, 0, 0)},     {52, 34, qRgb(255, 255, 255)}, {0, 0, qRgb(255, 255, 255)}};
    for (const auto& c : cells)
        EXPECT_EQ(c.colour, t.pixel(c.x, c.y) | 0xFF000000u) << c.x << "," << c.y;
    // A smaller square preview is enlarged to the whole cell.
    VDImage* small = resources.GetThumbnail(Item("small.galleryitem"));
    ASSERT_TRUE(small);
    EXPECT_EQ(qRgb(255, 0, 0), small->GetQImage()->pixel(0, 0) | 0xFF000000u);
    EXPECT_EQ(qRgb(255, 0, 0), small->GetQImage()->pixel(67, 67) | 0xFF000000u);
    // A large preview is reduced by averaging: 340 x 170 stripes fill 68 x 34
    // from y 17, each cell pixel mixing five columns (sampling would pick
    // whole black or white columns).
    MakeZip(folder + "/stripes.galleryitem",
            {{"preview.png", StripedPng(340, 170), Flags({{"base64", true}})}});
    VDImage* stripes = resources.GetThumbnail(Item("stripes.galleryitem"));
    ASSERT_TRUE(stripes);
    const QImage s = *stripes->GetQImage();
    EXPECT_EQ(qRgb(255, 255, 255), s.pixel(34, 15) | 0xFF000000u);
    EXPECT_EQ(qRgb(255, 255, 255), s.pixel(34, 52) | 0xFF000000u);
    for (int x = 0; x < 68; x += 7)
    {
        const int grey = qGray(s.pixel(x, 34));
        EXPECT_GT(grey, 80) << x;
        EXPECT_LT(grey, 175) << x;
    }
}

TEST_F(GalleryThumbnailsTest, NoPreviewIsNotCached)
{
    Package("bare.galleryitem", 0, 0);
    EXPECT_EQ(nullptr, resources.GetThumbnail(Item("bare.galleryitem")));
    EXPECT_EQ(nullptr, resources.GetThumbnail(Item("missing.galleryitem")));
    EXPECT_TRUE(resources.m_thumbnailCache.IsEmpty());
    EXPECT_EQ(nullptr, resources.GetThumbnail(nullptr));
}

TEST_F(GalleryThumbnailsTest, TheBoundEvictsTheLeastRecentlyUsed)
{
    Package("shared.galleryitem", 8, 8);
    std::vector<CGalleryNode*> nodes;
    for (size_t i = 0; i <= CGalleryDisplayResources::kThumbnailCacheLimit; ++i)
        nodes.push_back(Item("shared.galleryitem"));
    std::vector<VDImage*> images;
    for (size_t i = 0; i < CGalleryDisplayResources::kThumbnailCacheLimit; ++i)
        images.push_back(resources.GetThumbnail(nodes[i]));
    ASSERT_EQ(216u, resources.m_thumbnailCache.GetCount());
    // A hit returns the same image and moves it to the end.
    EXPECT_EQ(images[0], resources.GetThumbnail(nodes[0]));
    EXPECT_EQ(Id(nodes[0]), CachedIds().back());
    EXPECT_EQ(Id(nodes[1]), CachedIds().front());
    // The 217th evicts the least recently used: nodes[1], not nodes[0].
    ASSERT_TRUE(resources.GetThumbnail(nodes[216]));
    EXPECT_EQ(216u, resources.m_thumbnailCache.GetCount());
    EXPECT_EQ(Id(nodes[2]), CachedIds().front());
    EXPECT_EQ(images[0], resources.GetThumbnail(nodes[0]));
    EXPECT_EQ(Id(nodes[0]), CachedIds().back());
}

// Moves the file's modification time ten seconds ahead.
void Touch(const std::string& path)
{
    timeval now{};
    gettimeofday(&now, nullptr);
    utimbuf times{now.tv_sec + 10, now.tv_sec + 10};
    ASSERT_EQ(0, utime(path.c_str(), &times));
}

TEST_F(GalleryThumbnailsTest, AChangedFileIsRemadeOnlyInContentCreatorMode)
{
    Package("a.galleryitem", 8, 8);
    Package("b.galleryitem", 8, 8);
    CGalleryNode* a = Item("a.galleryitem");
    CGalleryNode* b = Item("b.galleryitem");

    // Made with the mode off: no stamp, never passed over.
    VDImage* b1 = resources.GetThumbnail(b);
    creatorMode = true;
    Touch(folder + "/b.galleryitem");
    EXPECT_EQ(b1, resources.GetThumbnail(b));

    VDImage* a1 = resources.GetThumbnail(a);
    EXPECT_EQ(a1, resources.GetThumbnail(a)); // unchanged: a hit
    Touch(folder + "/a.galleryitem");
    VDImage* a2 = resources.GetThumbnail(a);
    EXPECT_NE(a1, a2);
    EXPECT_EQ(3u, resources.m_thumbnailCache.GetCount()); // the old entry stays

    creatorMode = false;
    EXPECT_EQ(a2, resources.GetThumbnail(a));

    // Forgetting removes only the newest entry of the node.
    resources.RemoveThumbnail(a);
    EXPECT_EQ(2u, resources.m_thumbnailCache.GetCount());
    EXPECT_EQ(a1, resources.GetThumbnail(a)); // the older one again, with the mode off
    resources.RemoveThumbnail(Item("never.galleryitem"));
    EXPECT_EQ(2u, resources.m_thumbnailCache.GetCount());
}

TEST_F(GalleryThumbnailsTest, RemoveThumbnailsWalksTheCategoryTree)
{
    Package("p.galleryitem", 8, 8);
    CGalleryActivity* child = tree.AddCategory(category, L"Child");
    CGalleryActivity* other = tree.AddCategory(nullptr, L"Other");
    CGalleryNode* top = Item("p.galleryitem");
    CGalleryNode* inner = Item("p.galleryitem", child);
    CGalleryNode* outside = Item("p.galleryitem", other);
    for (CGalleryNode* n : {top, inner, outside})
        ASSERT_TRUE(resources.GetThumbnail(n));
    resources.RemoveThumbnails(category);
    EXPECT_EQ(std::vector<std::string>{Id(outside)}, CachedIds());
}

// The folder picture previews up to four of the folder's own items: first,
// last, then the two around the middle.
TEST_F(GalleryThumbnailsTest, FolderPreviewPicksFirstLastAndMiddle)
{
    const QRgb colours[] = {qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(0, 0, 255),
                            qRgb(255, 255, 0), qRgb(0, 255, 255), qRgb(255, 0, 255)};
    for (int i = 0; i < 6; ++i)
        Package("c" + std::to_string(i) + ".galleryitem", 20, 20, colours[i]);
    const struct
    {
        int children;
        std::vector<int> cells; // child shown in cells 0 to 3, -1 none
    } cases[] = {
        {0, {-1, -1, -1, -1}},
        {3, {0, 2, 0, -1}},
        {4, {0, 3, 1, 2}},
        {6, {0, 5, 2, 3}},
    };
    for (const auto& c : cases)
    {
        CGalleryActivity* folder = tree.AddCategory(category, L"Folder");
        for (int i = 0; i < c.children; ++i)
            Item("c" + std::to_string(i) + ".galleryitem", folder);
        QImage canvas(82, 78, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(qRgb(128, 128, 128));
        {
            CGalleryDisplay display(L"x", nullptr, &resources);
            VDGraphicsContext gc(&canvas);
            const VDRectF frame(0, 0, 82, 78);
            display.PaintFolderPreview(&gc, &frame, reinterpret_cast<CGalleryNode*>(folder));
        }
        // Cells of 26 x 25 at (14, 14), (44, 14), (14, 42), (44, 42).
        const QPoint centres[] = {{27, 26}, {57, 26}, {27, 54}, {57, 54}};
        for (int cell = 0; cell < 4; ++cell)
        {
            const QRgb want =
                c.cells[size_t(cell)] < 0 ? qRgb(128, 128, 128) : colours[c.cells[size_t(cell)]];
            EXPECT_EQ(want, canvas.pixel(centres[cell]) | 0xFF000000u) << c.children << " cell " << cell;
        }
    }
}

} // namespace

// The key index gives the entry that a walk from the newest entry finds
// first, through moves, evictions from the front and removals in the middle,
// with keys that several entries share.
TEST(ThumbnailCacheListTest, IndexAgreesWithTheNewestFirstWalk)
{
    CThumbnailCacheList list;
    auto walk = [&list](uint32_t key)
    {
        for (auto it = list.end(); it != list.begin();)
            if ((*--it)->key == key)
                return it;
        return list.end();
    };
    auto nth = [&list](size_t n)
    {
        auto it = list.begin();
        std::advance(it, n);
        return it;
    };
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t bound)
    {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % bound;
    };
    for (int step = 0; step < 4000; ++step)
    {
        const uint32_t op = next(10);
        if (op < 4 || list.IsEmpty())
        {
            auto item = std::make_shared<CThumbnailCacheItem>();
            item->key = next(7); // few keys: many entries share one
            list.Add(std::move(item));
            if (list.GetCount() > 12)
                list.Remove(list.begin()); // eviction of the least recently used
        }
        else if (op < 7)
            list.MoveToEnd(nth(next(uint32_t(list.GetCount()))));
        else
            list.Remove(nth(next(uint32_t(list.GetCount()))));
        for (uint32_t key = 0; key < 8; ++key)
            ASSERT_TRUE(list.NewestWithKey(key) == walk(key)) << "step " << step << " key " << key;
    }
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_TRUE(list.NewestWithKey(0) == list.end());
}
