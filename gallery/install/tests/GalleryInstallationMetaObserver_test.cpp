// The fan-out: what it forwards and what byte progress re-sends.
#include "gallery/install/GalleryInstallationMetaObserver.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace
{

// Checks how CGalleryInstallationMetaObserver passes notifications on to its target and turns byte
// counts into a progress notification. Recorder stands in as the target and keeps every OnProgress
// call as a Note. Note's operator== compares all five fields, so one EXPECT checks a whole
// notification. Byte progress through OnDataProgress repeats what was sent before it, so the tests
// call OnProgress first and OnDataProgress after.
struct Note
{
    int kind;
    CGalleryCategory* category;
    std::wstring text;
    int percent;
    int overall;
    bool operator==(const Note& o) const
    {
        return kind == o.kind && category == o.category && text == o.text && percent == o.percent &&
               overall == o.overall;
    }
};

class Recorder : public IGalleryInstallationObserver
{
public:
    void OnProgress(eGalleryInstallationProgress kind, CGalleryCategory* category, const wchar_t* text,
                    int percent, int overall) override
    {
        // A null text is kept as an empty string, so notes can still be compared.
        notes.push_back({kind, category, text ? text : L"", percent, overall});
    }
    std::vector<Note> notes;
};

// Only compared as a pointer and never followed, so any distinct non-null value does.
CGalleryCategory* const kA = reinterpret_cast<CGalleryCategory*>(0x10);

TEST(GalleryInstallationMetaObserver, WithoutTargetNothingIsSent)
{
    CGalleryInstallationMetaObserver fanout;
    fanout.OnProgress(eGIPDownloading, kA, L"p", 0, 0);
    EXPECT_EQ(fanout.OnDataProgress(1, 2), 0);
    Recorder recorder;
    fanout.SetTarget(&recorder);
    // Nothing was remembered while there was no target.
    fanout.OnDataProgress(1, 2);
    ASSERT_EQ(recorder.notes.size(), 1u);
    // Nothing was sent since the target came, so the note carries eGIPNone, no category and no
    // text; 1 of 2 bytes gives 50.
    EXPECT_EQ(recorder.notes[0], (Note{eGIPNone, nullptr, L"", 50, 0}));
}

TEST(GalleryInstallationMetaObserver, ByteProgressResendsLastDownload)
{
    Recorder recorder;
    CGalleryInstallationMetaObserver fanout(&recorder);
    // This is the download that later byte progress repeats: its category, its text and overall
    // 40. The two installing notes after it change only the kind; the null category and "other" of
    // the last one are not kept.
    fanout.OnProgress(eGIPDownloading, kA, L"cats.zip", 100, 40);
    fanout.OnProgress(eGIPInstalling, kA, L"cats.zip", 0, 50);
    fanout.OnProgress(eGIPInstalling, nullptr, L"other", 0, 60);
    // Worked cases: 50 of 200 gives 25; a total of 0 gives 0; 300 of 200 gives 150, so nothing
    // caps the figure at 100; 199 of 200 truncates to 99; UINT_MAX of 1 is held at INT_MAX.
    struct Case
    {
        unsigned done, total;
        int percent;
    } cases[] = {{50, 200, 25}, {10, 0, 0}, {300, 200, 150}, {199, 200, 99}, {UINT_MAX, 1, INT_MAX}};
    for (const Case& c : cases)
    {
        recorder.notes.clear();
        EXPECT_EQ(fanout.OnDataProgress(c.done, c.total), 0);
        ASSERT_EQ(recorder.notes.size(), 1u);
        // Kind of the last notification, the rest of the last download's.
        EXPECT_EQ(recorder.notes[0], (Note{eGIPInstalling, kA, L"cats.zip", c.percent, 40})) << c.done;
    }
}

} // namespace
