// Records of installed collections: their names, what the reader takes from
// a record, and the map of a gallery's records.
#include "gallery/model/GalleryManifest.h"
#include "gallery/model/InstalledCollections.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace
{

namespace fs = std::filesystem;

// Converts through CAtlStringA so results compare against plain std::string literals and print
// readably when an expectation fails.
std::string Narrow(const CAtlString& s)
{
    return CAtlStringA(s).GetString();
}

TEST(InstalledCollections, RecordNames)
{
    // Each case pairs an identifier with the exact record file name GetRecordFileName must return;
    // the whole name is compared, including prefix, hash digits and .xml suffix.
    const struct
    {
        const wchar_t* identifier;
        const char* name;
    } cases[] = {
        {L"abc", "imsmanifestb885c8bb88650b.xml"},
        {L"", "imsmanifest15051505.xml"},
        // A character above 127 in the first half enters the reversed hash
        // sign-extended from its low byte; in the second half it does not.
        {L"\u00e9ab", "imsmanifestb8a9ef1b886031.xml"},
        {L"caf\u00e9x", "imsmanifestf357b3010fbffb0.xml"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Narrow(CGalleryInstalledManifest::GetRecordFileName(c.identifier)), c.name);
    // A null identifier must give the same name as the empty one in the table, so a caller without
    // an identifier still gets a fixed record name.
    EXPECT_EQ(Narrow(CGalleryInstalledManifest::GetRecordFileName(nullptr)), "imsmanifest15051505.xml");
}

TEST(InstalledCollections, RecordPathCreatesTheFolder)
{
    vxtest::TempDir dir("galrec");
    CVeltraFilePath path;
    // GetRecordPath puts the record under the gallery folder's Uninstall subfolder, and the checks
    // below show it also creates that subfolder.
    CGalleryInstalledManifest::GetRecordPath(path, L"abc",
                                             CVeltraDirectoryPath(CAtlString(dir.file("g").c_str())));
    EXPECT_EQ(Narrow(path.GetString()), dir.file("g/Uninstall/imsmanifestb885c8bb88650b.xml"));
    EXPECT_TRUE(fs::is_directory(dir.file("g/Uninstall")));
}

// Wraps the general and lifeCycle fragments in metadata/lom:lom so each case can drop, reorder or
// swap one part; passing "" leaves that part out.
std::string Lom(const std::string& general, const std::string& lifeCycle)
{
    return "<metadata><lom:lom>" + general + lifeCycle + "</lom:lom></metadata>";
}

const std::string kGeneral =
    "<lom:general><lom:identifier><lom:catalog>URI</lom:catalog><lom:entry>X</lom:entry>"
    "</lom:identifier></lom:general>";
const std::string kLifeCycle = "<lom:lifeCycle><lom:version><lom:string language=\"en\">2.0</lom:string>"
                               "<lom:string language=\"fr\">2.1</lom:string></lom:version></lom:lifeCycle>";
const std::string kVersions = "<veltragallery:stringversions><lom:string language=\"en\">1.0</lom:string>"
                              "<lom:string language=\"fr\">1.1</lom:string></veltragallery:stringversions>";

TEST(InstalledCollections, Reader)
{
    // The cases pin the reader's rules. stringversions count only before metadata. Once the
    // identifier is known, the first version string ends the read, so general then lifeCycle gives
    // 2.0. With lifeCycle before general, each string overwrites and 2.1 is left. A failing read
    // still keeps what it took, such as identifier X when no version is found. An identifier under
    // metaMetadata is ignored.
    const struct
    {
        const char* what;
        std::string xml;
        HRESULT status;
        const wchar_t* identifier;
        const wchar_t* version;
        // Number of stringversions entries expected in the record's map; 2 only when they come
        // before metadata.
        size_t stringVersions;
    } cases[] = {
        {"whole record", "<manifest>" + kVersions + Lom(kGeneral, kLifeCycle) + "</manifest>", S_OK, L"X",
         L"2.0", 2},
        {"string versions after metadata are never reached",
         "<manifest>" + Lom(kGeneral, kLifeCycle) + kVersions + "</manifest>", S_OK, L"X", L"2.0", 0},
        {"no version: fails at the end of lom:lom", "<manifest>" + Lom(kGeneral, "") + "</manifest>", E_FAIL,
         L"X", L"", 0},
        {"version first: the last version before the identifier",
         "<manifest>" + Lom("", kLifeCycle).replace(Lom("", kLifeCycle).find("</lom:lom>"), 0, kGeneral) +
             "</manifest>",
         S_OK, L"X", L"2.1", 0},
        {"empty version element counts as found",
         "<manifest>" +
             Lom(kGeneral, "<lom:lifeCycle><lom:version><lom:string language=\"en\"/></lom:version>"
                           "</lom:lifeCycle>") +
             "</manifest>",
         S_OK, L"X", L"", 0},
        {"identifier of metaMetadata is not read",
         "<manifest><metadata><lom:lom><lom:metaMetadata><lom:identifier><lom:entry>M</lom:entry>"
         "</lom:identifier></lom:metaMetadata>" +
             kLifeCycle + "</lom:lom></metadata></manifest>",
         E_FAIL, L"", L"2.1", 0},
        {"not a manifest", "<other>" + Lom(kGeneral, kLifeCycle) + "</other>", E_FAIL, L"", L"", 0},
        {"not XML", "\x01\x02 nothing", E_FAIL, L"", L"", 0},
    };
    vxtest::TempDir dir("galrec");
    for (const auto& c : cases)
    {
        // Each case rewrites the same file, and a fresh record is made per case so nothing carries
        // over between cases.
        const std::string path = dir.write("record.xml", c.xml);
        CGalleryInstalledManifest record;
        EXPECT_EQ(record.Load(CVeltraFilePath(CAtlString(path.c_str()))), c.status) << c.what;
        EXPECT_EQ(Narrow(record.GetIdentifier()), Narrow(CAtlString(c.identifier))) << c.what;
        EXPECT_EQ(Narrow(record.GetVersion()), Narrow(CAtlString(c.version))) << c.what;
        // GetStringVersions is checked on failing cases too, so it must return a usable map after
        // any Load.
        EXPECT_EQ(record.GetStringVersions()->GetCount(), c.stringVersions) << c.what;
        if (c.stringVersions == 2)
        {
            CAtlString fr;
            EXPECT_TRUE(record.GetStringVersions()->Lookup(CAtlString(L"fr"), fr));
            EXPECT_EQ(fr, CAtlString(L"1.1"));
        }
    }
    // A path with no file behind it must fail the same way as malformed content.
    CGalleryInstalledManifest missing;
    EXPECT_EQ(missing.Load(CVeltraFilePath(CAtlString(dir.file("none.xml").c_str()))), E_FAIL);
}

TEST(InstalledCollections, ReadAll)
{
    vxtest::Sandbox sandbox;
    const std::string gallery = sandbox.root() + "/gallery";
    vxtest::makeDirs(gallery);
    CGalleryManifest* g = nullptr;
    // ReadAll looks for Uninstall beside the manifest path set next, so the gallery folder must
    // exist while the manifest file itself need not.
    CGalleryManifest::Create(&g);
    g->SetManifestPath(CAtlString((gallery + "/imsmanifest.xml").c_str()));

    // No "Uninstall" folder: an empty map, and no folder made.
    CGalleryInstalledManifestMap map;
    // With no Uninstall folder, ReadAll still returns S_OK and leaves the map empty, and unlike
    // GetRecordPath it does not create the folder.
    EXPECT_EQ(CGalleryInstalledManifest::ReadAll(g, map), S_OK);
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_FALSE(fs::exists(gallery + "/Uninstall"));

    // Builds a minimal record that Load accepts: an identifier under lom:general before a version
    // under lom:lifeCycle.
    auto record = [](const std::string& id, const std::string& version)
    {
        return "<manifest><metadata><lom:lom><lom:general><lom:identifier><lom:entry>" + id +
               "</lom:entry></lom:identifier></lom:general><lom:lifeCycle><lom:version><lom:string>" +
               version + "</lom:string></lom:version></lom:lifeCycle></lom:lom></metadata></manifest>";
    };
    vxtest::makeDirs(gallery + "/Uninstall");
    std::ofstream(gallery + "/Uninstall/imsmanifest1.xml") << record("A", "1");
    std::ofstream(gallery + "/Uninstall/imsmanifest2.xml") << record("B", "1");
    std::ofstream(gallery + "/Uninstall/imsmanifest3.xml") << record("A", "2"); // the later one wins
    std::ofstream(gallery + "/Uninstall/imsmanifest4.xml") << "<manifest/>";    // unreadable: left out
    std::ofstream(gallery + "/Uninstall/updateinfo.xml") << record("C", "1");   // not a record name
    // The same map is reused; it was empty, so only the files written above decide its contents.
    EXPECT_EQ(CGalleryInstalledManifest::ReadAll(g, map), S_OK);
    // Two keys, A and B: the two A records collapse to one, the bare manifest fails to load and
    // updateinfo.xml is skipped by its name.
    EXPECT_EQ(map.GetCount(), 2u);
    const auto* a = map.Lookup(CAtlString(L"A"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_value.GetVersion(), CAtlString(L"2"));
    // The kept entry remembers which file it came from, here the one holding version 2.
    EXPECT_EQ(Narrow(a->m_value.GetRecordFilePath().GetFileName()), "imsmanifest3.xml");
    EXPECT_NE(map.Lookup(CAtlString(L"B")), nullptr);
    EXPECT_EQ(map.Lookup(CAtlString(L"C")), nullptr);
    CGalleryManifest::Destroy(&g);
}

} // namespace
