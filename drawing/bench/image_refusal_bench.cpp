// Refusing a picture file whose declared canvas no use needs, before any
// decoder runs. The input is 43 bytes declaring a 6,400 x 6,400 GIF screen
// (164 MB decoded, below the page use's allocation limit): once with the signature "GIF88a", which no GIF
// decoder's check accepts but Qt's GIF decoder still decodes when the file is named .gif, and once (the peer)
// with the right signature "GIF89a". Both must be refused by the page picture loader. For comparison, the
// former check on the unsigned file: Qt named no format, so Qt's own size() answered, and what it let pass
// was decoded.
//
// Besides the time, each benchmark reports the file's bytes and how much the
// process's peak resident memory grew while it ran (they run in this order,
// so a later one can only show growth beyond the earlier ones').
//
// Run: taskset -c 0,1 build/bench/drawing_image_refusal_bench

#include "drawing/VDImage.h"
#include "drawing/VDImageCodec.h"
#include "drawing/VDImageUse.h"
#include "platform/files/FilePath.h"
#include "testing/BenchmarkPairs.h"

#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <sys/resource.h>

namespace
{

QByteArray ScreenGif(const char* signature)
{
    QByteArray gif(signature, 6);
    gif.append("\x00\x19\x00\x19\x80\x00\x00\xff\x00\x00\x00\x00\xff", 13);
    gif.append("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8);
    gif.append("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
    gif.append("\x02\x02\x44\x01\x00\x3b", 6);
    return gif;
}

QTemporaryDir& Folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString Write(const char* name, const QByteArray& bytes)
{
    const QString path = Folder().filePath(QString::fromLatin1(name));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
    return path;
}

long PeakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void Report(benchmark::State& state, const QString& path, long rssBefore)
{
    state.counters["bytes"] = double(QFile(path).size());
    state.counters["peak_rss_growth_MB"] = double(PeakRssKb() - rssBefore) / 1024.0;
}

void RefusePageImage(benchmark::State& state, const char* signature)
{
    const QString path = Write(signature[4] == '8' ? "unsigned.gif" : "signed.gif", ScreenGif(signature));
    const long rss = PeakRssKb();
    for (auto _ : state)
    {
        VDImage* image = nullptr;
        const HRESULT hr = LoadImageFromPath(&image, CVeltraFilePath(CAtlString(path)), VDImageUse::Page());
        std::unique_ptr<VDImage> held(image);
        if (hr != E_FAIL)
            state.SkipWithError("the picture was not refused");
    }
    Report(state, path, rss);
}

void BM_RefuseUnsignedGif(benchmark::State& state)
{
    RefusePageImage(state, "GIF88a");
}
BENCHMARK(BM_RefuseUnsignedGif)->Unit(benchmark::kMillisecond);

void BM_RefuseSignedGif(benchmark::State& state)
{
    RefusePageImage(state, "GIF89a");
}
BENCHMARK(BM_RefuseSignedGif)->Unit(benchmark::kMillisecond);

// The check as it stood before the kind was told from the bytes: the GIF
// screen was read only when Qt named the format "gif", otherwise Qt's size()
// answered, and what passed was decoded.
void BM_FormerCheckOfUnsignedGif(benchmark::State& state)
{
    const QString path = Write("unsigned.gif", ScreenGif("GIF88a"));
    const VDImageUse use = VDImageUse::Page();
    const long rss = PeakRssKb();
    for (auto _ : state)
    {
        QImageReader reader(path);
        reader.setAllocationLimit(use.allocationLimitMB);
        const QSize declared = reader.format() == "gif" ? QSize(6400, 6400) : reader.size();
        const bool passes =
            !declared.isValid() || (declared.width() <= use.maxSide && declared.height() <= use.maxSide &&
                                    qint64(declared.width()) * declared.height() <= use.maxPixels);
        if (passes)
            benchmark::DoNotOptimize(reader.read());
    }
    Report(state, path, rss);
}
BENCHMARK(BM_FormerCheckOfUnsignedGif)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    VxBenchmarkPairs::Run(
        &argc, argv, 3, "input: 43 bytes declaring a 6400 x 6400 GIF screen, as a page picture (.gif)",
        {{"unsigned vs signed GIF refused", "BM_RefuseUnsignedGif", "BM_RefuseSignedGif"},
         {"refused vs the former check", "BM_RefuseUnsignedGif", "BM_FormerCheckOfUnsignedGif"}});
    return 0;
}
