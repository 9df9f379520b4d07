// A page of 10,000 pen strokes of 50 points in one group, side by side with
// QSvgRenderer on the same file:
//   loading: parse + LoadAnnotationChildren   vs  QSvgRenderer::load (and the
//            parse alone)
//   saving:  SaveAnnotationAsSvgFile          vs  the same bytes, one write + fsync
//   preview: RenderAnnotationToBitmap 128x128 vs  QSvgRenderer::render into 128x128
// The strokes are pen strokes with their colour and width, as drawn.
#include "drawing/VDImage.h"
#include "pages/AnnotationFactory.h"
#include "pages/GroupAnnotation.h"
#include "pages/PageWriter.h"
#include "pages/AnnotationProperties.h"
#include "pages/tests/support/RandomPenStroke.h"
#include "platform/xml/XmlHelpers.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>

namespace
{

struct Fixture
{
    QTemporaryDir dir;
    std::string pagePath;
    std::string text;
    CComPtr<IAnnotation4Base> page;

    Fixture()
    {
        page = MakePage();
        pagePath = dir.filePath("page0.svg").toStdString();
        SaveAnnotationAsSvgFile(page, Path(pagePath), 5);
        // A save moves the objects by rounding steps (there and back to the
        // origin), so the text comes from a twin saved once as well; the
        // file must hold exactly its bytes. With PAGE_BENCH_DUMP set, the
        // text is also kept there, to compare with another build's.
        CAtlStringA saved;
        SaveAnnotationAsSvgText(MakePage(), 5, &saved);
        text = saved.GetString();
        QFile file(QString::fromStdString(pagePath));
        if (!file.open(QIODevice::ReadOnly) || file.readAll().toStdString() != text)
        {
            fprintf(stderr, "the saved file differs from the saved text\n");
            abort();
        }
        if (const char* dump = getenv("PAGE_BENCH_DUMP"))
        {
            QFile out(QString::fromLocal8Bit(dump));
            if (!out.open(QIODevice::WriteOnly) ||
                out.write(text.data(), qint64(text.size())) != qint64(text.size()))
                abort();
        }
    }

    // 10,000 pen strokes of 50 points in one group, the same each time.
    static CComPtr<IAnnotation4Base> MakePage()
    {
        CComPtr<IAnnotation4List> group = CreateCollectionAnnotation(nullptr);
        std::mt19937 random(1);
        for (int s = 0; s < 10000; ++s)
        {
            CComPtr<IAnnotation4Base> stroke = pagestest::RandomPenStroke(random);
            group->Add(stroke, -1);
        }
        CComPtr<IAnnotation4Base> page;
        group->QueryInterface(IID_IAnnotation4Base, reinterpret_cast<void**>(&page));
        return page;
    }

    static CVeltraFilePath Path(const std::string& path)
    {
        return CVeltraFilePath(CAtlString(QString::fromStdString(path)));
    }
};

Fixture& Page()
{
    static Fixture fixture;
    return fixture;
}

void BM_LoadPage(benchmark::State& state)
{
    Fixture& f = Page();
    for (auto _ : state)
    {
        TiXmlDocument document;
        LoadXmlFile(document, Fixture::Path(f.pagePath));
        CAnnotationArray objects;
        LoadAnnotationChildren(&objects, document.RootElement(), nullptr);
        benchmark::DoNotOptimize(objects.GetCount());
    }
}
BENCHMARK(BM_LoadPage)->Unit(benchmark::kMillisecond);

// The XML parse alone, to tell the reader's share from the objects'.
void BM_ParseOnly(benchmark::State& state)
{
    Fixture& f = Page();
    for (auto _ : state)
    {
        TiXmlDocument document;
        LoadXmlFile(document, Fixture::Path(f.pagePath));
        benchmark::DoNotOptimize(document.RootElement());
    }
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

void BM_QSvgRendererLoad(benchmark::State& state)
{
    Fixture& f = Page();
    for (auto _ : state)
    {
        QSvgRenderer renderer;
        renderer.load(QString::fromStdString(f.pagePath));
        benchmark::DoNotOptimize(renderer.isValid());
    }
}
BENCHMARK(BM_QSvgRendererLoad)->Unit(benchmark::kMillisecond);

void BM_SavePage(benchmark::State& state)
{
    Fixture& f = Page();
    CVeltraFilePath target = Fixture::Path(f.dir.filePath("saved.svg").toStdString());
    for (auto _ : state)
        SaveAnnotationAsSvgFile(f.page, target, 5);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.text.size()));
}
BENCHMARK(BM_SavePage)->Unit(benchmark::kMillisecond);

// The text alone, into memory, to tell the formatting's share of a save from
// the disk's.
void BM_SaveText(benchmark::State& state)
{
    Fixture& f = Page();
    for (auto _ : state)
    {
        CAtlStringA text;
        SaveAnnotationAsSvgText(f.page, 5, &text);
        benchmark::DoNotOptimize(text.GetLength());
    }
}
BENCHMARK(BM_SaveText)->Unit(benchmark::kMillisecond);

void BM_WriteAndFsync(benchmark::State& state)
{
    Fixture& f = Page();
    std::string target = f.dir.filePath("plain.svg").toStdString();
    for (auto _ : state)
    {
        int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ssize_t written = write(fd, f.text.data(), f.text.size());
        benchmark::DoNotOptimize(written);
        fsync(fd);
        close(fd);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.text.size()));
}
BENCHMARK(BM_WriteAndFsync)->Unit(benchmark::kMillisecond);

// For reference only (the target compares with the plain write above): the
// same bytes replaced the way a page is, one write into a temp file beside
// the target, fsync, rename over it. The rename frees the previous file.
void BM_WriteFsyncRename(benchmark::State& state)
{
    Fixture& f = Page();
    std::string target = f.dir.filePath("renamed.svg").toStdString();
    std::string temp = target + ".tmp";
    for (auto _ : state)
    {
        int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ssize_t written = write(fd, f.text.data(), f.text.size());
        benchmark::DoNotOptimize(written);
        fsync(fd);
        close(fd);
        rename(temp.c_str(), target.c_str());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.text.size()));
}
BENCHMARK(BM_WriteFsyncRename)->Unit(benchmark::kMillisecond);

void BM_Preview128(benchmark::State& state)
{
    Fixture& f = Page();
    for (auto _ : state)
    {
        std::unique_ptr<VDBitmap> bitmap(RenderAnnotationToBitmap(f.page, 128, 128, true));
        benchmark::DoNotOptimize(bitmap.get());
    }
}
BENCHMARK(BM_Preview128)->Unit(benchmark::kMillisecond);

void BM_QSvgRendererRender128(benchmark::State& state)
{
    Fixture& f = Page();
    QSvgRenderer renderer(QString::fromStdString(f.pagePath));
    for (auto _ : state)
    {
        QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_QSvgRendererRender128)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
