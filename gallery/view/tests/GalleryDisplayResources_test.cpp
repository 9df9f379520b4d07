/*
 * Checks CGalleryDisplayResources on its own: the numbered display texts, their translation
 * through the installed QTranslator, the choice of the missing-file help page, and the fonts,
 * colours and images it holds. Fonts and colours are expected right after construction, while
 * images stay null until LoadImages is given a folder. The fixture clears the application folder
 * after each test, since one test points it at a temporary directory.
 */
#include "gallery/view/GalleryDisplayResources.h"

#include "drawing/VDBrush.h"
#include "drawing/VDFont.h"
#include "drawing/VDImage.h"
#include "platform/app/AppEnvironment.h"
#include "testing/Sandbox.h"

#include <QCoreApplication>
#include <QImage>
#include <QString>
#include <QTranslator>

#include <gtest/gtest.h>
#include <string>

namespace
{

std::string str(const CAtlString& s)
{
    return QString(s).toStdString();
}

class GalleryDisplayResourcesTest : public vxtest::SandboxTest
{
protected:
    // The missing-file test points the application folder at a TempDir that is gone afterwards;
    // clearing it keeps later tests from resolving paths against it.
    ~GalleryDisplayResourcesTest() override { CApplicationEnvironment::SetApplicationFolder(QString()); }
};

TEST_F(GalleryDisplayResourcesTest, TextsByNumber)
{
    CGalleryDisplayResources resources;
    // Ids 0, 34 and -1 lie outside 1 to 33 and must give an empty string; the rest are spot
    // checks, with their printf-style placeholders kept as they are.
    const std::pair<int, const char*> cases[] = {
        {0, ""},
        {34, ""},
        {-1, ""},
        {1, "Did you mean:"},
        {4, "Search Results for %s"},
        {10, "My Content"},
        {13, "%d items"},
        {20, "1 item"},
        {25, "File attachments are not preserved in the Gallery.\nYour file attachment will be lost."},
        {26, "Error"},
        {33, "Not Connected"},
    };
    for (const auto& [id, text] : cases)
        EXPECT_EQ(text, str(resources.GetString(id))) << id;
    // Every id from 1 through 33 must have text, so a gap anywhere in the table fails here.
    for (int id = 1; id <= 33; ++id)
        EXPECT_FALSE(resources.GetString(id).IsEmpty()) << id;
}

TEST_F(GalleryDisplayResourcesTest, TextsGoThroughTheProgramsTranslator)
{
    QTranslator translator;
    // ASSERT stops the test if the translation file named by VX_GALLERY_TEXTS_QM cannot be loaded
    // or installed, instead of reporting a run of mismatches.
    ASSERT_TRUE(translator.load(QString::fromUtf8(VX_GALLERY_TEXTS_QM)));
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    CGalleryDisplayResources resources;
    EXPECT_EQ("Erreur", str(resources.GetString(eError)));
    EXPECT_EQ("%d éléments", str(resources.GetString(eItemCount)));
    EXPECT_EQ("Les pièces jointes ne sont pas conservées dans la Galerie.\nVotre pièce jointe sera perdue.",
              str(resources.GetString(eAttachmentsLost)));
    EXPECT_EQ("My Content", str(resources.GetString(eMyContent))) << "only the QObject context counts";
    QCoreApplication::removeTranslator(&translator);
    // The same object answers in English once the translator is removed, so texts are looked up on
    // each call, not kept from construction.
    EXPECT_EQ("Error", str(resources.GetString(eError)));
}

TEST_F(GalleryDisplayResourcesTest, TheMissingFilePageLiesBelowTheProgramOrTheBoardSoftware)
{
    vxtest::TempDir program("program dir");
    CApplicationEnvironment::SetApplicationFolder(QString::fromStdString(program.path()));
    const std::string own = program.path() + "/Help/Pagora/FileNotFound.htm";
    const std::string fixed = sandbox.prefix() + "/Veltra Didir Software/Help/Pagora/FileNotFound.htm";
    auto url = [](const std::string& path)
    { return "file://" + QString::fromStdString(path).replace(" ", "%20").toStdString(); };
    CGalleryDisplayResources resources;

    // With neither page on disk the program's path is returned; with only the fixed page it wins;
    // once the program's own page exists it is preferred again, so the disk is checked on every
    // call.
    EXPECT_EQ(url(own), str(resources.GetString(eFileNotFoundPage))) << "neither: the program's";
    ASSERT_TRUE(vxtest::makeDirs(sandbox.prefix() + "/Veltra Didir Software/Help/Pagora"));
    {
        FILE* f = fopen(fixed.c_str(), "w");
        ASSERT_TRUE(f);
        fclose(f);
    }
    EXPECT_EQ(url(fixed), str(resources.GetString(eFileNotFoundPage)));
    program.write("Help/Pagora/FileNotFound.htm", "<html/>");
    EXPECT_EQ(url(own), str(resources.GetString(eFileNotFoundPage)));
}

TEST_F(GalleryDisplayResourcesTest, FontsAndColoursComeWithTheObjectAndImagesWithLoadImages)
{
    CGalleryDisplayResources resources;
    ASSERT_TRUE(resources.m_pNormalFont && resources.m_pBoldFont && resources.m_pUnderlineFont &&
                resources.m_pItalicFont);
    EXPECT_EQ("Verdana", resources.m_pNormalFont->GetQFont().family().toStdString());
    EXPECT_DOUBLE_EQ(11.0, resources.m_pNormalFont->GetQFont().pointSizeF());
    EXPECT_EQ(QFont::Bold, resources.m_pBoldFont->GetQFont().weight());
    EXPECT_TRUE(resources.m_pUnderlineFont->GetQFont().underline());
    EXPECT_EQ(QFont::StyleItalic, resources.m_pItalicFont->GetQFont().style());
    EXPECT_EQ(0xFFF0F0F0u, resources.m_clrBackground.argb);
    EXPECT_EQ(0xFF4E89E6u, resources.m_clrHighlight.argb);
    EXPECT_EQ(0xFFC4C4C4u, resources.m_clrGreyHighlight.argb);
    EXPECT_EQ(nullptr, resources.m_pFolderIconSmall);
    EXPECT_EQ(nullptr, resources.m_pSoundFileImage);
    EXPECT_EQ(nullptr, resources.m_pCategoryHeadingBrush);
    EXPECT_EQ(68.0f, g_thumbnailCellSize.width);
    EXPECT_EQ(68.0f, g_thumbnailCellSize.height);

    vxtest::TempDir images;
    QImage picture(5, 3, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    // One file has no suffix and gets its format explicitly; the other takes PNG from its suffix.
    ASSERT_TRUE(picture.save(QString::fromStdString(images.file("gallery_foldericon_small")), "PNG"));
    ASSERT_TRUE(picture.save(QString::fromStdString(images.file("gallery_soundfile.png"))));
    resources.LoadImages(CVeltraDirectoryPath(CAtlString(images.path().c_str())));
    ASSERT_TRUE(resources.m_pFolderIconSmall && resources.m_pSoundFileImage && resources.m_pExpandWidget);
    EXPECT_EQ(5u, resources.m_pFolderIconSmall->GetWidth());
    EXPECT_EQ(3u, resources.m_pSoundFileImage->GetHeight());
    // No expand-widget file was written, yet the pointer is set: a missing file gives an empty
    // bitmap rather than null.
    EXPECT_EQ(0u, resources.m_pExpandWidget->GetWidth()) << "a missing file gives an empty image";
    EXPECT_NE(nullptr, resources.m_pCategoryHeadingBrush);
    // Loading again over the same folder must still give the same sizes.
    resources.LoadImages(CVeltraDirectoryPath(CAtlString(images.path().c_str()))); // again: nothing leaks
    EXPECT_EQ(5u, resources.m_pFolderIconSmall->GetWidth());
}

} // namespace
