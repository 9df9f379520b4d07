// Size texts at every boundary, and where the data files are looked for.
#include "gallery/install/GallerySizeText.h"
#include "platform/app/AppEnvironment.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace
{

// The texts are the same under every locale: a Qt program takes
// LC_NUMERIC from the environment, and a German one writes a decimal comma.
TEST(GallerySizeText, FormatByteSize)
{
    struct Case
    {
        unsigned bytes;
        const wchar_t* text;
    } cases[] = {
        {0, L"0 bytes"},
        {1023, L"1023 bytes"},
        {1024, L"1.0 KB"},
        {10239, L"10.0 KB"},
        {10240, L"10 KB"},
        {1048575, L"1023 KB"},
        {1048576, L"1.0 MB"},
        {10485759, L"10.0 MB"},
        {10485760, L"10 MB"},
        {1073741823, L"1023 MB"},
        {1073741824, L"1.0 GB"},
        {4294967295u, L"4.0 GB"},
        // Halves round to even, as printf rounds them.
        {1280, L"1.2 KB"},
        {1792, L"1.8 KB"},
        {1126, L"1.1 KB"},
        {1075, L"1.0 KB"},
        {2621440, L"2.5 MB"},
        {1610612736, L"1.5 GB"},
    };
    const std::string before = std::setlocale(LC_ALL, nullptr);
    for (const char* locale : {"C", "de_DE.UTF-8"})
    {
        ASSERT_EQ(setenv("LC_ALL", locale, 1), 0);
        // What QCoreApplication does with the environment.
        if (!std::setlocale(LC_ALL, ""))
        {
            ADD_FAILURE() << "locale " << locale << " is not installed";
            continue;
        }
        for (const Case& c : cases)
            EXPECT_STREQ(FormatByteSize(c.bytes).GetString(), c.text) << locale << " " << c.bytes;
    }
    unsetenv("LC_ALL");
    std::setlocale(LC_ALL, before.c_str());
}

TEST(GallerySizeText, DataFilesLocation)
{
    vxtest::Sandbox sandbox;
    vxtest::TempDir program("program");
    CApplicationEnvironment::SetApplicationFolder(QString::fromStdString(program.path()));
    const CAtlString local = CAtlString(program.path().c_str()) + L"/Gallery Data Files";

    EXPECT_STREQ(GetGalleryDataFilesUrl(3).GetString(), L"Gallery Data Files");
    EXPECT_EQ(GetGalleryDataFilesUrl(1), local);
    const CAtlString server = GetGalleryDataFilesUrl(2);
    EXPECT_EQ(server.Find(L"http://"), 0);
    // Without a description next to the program the server is asked.
    EXPECT_EQ(GetGalleryDataFilesUrl(0), server);
    program.write("Gallery Data Files/gallery_categories.xml", "<g/>");
    EXPECT_EQ(GetGalleryDataFilesUrl(0), local);
    EXPECT_EQ(GetGalleryDataFilesUrl(7), local);
}

} // namespace
