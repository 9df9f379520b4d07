// The earlier-content converter on a started gallery: a test reading step
// supplies organizations and categories; the run folds them under one
// category, saves, registers and empties the old thumbnails.
#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryOrganization.h"
#include "gallery/model/GalleryServicesFactory.h"
#include "gallery/model/startup/GalleryRegistryEntries.h"
#include "gallery/install/EarlierContentConversion.h"
#include "gallery/install/GalleryInstallRegistration.h"
#include "platform/files/Registry.h"
#include "gallery/install/tests/PythonCheck.h"
#include "testing/Sandbox.h"

#include <QString>

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{

// Goes through QString so that wide identifiers, titles and folder paths can be compared with
// narrow string literals in the expectations.
std::string Narrow(const wchar_t* text)
{
    return QString::fromWCharArray(text).toStdString();
}

// Creates an activity, uses id as both its identifier and its English title, ties it to the
// organization and parent, and appends it to list. A top-level call (parent null) recurses once to
// add a child named id + "-child" under the new activity; that inner call has a parent, so the
// recursion stops at depth one. For example, "o2-c1" gets "o2-c1-child". If Create fails, its
// HRESULT is returned before anything is added.
HRESULT AddCategory(CGalleryOrganization* organization, CGalleryActivityList* list, const std::wstring& id,
                    CGalleryActivity* parent)
{
    CGalleryActivity* activity = nullptr;
    HRESULT hr = CGalleryActivity::Create(&activity);
    if (FAILED(hr))
        return hr;
    activity->metadata->SetIdentifier(id.c_str());
    activity->metadata->GetTitles()->Set(L"en", id.c_str());
    activity->SetOrganization(organization);
    activity->SetParent(parent);
    hr = list->Add(activity);
    if (SUCCEEDED(hr) && !parent)
        hr = AddCategory(organization, activity->GetChildActivities(), id + L"-child", activity);
    return hr;
}

// Organizations "o1".."oN", each with categories "oK-c1".."oK-cM" (each
// with one child category).
EarlierContentReader Reader(int organizations, int categories)
{
    // The lambda captures the two counts by value and ignores the directory path. Organization o
    // reports progress o/organizations only after its categories are added, so Reader(3, 2)
    // reports 1/3, 2/3 and then 1. A failing report makes the reader return E_FAIL at once, and
    // the organizations read so far stay in the manifest. Reader(0, 0) skips the loop and returns
    // S_OK with no organization.
    return
        [=](const CVeltraDirectoryPath&, CGalleryManifest* manifest, IGalleryManifestOpenObserver* observer)
    {
        for (int o = 1; o <= organizations; ++o)
        {
            CGalleryOrganization* organization = nullptr;
            HRESULT hr = CGalleryOrganization::Create(&organization);
            if (FAILED(hr))
                return hr;
            const std::wstring id = L"o" + std::to_wstring(o);
            organization->metadata->SetIdentifier(id.c_str());
            organization->SetManifest(manifest);
            manifest->GetOrganizations()->Add(organization);
            for (int c = 1; c <= categories; ++c)
                AddCategory(organization, organization->GetActivities(), id + L"-c" + std::to_wstring(c),
                            nullptr);
            if (FAILED(observer->OnManifestOpenProgress(float(o) / float(organizations))))
                return E_FAIL;
        }
        return S_OK;
    };
}

class EarlierContentTest : public vxtest::SandboxTest
{
protected:
    // The registry store is set before the services are registered, and both come before
    // CGallery::Initialize. The folder is the converter's own earlier-content folder. A thumbnail
    // file is planted in it so each test can tell whether a run emptied Thumbnails.
    void SetUp() override
    {
        RegistrySetDefaultStore(L"Veltra Technologies", L"Veltra Pagora");
        RegisterGalleryInstallServices();
        ASSERT_EQ(S_OK, CGallery::Initialize(false));
        folder = Narrow(CGalleryOldPagoraContent::GetEarlierContentFolder().GetString());
        ASSERT_TRUE(vxtest::makeDirs(folder + "/Thumbnails"));
        WriteFile(folder + "/Thumbnails/old.png", "png");
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order: the gallery is released before the services factory is
        // cleared.
        CGallery::Release();
        GallerySetServicesFactory(nullptr);
    }
    // ASSERT_TRUE in a void helper only returns from the helper. A failed open therefore skips the
    // write, but the calling test keeps running.
    static void WriteFile(const std::string& path, const std::string& text)
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    // A successful stat means the path exists, whether it is a file or a directory.
    static bool Exists(const std::string& path)
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }
    // Counts the registry entries of the DediVozadirExtensionType kind. The failure cases use it
    // to show that nothing was registered.
    static size_t RegisteredCount()
    {
        CAtlArray<CGalleryRegistryEntry> entries;
        EnumGalleryRegistryEntries(CGalleryExtensionInfo::DediVozadirExtensionType, entries);
        return entries.GetCount();
    }

    std::string folder;
};

