/*
 * Tests the process-wide stat collector and its file-backed form. GetStatCollector hands out a
 * no-op mock until InitStatCollector installs a file collector, and once any collector exists a
 * later Init leaves it in place until ReleaseStatCollector. The file collector writes one
 * comma-separated line per Log call, ending with the tick clock's time, and its log file is
 * removed when the last owner lets go. The fixture releases the collector on both sides of each
 * test and pins the clock to a value above INT32_MAX.
 */
#include "PagesTestSupport.h"

#include "pages/PageServices.h"
#include "pages/StatCollector.h"
#include "testing/Sandbox.h"

#include <QFile>
#include <gtest/gtest.h>

#include <string>

using namespace pagestest;

namespace
{

class StatTest : public ::testing::Test
{
protected:
    StatTest()
    {
        ReleaseStatCollector();
        SetPageTickClock([this] { return now; });
    }
    ~StatTest() override
    {
        ReleaseStatCollector();
        SetPageTickClock(TickClock());
    }
    // 4000000000 does not fit in a signed 32-bit int, so the expected lines show that times are
    // printed as unsigned.
    uint32_t now = 4000000000u;
};

TEST_F(StatTest, NoOpByDefaultAndSetOnlyOnce)
{
    std::shared_ptr<IStatCollector> first = GetStatCollector();
    ASSERT_TRUE(first);
    EXPECT_NE(dynamic_cast<CMockStatCollector*>(first.get()), nullptr);
    EXPECT_EQ(GetStatCollector(), first);
    // A collector already exists here, so Init has no effect.
    InitStatCollector(true, L"PGRStatTest");
    EXPECT_EQ(GetStatCollector(), first);
    first->Log(7, "si", "Flash Annotation created", 3); // writes nothing, fails nothing
    EXPECT_EQ(first->GetValue(), 0);

    ReleaseStatCollector();
    // Passing false installs the mock rather than a file collector.
    InitStatCollector(false, L"x");
    EXPECT_NE(dynamic_cast<CMockStatCollector*>(GetStatCollector().get()), nullptr);
}

std::string Lines(const CPGStatCollector& c)
{
    // A missing file yields "<missing>" rather than "", so an expected empty line cannot pass when
    // no file was written.
    return vxtest::readFile(Utf8(c.GetPath())).value_or("<missing>");
}

TEST_F(StatTest, FileCollectorLines)
{
    InitStatCollector(true, L"PGRStatTest");
    std::shared_ptr<IStatCollector> collector = GetStatCollector();
    auto* file = dynamic_cast<CPGStatCollector*>(collector.get());
    ASSERT_NE(file, nullptr);
    std::string path = Utf8(file->GetPath());
    EXPECT_NE(path.find("/PGRStatTest"), std::string::npos) << path;
    EXPECT_EQ(path.substr(path.size() - 4), ".log");
    EXPECT_EQ(file->GetStartTime(), now);

    const wchar_t* nullText = nullptr;
    // An 'x' field writes nothing, and extra arguments are ignored. 'u' converts a wide string to
    // UTF-8 and writes a null one as empty, 'b' writes a bool as 1, and 'c' writes a char as its
    // code (65). Close appends a line with code 2 and the closing time, and Log calls after Close
    // are dropped.
    file->Log(6, "ix", 5, 9);
    file->Log(7, "si", "Flash Annotation created", 42);
    file->Log(7, "s", "Flash Video Annotation created", 1);
    file->Log(3, "ubc", CAtlString(L"gr\u00fcn, blau"), true, 'A');
    file->Log(4, "uu", nullText);
    file->Log(5, "i", -2);
    now = 4000000100u;
    file->Close();
    file->Log(8, "i", 1); // after Close: dropped
    EXPECT_EQ(Lines(*file), "6,5,4000000000\n"
                            "7,Flash Annotation created,42,4000000000\n"
                            "7,Flash Video Annotation created,4000000000\n"
                            "3,gr\xC3\xBCn, blau,1,65,4000000000\n"
                            "4,,4000000000\n"
                            "5,-2,4000000000\n"
                            "2,4000000100,4000000100\n");

    file->Toggle();
    file->SetValue(17);
    EXPECT_TRUE(file->GetFlag());
    EXPECT_EQ(file->GetValue(), 17);

    // The log goes with its collector.
    collector.reset();
    // The global still owns the collector, so the file survives the local reset and is deleted
    // only on release.
    EXPECT_TRUE(QFile::exists(QString::fromStdString(path)));
    ReleaseStatCollector();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
}

TEST_F(StatTest, EmptyPrefixNamesTheLogPGRTemp)
{
    // With an empty prefix the first log is named PGRTemp.log, and the second, finding that name
    // taken, gets a PGRTemp(…).log name.
    CPGStatCollector first{CAtlString()};
    CPGStatCollector second{CAtlString()};
    std::string a = Utf8(first.GetPath());
    std::string b = Utf8(second.GetPath());
    EXPECT_EQ(a.substr(a.rfind('/')), "/PGRTemp.log");
    std::string name = b.substr(b.rfind('/'));
    EXPECT_EQ(name.rfind("/PGRTemp(", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 5), ").log") << name;
}

TEST_F(StatTest, AnnotationsAreLoggedByType)
{
    const struct
    {
        int type;
        const char* line;
    } cases[] = {
        {AnnotationTypeText, "6,-2,255,4000000000\n"},
        {AnnotationTypePen, "6,-2,0,255,5,255,255,4000000000\n"},
        {AnnotationTypeShape, "6,-2,0,255,5,-2,4000000000\n"},
        {AnnotationTypeStraightLine, "6,-2,0,255,5,-2,4000000000\n"},
        {AnnotationTypeHighlighter, "6,-2,0,4000000000\n"},
        {AnnotationTypeFancyPen, "6,-2,0,255,4000000000\n"},
        {AnnotationTypeRasterImage, ""},
    };
    // Each type writes its own field list under code 6, and a raster image writes no line at all.
    // A new collector per case keeps each file down to a single line.
    for (const auto& c : cases)
    {
        CPGStatCollector collector(L"PGRStatTest");
        Held object(c.type);
        collector.LogAnnotation(object.object);
        EXPECT_EQ(Lines(collector), c.line) << c.type;
    }
}

} // namespace
