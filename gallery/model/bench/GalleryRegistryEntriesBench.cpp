// Enumerating 1,000 "DediVozadir" entries of the machine settings file with
// EnumGalleryRegistryEntries, against one QSettings over the same file reading
// the same values (the group's keys, then five values each), and the same
// loads without the enumeration's read session (each value read parses the
// settings files again).
#include "gallery/model/startup/GalleryRegistryEntries.h"
#include "platform/files/Registry.h"
#include "testing/Sandbox.h"

#include <QSettings>
#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

// The sandboxed machine file with the entries, made once.
struct Fixture
{
    // The sandbox member is constructed before this body runs, so every entry below is saved
    // inside it, to the default store named here. DediVozadir is not the personal group, so all
    // entries land in the machine root. Each one has a manifest path, so each loads as usable.
    explicit Fixture(int count)
    {
        RegistrySetDefaultStore(L"Veltra Technologies", L"Veltra Pagora");
        for (int i = 0; i < count; ++i)
        {
            CGalleryRegistryEntry entry;
            entry.Group = CGalleryExtensionInfo::DediVozadirExtensionType;
            // The name is built from the index twice: i = 26 gives
            // "0000001A-0000-4000-8000-00000000001A". So every name is distinct and one key level
            // deep.
            entry.Name.Format(L"%08X-0000-4000-8000-%012X", i, i);
            entry.ImsManifestXml.Format(L"/usr/local/Gallery/Collection %d/imsmanifest.xml", i);
            // Odd indexes are enabled and even ones are not. Loading does not depend on Enabled,
            // so all count entries still count.
            entry.Enabled = i % 2;
            SaveGalleryRegistryEntry(entry);
        }
        // This is the machine-root file the entries went to, which the QSettings benchmark opens
        // directly.
        file = QString(RegistryStoreFile(RegistryGetDefaultStore(), RegistryRootMachine));
    }
    vxtest::Sandbox sandbox;
    QString file;
};

// One fixture is kept across benchmark runs. It is rebuilt only when the requested count differs
// from the one it was made with.
Fixture& Entries(int count)
{
    static std::unique_ptr<Fixture> fixture;
    static int made = 0;
    if (!fixture || made != count)
    {
        // The old fixture and its sandbox are destroyed before the new one is constructed, so two
        // sandboxes never exist at once.
        fixture.reset();
        fixture = std::make_unique<Fixture>(count);
        made = count;
    }
    return *fixture;
}

void BM_EnumGalleryRegistryEntries(benchmark::State& state)
{
    Entries(int(state.range(0)));
    for (auto _ : state)
    {
        // A fresh array is made each iteration because the enumeration appends and never empties
        // it; a reused array would fail the count test.
        CAtlArray<CGalleryRegistryEntry> entries;
        EnumGalleryRegistryEntries(CGalleryExtensionInfo::DediVozadirExtensionType, entries);
        if (entries.GetCount() != size_t(state.range(0)))
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(entries.GetData());
    }
    // Items are entries, so the reported rate is entries per second: iterations times count.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The enumeration as it ran before reads were batched: every value read opens
// and parses the settings files of the chain again (kept for comparison).
void BM_LoadEachEntryUnbatched(benchmark::State& state)
{
    Entries(int(state.range(0)));
    for (auto _ : state)
    {
        CAtlArray<CAtlString> names;
        RegistryEnumerate(RegistryRootMachine,
                          CGalleryExtensionInfo::PreferencesPath + L"\\" +
                              CGalleryExtensionInfo::DediVozadirExtensionType,
                          names, CGalleryExtensionInfo::PreferenceFile);
        CAtlArray<CGalleryRegistryEntry> entries;
        for (const CAtlString& name : names)
        {
            CGalleryRegistryEntry entry;
            // Only S_OK entries are kept, the same test the enumeration applies.
            if (LoadGalleryRegistryEntry(entry, CGalleryExtensionInfo::DediVozadirExtensionType, name) ==
                S_OK)
                entries.Add(entry);
        }
        if (entries.GetCount() != size_t(state.range(0)))
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(entries.GetData());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_QSettingsSameValues(benchmark::State& state)
{
    const QString file = Entries(int(state.range(0))).file;
    for (auto _ : state)
    {
        // The QSettings object is constructed inside the loop, so opening and parsing the file is
        // part of each timed iteration.
        QSettings settings(file, QSettings::IniFormat);
        // This is the same key path as PreferencesPath plus the group, with "/" as the separator
        // that QSettings uses.
        settings.beginGroup("Software/Veltra Technologies Inc./Gallery/DediVozadir");
        int usable = 0;
        for (const QString& name : settings.childGroups())
        {
            settings.beginGroup(name);
            const QString manifest = settings.value("ImsManifestXml").toString();
            const QString metadata = settings.value("MetadataXml").toString();
            const QString app = settings.value("AppPath").toString();
            const QString args = settings.value("Args").toString();
            const bool enabled = settings.value("Enabled", 0).toInt() != 0;
            // This is LoadEntry's usable test, except that here only zero-length text counts as
            // empty (the nil marker does not).
            usable += !manifest.isEmpty() || (!metadata.isEmpty() && !app.isEmpty());
            benchmark::DoNotOptimize(args);
            benchmark::DoNotOptimize(enabled);
            settings.endGroup();
        }
        if (usable != state.range(0))
            state.SkipWithError("wrong count");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_EnumGalleryRegistryEntries)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
// The run is fixed at one iteration, since every value read parses the settings files again.
BENCHMARK(BM_LoadEachEntryUnbatched)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_QSettingsSameValues)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
