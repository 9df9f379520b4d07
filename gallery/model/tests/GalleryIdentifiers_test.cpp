/*
 * Checks the gallery's identifier helpers: the string hash, cache file names derived from manifest
 * paths, generated and fixed identifier URIs, and the mapping of language tags to LCIDs. It also
 * checks two process-wide CGallery settings, the current language and the default manifest path.
 * Tests that touch the user folder or the registry run in a SandboxTest fixture, so their files
 * and settings stay inside the sandbox. The language test puts the earlier language back at its
 * end because the setting is shared by every test.
 */
#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryIdentifierBase.h"
#include "gallery/model/GalleryIdentifiers.h"
#include "gallery/model/startup/GalleryLocations.h"
#include "platform/files/Registry.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using vxtest::SandboxTest;

TEST(GalleryIdentifiers, HashString)
{
    // Empty and null strings both leave the seed 5381 unchanged.
    EXPECT_EQ(GalleryHashString(L""), 5381u);
    EXPECT_EQ(GalleryHashString(nullptr), 5381u);
    // Each character is folded in as h * 33 + c: for "abc", 5381 becomes 177670, then 5863208,
    // then 193485963, which is 0x0B885C8B.
    EXPECT_EQ(GalleryHashString(L"abc"), 0x0B885C8Bu);
    // A code point above 0xFFFF is a single wchar_t here, so it takes exactly one round from the
    // seed.
    const wchar_t astral[] = {0x1D11E, 0};
    EXPECT_EQ(GalleryHashString(astral), 5381u * 33u + 0x1D11Eu);
}

class GalleryCacheNames : public SandboxTest
{
};

// A cache name is made of four parts: the lowercased name of the manifest's folder, an underscore,
// the path hash as eight lowercase hex digits, and ".cache". The file is placed in the user
// gallery folder.
TEST_F(GalleryCacheNames, FolderNameAndPathHash)
{
    const CAtlString folder = GetUserGalleryFolder().GetString();
    struct Case
    {
        const wchar_t* manifest;
        const wchar_t* name;
    } cases[] = {
        {L"/a/b/imsmanifest.xml", L"b_a228dbd4.cache"},
        {L"/imsmanifest.xml", nullptr},
        {L"/x/My Content/imsmanifest.xml", nullptr},
        {L"/X/B/IMSMANIFEST.XML", nullptr},
    };
    for (const Case& c : cases)
    {
        CVeltraFilePath path;
        GalleryGetCacheFilePath(path, CVeltraFilePath(c.manifest));
        EXPECT_STREQ(path.GetDirectory().GetString(), folder) << c.manifest;
        const CAtlString name = path.GetFileName();
        if (c.name)
            EXPECT_STREQ(name, c.name);
        CAtlString expected;
        // The hash is taken over the path as given. So "/X/B/IMSMANIFEST.XML" is hashed with its
        // capitals, even though the folder part of its name comes out lowercase.
        expected.Format(L"_%08x.cache", GalleryHashString(CVeltraFilePath(c.manifest).GetString()));
        EXPECT_STREQ(name.Right(expected.GetLength()), expected.MakeLower()) << c.manifest;
    }
    // A manifest at the root has no folder name, so its cache name starts with the underscore; a
    // space in a folder name is kept.
    CVeltraFilePath path;
    EXPECT_STREQ(GalleryGetCacheFilePath(path, CVeltraFilePath(L"/imsmanifest.xml")).GetFileName().Left(1),
                 L"_");
    EXPECT_STREQ(GalleryGetCacheFilePath(path, CVeltraFilePath(L"/x/My Content/imsmanifest.xml"))
                     .GetFileName()
                     .Left(11),
                 L"my content_");
    EXPECT_STREQ(
        GalleryGetCacheFilePath(path, CVeltraFilePath(L"/X/B/IMSMANIFEST.XML")).GetFileName().Left(2), L"b_");
}

TEST(GalleryIdentifiers, GeneratedAndFixedIdentifiers)
{
    const CAtlString base(GALLERY_IDENTIFIER_BASE);
    CAtlString id;
    GalleryMakeIdentifierUri(id, L"manifest");
    // "/uniqueid?type=manifest&id=" is 27 characters long, and the generated id after it adds 36
    // more.
    EXPECT_STREQ(id.Left(base.GetLength() + 27), base + L"/uniqueid?type=manifest&id=");
    EXPECT_EQ(id.GetLength(), base.GetLength() + 27 + 36);
    // A null type is written as "unknown".
    GalleryMakeIdentifierUri(id, nullptr);
    EXPECT_NE(id.Find(L"type=unknown&id="), -1);

    CAtlString child;
    GalleryMakeChildIdentifier(child, L"http://p", L"leaf");
    EXPECT_STREQ(child, L"http://p/leaf");
    // With no parent and no leaf, both halves are generated: an activity identifier, a slash, then
    // another 36-character id.
    GalleryMakeChildIdentifier(child, nullptr, nullptr);
    const CAtlString prefix = base + L"/uniqueid?type=activity&id=";
    EXPECT_STREQ(child.Left(prefix.GetLength()), prefix);
    EXPECT_EQ(child.GetLength(), prefix.GetLength() + 36 + 1 + 36);
    EXPECT_EQ(child[prefix.GetLength() + 36], L'/');

    // The fixed My Content identifiers write the space as %20.
    EXPECT_STREQ(GalleryMyContentManifestId(), base + L"/default?manifest=My%20Content");
    EXPECT_STREQ(GalleryMyContentOrganizationId(), base + L"/default?organization=My%20Content");
    EXPECT_STREQ(GalleryMyContentActivityId(), base + L"/My%20Content");
}

