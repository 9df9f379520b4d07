/*
 * Tests CGalleryMetadata from creation to cache loading. The tests cover a fresh record's nil
 * fields and validity checks, the exact word layout that Serialize writes, and a
 * serialize-then-load round trip through a cache block in two time zones. They also cover date
 * parsing and formatting limits, CopyTo's replace-or-append rules, show/hide language filtering,
 * and minimum/maximum version checks against the global component versions. ScopedTimeZone,
 * Record, Fill and Dump are shared helpers: they set a zone, own a record, populate every field
 * and flatten a record into one comparable string.
 */
#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryKeyedStrings.h"
#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNode.h"
#include "gallery/model/GalleryText.h"
#include "gallery/model/tests/GalleryImageHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace
{

// Sets TZ for the scope of a test.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char* zone)
    {
        // Whether TZ was set is kept apart from its value, so an unset TZ is unset again rather
        // than set to empty.
        const char* old = getenv("TZ");
        m_had = old != nullptr;
        if (old)
            m_old = old;
        setenv("TZ", zone, 1);
        // tzset makes the C time functions read the new TZ at once.
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        // tzset again, so later tests see the restored zone.
        tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};

// Creates the record on construction. On destruction it frees the record's contents first and then
// the record itself.
struct Record
{
    CGalleryMetadata* p = nullptr;
    Record() { CGalleryMetadata::Create(&p); }
    ~Record()
    {
        if (p)
        {
            p->FreeContents();
            delete p;
        }
    }
    CGalleryMetadata* operator->() const { return p; }
};

// Sets every field: seven strings, two titles, one keyword, one minimum and one maximum version,
// and the creation time. A round trip then exercises all of them.
void Fill(CGalleryMetadata* m, time_t created)
{
    m->SetIdentifier(L"http://gallery.veltra.invalid/item/1");
    m->SetVersion(L"1.2");
    m->SetSortOverride(L"aaa");
    m->SetFormat(L"image/png");
    m->SetOriginalId(L"http://gallery.veltra.invalid/item/0");
    m->SetShowInLanguages(L"en;fr");
    m->SetHideInLanguages(L"de");
    m->SetCreationTime(created);
    m->GetTitles()->Append(L"en", L"Cat");
    m->GetTitles()->Append(L"fr", L"Chat");
    m->GetKeywords()->Append(L"en", L"pet");
    m->GetMinimumVersions()->Add(L"unix", L"9.5");
    m->GetMaximumVersions()->Add(L"unix", L"10");
}

// Lists the seven strings, then language=text pairs from titles and keywords, then key:value pairs
// from the version tables, then the creation time, all separated by "|". Equal dumps mean equal
// content in the same order.
std::wstring Dump(const CGalleryMetadata* m)
{
    std::wstring out;
    for (const wchar_t* s : {m->GetIdentifier(), m->GetVersion(), m->GetSortOverride(), m->GetFormat(),
                             m->GetOriginalId(), m->GetShowInLanguages(), m->GetHideInLanguages()})
        out += std::wstring(s) + L"|";
    for (const GalleryLanguageStrings* list : {m->GetTitles(), m->GetKeywords()})
        for (int i = 0; i < list->GetCount(); ++i)
            out += std::wstring(list->GetLanguageAt(i)) + L"=" + list->GetTextAt(i) + L"|";
    for (const GalleryKeyedStrings* table : {m->GetMinimumVersions(), m->GetMaximumVersions()})
        for (int i = 0; i < table->GetCount(); ++i)
            out += std::wstring(table->GetKeyAt(i)) + L":" + table->GetValueAt(i) + L"|";
    out += std::to_wstring(m->GetCreationTime());
    return out;
}

TEST(GalleryMetadata, FreshRecord)
{
    Record r;
    ASSERT_NE(r.p, nullptr);
    for (const wchar_t* s : {r->GetIdentifier(), r->GetVersion(), r->GetSortOverride(), r->GetFormat(),
                             r->GetOriginalId(), r->GetShowInLanguages(), r->GetHideInLanguages()})
        EXPECT_EQ(s, GalleryNilString);
    EXPECT_EQ(r->GetTitles()->GetCount(), 0);
    EXPECT_EQ(r->GetMinimumVersions()->GetCount(), 0);
    EXPECT_EQ(r->GetCreationTime(), 0);
    EXPECT_TRUE(CGalleryMetadata::IsValid(r.p, true));
    // A creation time of 0xFFFFFFFF makes the record invalid; a null record is invalid too.
    r->SetCreationTime(static_cast<time_t>(0xFFFFFFFF));
    EXPECT_FALSE(CGalleryMetadata::IsValid(r.p, false));
    EXPECT_FALSE(CGalleryMetadata::IsValid(nullptr, false));
    CGalleryMetadata* taken = r.p;
    // Create refuses an out pointer that is already non-null, so an existing record is never
    // overwritten.
    EXPECT_EQ(CGalleryMetadata::Create(&taken), E_INVALIDARG);

    CGalleryNode node = {nullptr, GalleryNodeKind::File};
    ASSERT_EQ(CGalleryMetadata::Create(&node.metadata), S_OK);
    node.metadata->SetIdentifier(L"x");
    // FreeMetadata frees the node's metadata and sets the field to null. The repeated call and the
    // call on a null node must then do nothing.
    CGalleryNode::FreeMetadata(&node);
    EXPECT_EQ(node.metadata, nullptr);
    CGalleryNode::FreeMetadata(&node);
    CGalleryNode::FreeMetadata(static_cast<CGalleryNode*>(nullptr));
}

TEST(GalleryMetadata, ImageLayoutOfAnEmptyRecord)
{
    Record r;
    r->SetCreationTime(0x12345678);
    const galtest::Image image =
        galtest::BuildImage([&](GalleryStream& s) { return CGalleryMetadata::Serialize(r.p, s); });
    // The record is 12 words, so 68 + 48 = 116, where the seven one-word strings start. Each of
    // the four lists is a word pointing just past itself followed by a zero, for example 144 then
    // 148. The creation time 0x12345678 is stored as the record's seventh word.
    const std::vector<uint32_t> expected = {
        116, 120, 124, 128, 160, 168, 0x12345678, 132, 136, 140, 152, 144, // the record at 68
        0,   0,   0,   0,   0,   0,   0,                                   // seven strings at 116..140
        148, 0,                                                            // maximum table at 144
        156, 0,                                                            // minimum table at 152
        164, 0,                                                            // titles at 160
        172, 0,                                                            // keywords at 168
    };
    EXPECT_EQ(galtest::Words(image), expected);
}

TEST(GalleryMetadata, SerializeAndLoadRoundTripInEveryTimeZone)
{
    // In Europe/Berlin the dates cover summer time, winter time, and 03:30 on 2010-03-28, just
    // after that year's spring clock change.
    for (const char* zone : {"UTC", "Europe/Berlin"})
    {
        ScopedTimeZone tz(zone);
        for (const wchar_t* text : {L"2008-07-01T12:30:45", L"2008-01-15T08:00:00", L"2010-03-28T03:30:00"})
        {
            // Summer and winter times survive parse -> format unchanged.
            const time_t created = GalleryParseDateTime(text);
            ASSERT_NE(created, 0) << zone;
            CAtlString back;
            // With `true` the time of day is formatted as well, so the text comes back exactly as
            // it was parsed.
            EXPECT_STREQ(GalleryFormatTime(back, created, true), text) << zone;

            Record r;
            Fill(r.p, created);
            const galtest::Image image =
                galtest::BuildImage([&](GalleryStream& s) { return CGalleryMetadata::Serialize(r.p, s); });
            ASSERT_FALSE(image.empty());
            GalleryCacheBlock* block = nullptr;
            CGalleryMetadata* loaded = nullptr;
            // The block count is taken before loading, to check afterwards that the load's block
            // was freed.
            const size_t blocks = GalleryCacheBlockCount();
            // The record is read from offset 68, as in the layout test, and Relocate turns the
            // stored offsets back into pointers inside the block.
            ASSERT_EQ(GalleryCacheLoadBytes(image.data(), static_cast<uint32_t>(image.size()), 68,
                                            &CGalleryMetadata::Relocate, &block, &loaded),
                      S_OK);
            EXPECT_EQ(Dump(loaded), Dump(r.p)) << zone;
            EXPECT_TRUE(CGalleryMetadata::IsValid(loaded, true));
            // The record and its lists point into the cache block, not the heap.
            EXPECT_TRUE(GalleryIsCachedPointer(loaded));
            EXPECT_TRUE(GalleryIsCachedPointer(loaded->GetTitles()));
            EXPECT_STREQ(GalleryFormatTime(back, loaded->GetCreationTime(), true), text);

            // A setter on a loaded record copies out; cleaning it up frees
            // only heap memory, the block goes last.
            loaded->SetIdentifier(L"changed");
            loaded->GetTitles()->Append(L"de", L"Katze");
            // After the setter, the identifier is a heap copy outside the block.
            EXPECT_FALSE(GalleryIsCachedPointer(loaded->GetIdentifier()));
            loaded->FreeContents();
            GalleryCacheBlock::Destroy(&block);
            // Destroying the block brings the count back to where it was, so the load left no
            // extra block.
            EXPECT_EQ(GalleryCacheBlockCount(), blocks);
        }
    }
}

TEST(GalleryMetadata, DateParsingRanges)
{
    // UTC makes the seconds value below independent of the machine's zone.
    ScopedTimeZone tz("UTC");
    struct Case
    {
        const wchar_t* text;
        bool valid;
    } cases[] = {
        {L"2008-02-29", true},        {L"2000-02-29", true},           {L"2007-02-29", false},
        {L"2008-04-31", false},       {L"1970-06-01", false},          {L"2038-01-01", false},
        {L"2008-05-01T10:20", false}, {L"2008-05-01T10:20:30", true},  {L"", false},
        {L"2008-13-01", false},       {L"2008-05-01T24:00:00", false}, {L"garbage", false},
        {L"2008-02-30", false},       {L"2037-12-31T23:59:59", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GalleryParseDateTime(c.text) != 0, c.valid) << c.text;
    // 2008-01-01 is 1199145600, and 59 days later (31 + 28) is 1199145600 + 59 × 86400 =
    // 1204243200.
    EXPECT_EQ(GalleryParseDateTime(L"2008-02-29"), 1204243200);
    EXPECT_EQ(GalleryParseDateTime(nullptr), 0);
    CAtlString text;
    EXPECT_STREQ(GalleryFormatTime(text, 1204243200, false), L"2008-02-29");
    // Adding 3661 seconds is 1 h 1 min 1 s, giving T01:01:01.
    EXPECT_STREQ(GalleryFormatTime(text, 1204243200 + 3661, true), L"2008-02-29T01:01:01");
}

TEST(GalleryMetadata, CopyTo)
{
    Record source, target;
    Fill(source.p, 1000);
    // The original id is cleared on the source so CopyTo must fill it from the source's
    // identifier.
    source->SetOriginalId(nullptr);
    target->GetTitles()->Append(L"it", L"Gatto");
    target->GetMinimumVersions()->Add(L"macos", L"1");
    ASSERT_EQ(CGalleryMetadata::CopyTo(source.p, target.p), S_OK);
    EXPECT_STREQ(target->GetOriginalId(), source->GetIdentifier());
    EXPECT_STREQ(target->GetTitles()->Get(L"it"), L"Cat"); // old titles replaced
    // A count of 2 shows the target's "it" title was dropped and replaced by the source's titles;
    // Get("it") still returns "Cat" here.
    EXPECT_EQ(target->GetTitles()->GetCount(), 2);
    // The target's macos entry stays and unix is added, so the tables are appended to, not
    // replaced.
    EXPECT_EQ(target->GetMinimumVersions()->GetCount(), 2); // requirement entries appended
    EXPECT_STREQ(target->GetHideInLanguages(), L"de");
    EXPECT_EQ(target->GetCreationTime(), 1000);
    EXPECT_EQ(CGalleryMetadata::CopyTo(source.p, nullptr), E_INVALIDARG);
    // Copying a record onto itself succeeds and leaves its two titles in place.
    EXPECT_EQ(CGalleryMetadata::CopyTo(source.p, source.p), S_OK);
    EXPECT_EQ(source->GetTitles()->GetCount(), 2);
}

TEST(GalleryMetadata, ShownInLanguage)
{
    struct Case
    {
        const wchar_t* show;
        const wchar_t* hide;
        const wchar_t* language;
        bool shown;
    } cases[] = {
        {L"fr;de", L"", L"en", false}, {L"fr;de", L"", L"fr-CA", true},  {L"fr", L"fr", L"fr", false},
        {L"", L"", L"ja", true},       {L"en-GB", L"", L"en-US", false}, {L"", L"de-AT", L"de", false},
        {L";;fr;", L"", L"fr", true},  {L"fr", L"", nullptr, false},     {L"en", L"", L"", true},
    };
    for (const Case& c : cases)
    {
        Record r;
        r->SetShowInLanguages(c.show);
        r->SetHideInLanguages(c.hide);
        EXPECT_EQ(GalleryIsShownInLanguage(r.p, c.language), c.shown)
            << c.show << L" / " << c.hide << L" / " << (c.language ? c.language : L"(gallery)");
    }
}

TEST(GalleryMetadata, VersionRequirements)
{
    GalleryKeyedStrings* product = CGallery::GetComponentVersions();
    ASSERT_NE(product, nullptr);
    // The component versions are global, so they are cleared before the test and again at the end
    // to keep other tests unaffected.
    product->Clear();
    product->Add(L"unix", L"9.5");
    struct Case
    {
        const wchar_t* minimum; // "key:value" or null
        const wchar_t* maximum;
        bool meets;
    } cases[] = {
        {nullptr, nullptr, true},      {L"unix:9.5", nullptr, true},       {L"unix:9.6", nullptr, false},
        {L"macos:1", nullptr, false},  {nullptr, L"unix:9.5", true},       {nullptr, L"unix:9.4", false},
        {L"unix:9", L"unix:10", true}, {nullptr, L"ms-windows:99", false},
    };
    for (const Case& c : cases)
    {
        Record r;
        if (c.minimum)
            r->GetMinimumVersions()->Parse(c.minimum, L":");
        if (c.maximum)
            r->GetMaximumVersions()->Parse(c.maximum, L":");
        EXPECT_EQ(GalleryMeetsVersionRequirements(r.p), c.meets)
            << (c.minimum ? c.minimum : L"-") << L" " << (c.maximum ? c.maximum : L"-");
    }
    product->Clear();
}

} // namespace
