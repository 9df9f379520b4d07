// Size texts at every boundary, and where the data files are looked for.
#include "gallery/install/GallerySizeText.h"
#include "platform/app/AppEnvironment.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <clocale>

namespace
{

TEST(GallerySizeText, FormatByteSize)
{
    // Fixes the numeric locale so the decimal separator in texts like "1.0 KB" is a point,
    // whatever the machine's locale.
    std::setlocale(LC_NUMERIC, "C");
    // Below 10 of a unit one decimal is shown, from 10 whole numbers: 10239 bytes, just under 10
    // KB, reads "10.0 KB", and 1048575 reads "1023 KB", never "1024 KB".
    struct Case
    {
        unsigned bytes;
        const wchar_t* text;
    } cases[] = {
        {0, L"0 bytes"},      {1023, L"1023 bytes"},    {1024, L"1.0 KB"},       {10239, L"10.0 KB"},
        {10240, L"10 KB"},    {1048575, L"1023 KB"},    {1048576, L"1.0 MB"},    {10485759, L"10.0 MB"},
        {10485760, L"10 MB"}, {1073741823, L"1023 MB"}, {1073741824, L"1.0 GB"}, {4294967295u, L"4.0 GB"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(FormatByteSize(c.bytes).GetString(), c.text) << c.bytes;
}

TEST(GallerySizeText, DataFilesLocation)
{
    vxtest::Sandbox sandbox;
    vxtest::TempDir program("program");
    // Points the program folder at an empty temporary one, so no description file lies there until
    // the test writes it.
    CApplicationEnvironment::SetApplicationFolder(QString::fromStdString(program.path()));
    const CAtlString local = CAtlString(program.path().c_str()) + L"/Gallery Data Files";

    EXPECT_STREQ(GetGalleryDataFilesUrl(3).GetString(), L"Gallery Data Files");
    EXPECT_EQ(GetGalleryDataFilesUrl(1), local);
    const CAtlString server = GetGalleryDataFilesUrl(2);
    EXPECT_EQ(server.Find(L"http://"), 0);
    // Without a description next to the program the server is asked.
    EXPECT_EQ(GetGalleryDataFilesUrl(0), server);
    // Once the categories file exists next to the program, arguments 0 and 7 both give the local
    // folder.
    program.write("Gallery Data Files/gallery_categories.xml", "<g/>");
    EXPECT_EQ(GetGalleryDataFilesUrl(0), local);
    EXPECT_EQ(GetGalleryDataFilesUrl(7), local);
}

} // namespace
