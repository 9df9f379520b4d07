// Item identifiers of registered collections lead to the opened collection;
// everything else to My Content.
#include "gallery/model/startup/RegisteredCollectionLookup.h"

#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryManifest.h"
#include "gallery/model/startup/GalleryRegistryEntries.h"
#include "platform/files/Registry.h"
#include "testing/Sandbox.h"

#include <QString>

#include <gtest/gtest.h>

namespace
{

// Opens the Maths and Science manifests into a list of its own and registers four collection names
// against paths, so that each lookup case varies one thing: the case of the name, the case of the
// path, whether it is opened, or its group.
class RegisteredCollectionLookupTest : public vxtest::SandboxTest
{
protected:
    void SetUp() override
    {
        RegistrySetDefaultStore(L"Veltra Technologies", L"Veltra Pagora");
        ASSERT_EQ(S_OK, CGalleryManifestList::Create(&opened));
        // myContent gets no path and stays out of opened; it is reached only as the fallback
        // installed by SetMyContentNodes.
        for (CGalleryManifest** m : {&myContent, &maths, &science})
            ASSERT_EQ(S_OK, CGalleryManifest::Create(m));
        ASSERT_EQ(S_OK, maths->SetManifestPath(L"/srv/Maths/imsmanifest.xml"));
        ASSERT_EQ(S_OK, science->SetManifestPath(L"/srv/Science/imsmanifest.xml"));
        ASSERT_EQ(S_OK, opened->Add(maths));
        ASSERT_EQ(S_OK, opened->Add(science));
        CGallery::SetMyContentNodes(myContent, nullptr, nullptr);
        // Registered with backslashes, yet the cases expect it to find maths, whose path uses
        // slashes.
        Register(L"MathsCol", L"\\srv\\Maths\\imsmanifest.xml",
                 CGalleryExtensionInfo::DediVozadirExtensionType);
        Register(L"Closed", L"/srv/Closed/imsmanifest.xml", CGalleryExtensionInfo::DediVozadirExtensionType);
        Register(L"CaseCol", L"/srv/SCIENCE/imsmanifest.xml",
                 CGalleryExtensionInfo::DediVozadirExtensionType);
        // Same path as science, but in the personal group, which the cases expect the lookup to
        // pass over.
        Register(L"Mine", L"/srv/Science/imsmanifest.xml",
                 CGalleryExtensionInfo::PersonalDediVozadirExtensionType);
    }
    void TearDown() override
    {
        // The My Content pointer is cleared before the manifests are destroyed, so it never names
        // a freed one.
        CGallery::SetMyContentNodes(nullptr, nullptr, nullptr);
        CGalleryManifestList::Destroy(&opened);
        for (CGalleryManifest** m : {&myContent, &maths, &science})
            CGalleryManifest::Destroy(m);
    }
    // ASSERT_EQ in a void helper returns only from the helper, so a failed save is reported but
    // SetUp goes on.
    static void Register(const wchar_t* name, const wchar_t* manifest, const CAtlString& group)
    {
        CGalleryRegistryEntry entry;
        entry.Group = group;
        entry.Name = name;
        entry.ImsManifestXml = manifest;
        ASSERT_EQ(S_OK, SaveGalleryRegistryEntry(entry));
    }

public:
    // Public so that the test body can form pointers to them as
    // &RegisteredCollectionLookupTest::maths.
    CGalleryManifestList* opened = nullptr;
    CGalleryManifest* myContent = nullptr;
    CGalleryManifest* maths = nullptr;
    CGalleryManifest* science = nullptr;
};

TEST_F(RegisteredCollectionLookupTest, IdentifiersLeadToTheirCollectionOrMyContent)
{
    const struct
    {
        const wchar_t* identifier;
        // Names a fixture field; the loop below reads it through this->*.
        CGalleryManifest* RegisteredCollectionLookupTest::*expected;
    } cases[] = {
        {L"http://MathsCol/item/1", &RegisteredCollectionLookupTest::maths},
        {L"http://mathscol/item/1", &RegisteredCollectionLookupTest::maths},  // name ignores case
        {L"http://CaseCol/item", &RegisteredCollectionLookupTest::myContent}, // path does not
        {L"http://Closed/item", &RegisteredCollectionLookupTest::myContent},  // not opened
        {L"http://Mine/item", &RegisteredCollectionLookupTest::myContent},    // personal: not searched
        {L"http://Unknown/item", &RegisteredCollectionLookupTest::myContent},
        {L"ftp://MathsCol/item", &RegisteredCollectionLookupTest::myContent},
        {L"", &RegisteredCollectionLookupTest::myContent},
        {nullptr, &RegisteredCollectionLookupTest::myContent},
    };
    // EXPECT rather than ASSERT, so every case is checked; the message names the failing
    // identifier and writes null for the null case.
    for (const auto& c : cases)
        EXPECT_EQ(this->*c.expected, FindRegisteredCollectionManifest(c.identifier, opened))
            << (c.identifier ? QString::fromWCharArray(c.identifier).toStdString() : "null");
}

} // namespace
