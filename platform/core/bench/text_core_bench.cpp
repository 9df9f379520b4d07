// Throughput of the Unicode conversions and the CRC-32 next to their peers:
// iconv for UTF-8 <-> UTF-32 and zlib's crc32 (a different, reflected CRC of
// the same size) for the checksum. Every case runs over the same 64 MiB.
// Ends with ours beside the peer's time and their ratio.
//
// Run: taskset -c 0,1 build/bench/platform_core_bench
#include "platform/core/Crc32.h"
#include "platform/core/UniChar.h"
#include "testing/BenchmarkPairs.h"

#include <benchmark/benchmark.h>
#include <iconv.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// 64 MiB stays below the int range, which the int length passed to CalculateCRC32 needs.
const size_t kBytes = size_t(64) * 1024 * 1024;

// 64 MiB of UTF-8 built from a sample: mostly ASCII prose, or text in several
// scripts (Latin with accents, Greek, Cyrillic, CJK, emoji).
const std::string& utf8Text(bool mixed)
{
    // Each text is built on first use and kept for the whole run, so its setup cost stays outside
    // the timed loops. An empty string marks a text not yet built.
    static std::string ascii, multi;
    std::string& text = mixed ? multi : ascii;
    if (text.empty())
    {
        const std::string sample =
            mixed ? "Caf\xc3\xa9 cr\xc3\xa8me br\xc3\xbbl\xc3\xa9\x65 \xce\xb1\xce\xb2\xce\xb3 "
                    "\xd0\xbf\xd1\x80\xd0\xb8"
                    "\xd0\xb2\xd0\xb5\xd1\x82 \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xf0\x9f\x98\x80 text\n"
                  : "The quick brown fox jumps over the lazy dog; pack my box with five dozen jugs.\n";
        text.reserve(kBytes + sample.size());
        // Only whole samples are appended, so the text never exceeds kBytes and never ends inside
        // a multi-byte sequence, and strict decoding converts it to the end.
        while (text.size() + sample.size() <= kBytes)
            text += sample;
    }
    return text;
}

const std::vector<wchar_t>& utf32Text(bool mixed)
{
    static std::vector<wchar_t> ascii, multi;
    std::vector<wchar_t>& text = mixed ? multi : ascii;
    if (text.empty())
    {
        const std::string& bytes = utf8Text(mixed);
        // One UTF-8 byte gives at most one character, so the byte count is enough room; the resize
        // below trims to the characters actually written.
        text.resize(bytes.size());
        const UTF8* src = reinterpret_cast<const UTF8*>(bytes.data());
        UTF32* dst = text.data();
        ConvertUtf8ToUtf32(&src, src + bytes.size(), &dst, dst + text.size(), StrictConversion);
        text.resize(static_cast<size_t>(dst - text.data()));
    }
    return text;
}

void Utf8ToUtf32Ours(benchmark::State& state)
{
    const std::string& in = utf8Text(state.range(0) != 0);
    // Sized by the same bound: at most one character per input byte.
    std::vector<wchar_t> out(in.size());
    for (auto _ : state)
    {
        // The pointers are reset on every iteration because the conversion advances them.
        const UTF8* src = reinterpret_cast<const UTF8*>(in.data());
        UTF32* dst = out.data();
        ConvertUtf8ToUtf32(&src, src + in.size(), &dst, dst + out.size(), StrictConversion);
        benchmark::DoNotOptimize(dst);
    }
    // Throughput is counted in UTF-8 bytes in both directions: input bytes here, output bytes in
    // the UTF-32 to UTF-8 cases. This gives all four conversion rows the same unit.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void Utf8ToUtf32Iconv(benchmark::State& state)
{
    const std::string& in = utf8Text(state.range(0) != 0);
    std::vector<wchar_t> out(in.size());
    // The descriptor is opened once outside the timed loop and closed after it, so only the
    // conversion itself is timed.
    iconv_t cd = iconv_open("WCHAR_T", "UTF-8");
    for (auto _ : state)
    {
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char* dst = reinterpret_cast<char*>(out.data());
        // iconv counts its room in bytes, so the character count is scaled by sizeof(wchar_t).
        size_t dstLeft = out.size() * sizeof(wchar_t);
        iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        benchmark::DoNotOptimize(dst);
    }
    iconv_close(cd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void Utf32ToUtf8Ours(benchmark::State& state)
{
    const bool mixed = state.range(0) != 0;
    const std::vector<wchar_t>& in = utf32Text(mixed);
    // The UTF-32 text was decoded from this UTF-8, so its size is exactly the room the encoder
    // needs.
    std::vector<char> out(utf8Text(mixed).size());
    for (auto _ : state)
    {
        const UTF32* src = in.data();
        UTF8* dst = reinterpret_cast<UTF8*>(out.data());
        ConvertUtf32ToUtf8(&src, src + in.size(), &dst, dst + out.size(), StrictConversion);
        benchmark::DoNotOptimize(dst);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}

void Utf32ToUtf8Iconv(benchmark::State& state)
{
    const bool mixed = state.range(0) != 0;
    const std::vector<wchar_t>& in = utf32Text(mixed);
    std::vector<char> out(utf8Text(mixed).size());
    iconv_t cd = iconv_open("UTF-8", "WCHAR_T");
    for (auto _ : state)
    {
        char* src = reinterpret_cast<char*>(const_cast<wchar_t*>(in.data()));
        size_t srcLeft = in.size() * sizeof(wchar_t);
        char* dst = out.data();
        size_t dstLeft = out.size();
        iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        benchmark::DoNotOptimize(dst);
    }
    iconv_close(cd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}

void Crc32MsbFirst(benchmark::State& state)
{
    const std::string& in = utf8Text(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(CalculateCRC32(in.data(), static_cast<int>(in.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void Crc32Zlib(benchmark::State& state)
{
    const std::string& in = utf8Text(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            crc32(0L, reinterpret_cast<const Bytef*>(in.data()), static_cast<uInt>(in.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

// Argument: 0 mostly ASCII, 1 mixed scripts.
BENCHMARK(Utf8ToUtf32Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Utf8ToUtf32Iconv)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Utf32ToUtf8Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Utf32ToUtf8Iconv)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Crc32MsbFirst)->Unit(benchmark::kMillisecond);
BENCHMARK(Crc32Zlib)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Each entry gives a row label, then our benchmark and the peer's, by their registered names
    // with the argument after a slash.
    VxBenchmarkPairs::Run(
        &argc, argv, 5,
        "input: 64 MiB of UTF-8 (/0 English prose, /1 Latin with accents, Greek, Cyrillic, CJK and "
        "emoji) and the same text as UTF-32; the CRCs over the mixed text; iconv with WCHAR_T",
        {{"UTF-8 to UTF-32, prose", "Utf8ToUtf32Ours/0", "Utf8ToUtf32Iconv/0"},
         {"UTF-8 to UTF-32, mixed", "Utf8ToUtf32Ours/1", "Utf8ToUtf32Iconv/1"},
         {"UTF-32 to UTF-8, prose", "Utf32ToUtf8Ours/0", "Utf32ToUtf8Iconv/0"},
         {"UTF-32 to UTF-8, mixed", "Utf32ToUtf8Ours/1", "Utf32ToUtf8Iconv/1"},
         {"CRC-32 (zlib: reflected)", "Crc32MsbFirst", "Crc32Zlib"}});
    return 0;
}