// Reader(3, 2) gives three organizations with two categories each. After the run they must all sit
// under the single organization "o1", beneath one top category, in reading order.
TEST_F(EarlierContentTest, OrganizationsFoldUnderOneCategorySavedAndRegistered)
{
    CGalleryOldPagoraContent* converter = nullptr;
    ASSERT_EQ(S_OK, CGalleryOldPagoraContent::Create(&converter));
    EXPECT_EQ(GalleryNodeKind::EarlierContent, converter->GetNode()->kind);
    converter->SetReader(Reader(3, 2));
    const size_t manifestsBefore = CGallery::GetManifests()->GetCount();
    // Start returns S_OK even when the run fails, as the other tests show, so the outcome of the
    // run is read from GetResult.
    ASSERT_EQ(S_OK, converter->Start(true));
    ASSERT_EQ(S_OK, converter->GetResult());
    EXPECT_TRUE(converter->IsConverted());
    EXPECT_TRUE(converter->IsHidden());
    EXPECT_FLOAT_EQ(1.0f, converter->GetProgress());

    ASSERT_EQ(manifestsBefore + 1, CGallery::GetManifests()->GetCount());
    // The converted manifest is appended at the end of the list, so it sits at the old count.
    CGalleryManifest* manifest = CGallery::GetManifests()->GetAt(manifestsBefore);
    ASSERT_EQ(1u, manifest->GetOrganizations()->GetCount());
    CGalleryOrganization* organization = manifest->GetOrganizations()->GetAt(0);
    EXPECT_EQ("o1", Narrow(organization->metadata->GetIdentifier()));
    ASSERT_EQ(1u, organization->GetActivities()->GetCount());
    CGalleryActivity* top = organization->GetActivities()->GetAt(0);
    EXPECT_EQ("Earlier Pagora Content", Narrow(top->metadata->GetTitles()->Get(L"en")));
    // A find result of 0 means the top category's identifier begins with "http".
    EXPECT_EQ(0u, Narrow(top->metadata->GetIdentifier()).find("http"));
    std::vector<std::string> children;
    for (size_t i = 0; i < top->GetChildActivities()->GetCount(); ++i)
    {
        CGalleryActivity* child = top->GetChildActivities()->GetAt(i);
        children.push_back(Narrow(child->metadata->GetIdentifier()));
        EXPECT_EQ(top, child->GetParent());
        EXPECT_EQ(organization, child->GetOrganization());
        // Grandchildren read under "o2" and "o3" must also point to organization "o1" after the
        // fold.
        EXPECT_EQ(organization, child->GetChildActivities()->GetAt(0)->GetOrganization());
    }
    // The order is organization first, then category within each organization.
    EXPECT_EQ((std::vector<std::string>{"o1-c1", "o1-c2", "o2-c1", "o2-c2", "o3-c1", "o3-c2"}), children);

    // Saved where the earlier content lies; registered; thumbnails emptied.
    EXPECT_TRUE(Exists(folder + "/imsmanifest.xml"));
    const std::string saved = vxtest::readFile(folder + "/imsmanifest.xml").value_or("");
    // "o3-c2-child" is the last grandchild read, so finding it shows that the grandchildren were
    // saved as well.
    EXPECT_NE(std::string::npos, saved.find("o3-c2-child"));
    int status = -1;
    // Python's ElementTree parses the saved file, and exit status 0 means it is well-formed XML.
    servicestest::RunPython("import sys, xml.etree.ElementTree as E\nE.parse(sys.argv[1])",
                            {folder + "/imsmanifest.xml"}, &status);
    EXPECT_EQ(status, 0);
    CAtlArray<CGalleryRegistryEntry> entries;
    EnumGalleryRegistryEntries(CGalleryExtensionInfo::DediVozadirExtensionType, entries);
    ASSERT_EQ(1u, entries.GetCount());
    EXPECT_EQ(folder + "/imsmanifest.xml", Narrow(entries[0].ImsManifestXml));
    EXPECT_EQ(36, entries[0].Name.GetLength());
    EXPECT_TRUE(entries[0].Enabled);
    // The Thumbnails directory itself is kept; only its contents are removed.
    EXPECT_TRUE(Exists(folder + "/Thumbnails"));
    EXPECT_FALSE(Exists(folder + "/Thumbnails/old.png"));
    // The static Release takes the pointer's address and sets it to null.
    CGalleryOldPagoraContent::Release(&converter);
    EXPECT_EQ(nullptr, converter);
}