// Tags match without regard to case, with '-' or '_' between parts, and a script part as in
// "zh-Hant-TW" still reaches the region. A bare "zh" takes the zh-CN value. Unknown, empty, null
// and separator-only tags fall back to the en-GB value 0x0809.
TEST(GalleryIdentifiers, LanguageToLcid)
{
    struct Case
    {
        const wchar_t* tag;
        int lcid;
    } cases[] = {
        {L"zh-TW", 0x0404}, {L"zh-CN", 0x0804}, {L"zh", 0x0804},    {L"en-US", 0x0409},
        {L"EN_us", 0x0409}, {L"en-GB", 0x0809}, {L"pt-BR", 0x0416}, {L"pt-PT", 0x0816},
        {L"es-MX", 0x080A}, {L"es_ES", 0x0C0A}, {L"fr-CA", 0x040C}, {L"xx", 0x0809},
        {L"", 0x0809},      {nullptr, 0x0809},  {L"-_-", 0x0809},   {L"zh-Hant-TW", 0x0404},
        {L"pl", 0x0415},    {L"ga", 0x083C},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GalleryLanguageToLcid(c.tag), c.lcid) << (c.tag ? c.tag : L"(null)");
}

class GalleryLanguage : public SandboxTest
{
};

TEST_F(GalleryLanguage, SetLanguageKeepsOldTextsReadable)
{
    const wchar_t* before = CGallery::GetLanguage();
    ASSERT_EQ(CGallery::SetLanguage(L"zh-TW", false), S_OK);
    EXPECT_STREQ(CGallery::GetLanguage(), L"zh-TW");
    EXPECT_EQ(CGallery::GetLCID(), 0x0404);
    const wchar_t* held = CGallery::GetLanguage();
    // Resetting with null selects "en", whose LCID is the same 0x0809 fallback that unknown tags
    // get.
    ASSERT_EQ(CGallery::SetLanguage(nullptr, false), S_OK);
    EXPECT_STREQ(CGallery::GetLanguage(), L"en");
    EXPECT_EQ(CGallery::GetLCID(), 0x0809);
    EXPECT_STREQ(held, L"zh-TW"); // a reader's pointer stays valid
    CGallery::SetLanguage(before, false);

    CAtlString ui;
    EXPECT_STREQ(GalleryGetUiLanguage(ui), L"en");
}

// The choice is between the built-in My Content path and the DefaultManifest registry setting.
// With no setting, the built-in path is returned. With a setting, the setting's file is returned
// if it exists, otherwise the built-in file if that exists, otherwise the setting anyway.
TEST_F(GalleryLanguage, DefaultManifestPathSetting)
{
    RegistrySetDefaultStore(L"Veltra Technologies", L"Veltra Pagora");
    const CVeltraFilePath fallback = GetMyContentManifestPath();
    const std::string other = sandbox.root() + "/elsewhere/imsmanifest.xml";
    const CAtlString otherText(other.c_str());
    CVeltraFilePath path;

    CGallery::GetDefaultManifestPath(path);
    EXPECT_STREQ(path.GetString(), fallback.GetString()); // no setting

    ASSERT_EQ(RegistryWriteString(RegistryRootUser, GalleryKeyPath, L"DefaultManifest", otherText,
                                  GalleryProductName),
              0);
    CGallery::GetDefaultManifestPath(path);
    EXPECT_STREQ(path.GetString(), otherText); // neither exists: the setting

    // Only the built-in manifest is created here, so the existence check now favours it over the
    // still missing target of the setting.
    vxtest::makeDirs(fallback.GetDirectory().GetStringA().GetString());
    FILE* f = fopen(fallback.GetStringA().GetString(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    CGallery::GetDefaultManifestPath(path);
    EXPECT_STREQ(path.GetString(), fallback.GetString()); // setting's file missing, default exists

    vxtest::makeDirs(sandbox.root() + "/elsewhere");
    f = fopen(other.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    CGallery::GetDefaultManifestPath(path);
    EXPECT_STREQ(path.GetString(), otherText);
}

} // namespace
