// Page loading as the page grows: pages of 10,000, 40,000 and 160,000 pen
// strokes of 50 points in one group (x1, x4, x16), each loaded
//   whole:    parse + LoadAnnotationChildren
//   objects:  LoadAnnotationChildren on a document parsed beforehand
//   parse:    the XML parse alone
// side by side with QSvgRenderer::load on the same file. A linear reader
// takes 4 and 16 times as long on the larger pages.
#include "pages/AnnotationFactory.h"
#include "pages/AnnotationProperties.h"
#include "pages/tests/support/RandomPenStroke.h"
#include "platform/xml/XmlHelpers.h"

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace
{

struct PageFile
{
    QTemporaryDir dir;
    std::string path;
};

// The page document: `svg` around one group of the strokes, each stroke's
// element as the page writer writes it. (The group is written here rather
// than built as an object: adding to a group one object at a time costs a
// bounds pass over all of it each time.)
std::string MakePage(int strokes)
{
    std::mt19937 random(1);
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                       "<svg width=\"1000\" height=\"1000\"><g class=\"group\">";
    for (int s = 0; s < strokes; ++s)
    {
        CComPtr<IAnnotation4Base> stroke = pagestest::RandomPenStroke(random);
        CAtlStringA element;
        SaveAnnotationToXmlText(stroke, &element, 5);
        text += element.GetString();
    }
    return text + "</g></svg>";
}

CVeltraFilePath Path(const std::string& path)
{
    return CVeltraFilePath(CAtlString(QString::fromStdString(path)));
}

// The page file of that many strokes, written once.
const std::string& PagePath(int strokes)
{
    static std::map<int, std::unique_ptr<PageFile>> pages;
    std::unique_ptr<PageFile>& page = pages[strokes];
    if (!page)
    {
        page = std::make_unique<PageFile>();
        page->path = page->dir.filePath("page0.svg").toStdString();
        const std::string text = MakePage(strokes);
        QFile file(QString::fromStdString(page->path));
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(text.data(), qint64(text.size())) != qint64(text.size()))
        {
            fprintf(stderr, "the page of %d strokes could not be written\n", strokes);
            abort();
        }
    }
    return page->path;
}

void BM_LoadPage(benchmark::State& state)
{
    const std::string& path = PagePath(int(state.range(0)));
    for (auto _ : state)
    {
        TiXmlDocument document;
        LoadXmlFile(document, Path(path));
        CAnnotationArray objects;
        LoadAnnotationChildren(&objects, document.RootElement(), nullptr);
        benchmark::DoNotOptimize(objects.GetCount());
    }
}
BENCHMARK(BM_LoadPage)->Arg(10000)->Arg(40000)->Arg(160000)->Unit(benchmark::kMillisecond);

void BM_LoadObjects(benchmark::State& state)
{
    TiXmlDocument document;
    LoadXmlFile(document, Path(PagePath(int(state.range(0)))));
    for (auto _ : state)
    {
        CAnnotationArray objects;
        LoadAnnotationChildren(&objects, document.RootElement(), nullptr);
        benchmark::DoNotOptimize(objects.GetCount());
    }
}
BENCHMARK(BM_LoadObjects)->Arg(10000)->Arg(40000)->Arg(160000)->Unit(benchmark::kMillisecond);

void BM_ParseOnly(benchmark::State& state)
{
    const std::string& path = PagePath(int(state.range(0)));
    for (auto _ : state)
    {
        TiXmlDocument document;
        LoadXmlFile(document, Path(path));
        benchmark::DoNotOptimize(document.RootElement());
    }
}
BENCHMARK(BM_ParseOnly)->Arg(10000)->Arg(40000)->Arg(160000)->Unit(benchmark::kMillisecond);

void BM_QSvgRendererLoad(benchmark::State& state)
{
    const QString path = QString::fromStdString(PagePath(int(state.range(0))));
    for (auto _ : state)
    {
        QSvgRenderer renderer;
        renderer.load(path);
        benchmark::DoNotOptimize(renderer.isValid());
    }
}
BENCHMARK(BM_QSvgRendererLoad)->Arg(10000)->Arg(40000)->Arg(160000)->Unit(benchmark::kMillisecond);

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