TEST_F(EarlierContentTest, NothingReadWritesNothing)
{
    // Three ways for the reading step to yield nothing: no reader at all, a reader that adds no
    // organization, and a reader that returns E_ABORT. Each must leave the manifest list, the
    // registry, the thumbnail and the folder as they were.
    const struct
    {
        const char* what;
        EarlierContentReader reader;
    } cases[] = {
        {"no reading step", nullptr},
        {"reader gives no organization", Reader(0, 0)},
        {"reader fails",
         [](const CVeltraDirectoryPath&, CGalleryManifest*, IGalleryManifestOpenObserver*) -> HRESULT
         { return E_ABORT; }},
    };
    for (const auto& c : cases)
    {
        CGalleryOldPagoraContent* converter = nullptr;
        ASSERT_EQ(S_OK, CGalleryOldPagoraContent::Create(&converter));
        converter->SetReader(c.reader);
        const size_t manifestsBefore = CGallery::GetManifests()->GetCount();
        ASSERT_EQ(S_OK, converter->Start(true));
        EXPECT_TRUE(FAILED(converter->GetResult())) << c.what;
        EXPECT_FALSE(converter->IsConverted()) << c.what;
        EXPECT_EQ(manifestsBefore, CGallery::GetManifests()->GetCount()) << c.what;
        EXPECT_EQ(0u, RegisteredCount()) << c.what;
        EXPECT_TRUE(Exists(folder + "/Thumbnails/old.png")) << c.what;
        EXPECT_FALSE(Exists(folder + "/imsmanifest.xml")) << c.what;
        // Unlike the static Release, this call does not null converter. A new converter is created
        // on each pass of the loop.
        converter->Release(); // through the gallery's interface
    }
}

TEST_F(EarlierContentTest, CreateReleaseAndStopRequests)
{
    CGalleryOldPagoraContent* converter = nullptr;
    ASSERT_EQ(S_OK, CGalleryOldPagoraContent::Create(&converter));
    // Create into a pointer that is already set returns E_INVALIDARG and leaves the pointer
    // unchanged; a null out-pointer is rejected the same way.
    CGalleryOldPagoraContent* occupied = converter;
    EXPECT_EQ(E_INVALIDARG, CGalleryOldPagoraContent::Create(&occupied));
    EXPECT_EQ(converter, occupied);
    EXPECT_EQ(E_INVALIDARG, CGalleryOldPagoraContent::Create(nullptr));

    // OnProgress returns S_OK before Cancel and E_FAIL after it. It still records the value either
    // way, so progress then reads 0.5.
    EXPECT_EQ(S_OK, converter->OnProgress(0.25f));
    converter->Cancel();
    EXPECT_EQ(E_FAIL, converter->OnProgress(0.5f));
    EXPECT_FLOAT_EQ(0.5f, converter->GetProgress());
    // A reading step that reports to the stopped converter ends the run.
    converter->SetReader(Reader(2, 1));
    // Reader(2, 1) reports progress after the first organization. The converter is still
    // cancelled, so the report fails, the reader returns E_FAIL, and that becomes the run's
    // result.
    ASSERT_EQ(S_OK, converter->Start(true));
    EXPECT_EQ(E_FAIL, converter->GetResult());
    EXPECT_FALSE(converter->IsConverted());

    CGalleryOldPagoraContent::Release(&converter);
    EXPECT_EQ(nullptr, converter);
    CGalleryOldPagoraContent::Release(&converter); // null stays null
    EXPECT_EQ(nullptr, converter);
}

} // namespace
