// Costs of the board record messages: a record list written and read back.
#include "didir/protocol/DidirRecordMessages.h"

#include <benchmark/benchmark.h>

using namespace ipc;

namespace
{

void BoardRecordListRoundTrip(benchmark::State& state)
{
    // Sizes the list from the argument, 1 or 16 records, each with its grid columns, grid rows and
    // a name set.
    CVXDidirRecordList records(size_t(state.range(0)));
    for (auto& r : records)
    {
        r.GridColumns = 8;
        r.GridRows = 10;
        r.SetName(L"Board name");
    }
    CObjectPtr<CDidirSettingsMessage> message;
    CDidirSettingsMessage::Create(message, 15, &records);
    CObjectPtr<CDidirSettingsMessage> reader;
    // The reader starts with no records. Each iteration serialises the full list and decodes it
    // into the reader, so both directions are timed together.
    CDidirSettingsMessage::Create(reader, 15, nullptr);
    for (auto _ : state)
    {
        CObjectPtr<MessageBufferIntf> body;
        message->Serialize(body);
        benchmark::DoNotOptimize(reader->Deserialize(body));
    }
}
BENCHMARK(BoardRecordListRoundTrip)->Arg(1)->Arg(16);

} // namespace

BENCHMARK_MAIN();
