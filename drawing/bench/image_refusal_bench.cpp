// Refusing a picture file whose declared canvas no use needs, before any
// decoder runs. The input is 43 bytes declaring a 6,400 x 6,400 GIF screen
// (164 MB decoded, below the page use's allocation limit): once with the signature "GIF88a", which no GIF
// decoder's check accepts but Qt's GIF decoder still decodes when the file is named .gif, and once (the peer)
// with the right signature "GIF89a". Both must be refused by the page picture loader. For comparison, the
// former check on the unsigned file: Qt named no format, so Qt's own size() answered, and what it let pass
// was decoded.
//
// Besides the time, each benchmark reports the file's bytes and the most
// heap it held beyond what was held when it began (malloc is counted here).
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
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <malloc.h>
#include <memory>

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

// The heap this program holds, and the most it held since the last reset:
// malloc, calloc, realloc and free are counted by their usable sizes (the
// decoders allocate their canvases with malloc).
std::atomic<long long> g_heapNow{0};
std::atomic<long long> g_heapPeak{0};

void CountHeap(long long change)
{
    const long long now = g_heapNow += change;
    long long peak = g_heapPeak;
    while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now))
    {
    }
}

long long ResetHeapPeak()
{
    g_heapPeak = g_heapNow.load();
    return g_heapNow;
}

void Report(benchmark::State& state, const QString& path, long long heapBefore)
{
    state.counters["bytes"] = double(QFile(path).size());
    state.counters["peak_heap_MB"] = double(g_heapPeak - heapBefore) / (1024.0 * 1024.0);
}

void RefusePageImage(benchmark::State& state, const char* signature)
{
    const QString path = Write(signature[4] == '8' ? "unsigned.gif" : "signed.gif", ScreenGif(signature));
    const long long heap = ResetHeapPeak();
    for (auto _ : state)
    {
        VDImage* image = nullptr;
        const HRESULT hr = LoadImageFromPath(&image, CVeltraFilePath(CAtlString(path)), VDImageUse::Page());
        std::unique_ptr<VDImage> held(image);
        if (hr != E_FAIL)
            state.SkipWithError("the picture was not refused");
    }
    Report(state, path, heap);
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
    const long long heap = ResetHeapPeak();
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
    Report(state, path, heap);
}
BENCHMARK(BM_FormerCheckOfUnsignedGif)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

extern "C"
{
    void* __libc_malloc(size_t size);
    void* __libc_calloc(size_t count, size_t size);
    void* __libc_realloc(void* block, size_t size);
    void __libc_free(void* block);

    void* malloc(size_t size)
    {
        void* block = __libc_malloc(size);
        if (block)
            CountHeap((long long)malloc_usable_size(block));
        return block;
    }

    void* calloc(size_t count, size_t size)
    {
        void* block = __libc_calloc(count, size);
        if (block)
            CountHeap((long long)malloc_usable_size(block));
        return block;
    }

    void* realloc(void* block, size_t size)
    {
        const long long before = block ? (long long)malloc_usable_size(block) : 0;
        void* moved = __libc_realloc(block, size);
        if (moved)
            CountHeap((long long)malloc_usable_size(moved) - before);
        else if (size == 0)
            CountHeap(-before);
        return moved;
    }

    void free(void* block)
    {
        if (block)
            CountHeap(-(long long)malloc_usable_size(block));
        __libc_free(block);
    }
}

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
