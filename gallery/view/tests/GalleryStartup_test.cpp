// The gallery started and released on the real service objects, as the
// installer does at start-up and exit.
#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryInitialize.h"
#include "gallery/model/GalleryServicesFactory.h"
#include "gallery/view/GalleryServicesRegistration.h"
#include "platform/files/Registry.h"
#include "testing/Sandbox.h"

#include <QString>

#include <gtest/gtest.h>

namespace
{

class GalleryStartupTest : public vxtest::SandboxTest
{
protected:
    void SetUp() override { RegistrySetDefaultStore(L"Veltra Technologies", L"Veltra Pagora"); }
    void TearDown() override { GallerySetServicesFactory(nullptr); }
};

TEST_F(GalleryStartupTest, InitializeWithoutContentAndReleaseOnTheServices)
{
    RegisterGalleryServices();
    ASSERT_EQ(S_OK, CGallery::Initialize(false));
    ASSERT_TRUE(CGallery::GetInitializeThread());
    EXPECT_EQ(S_OK, CGallery::GetInitializeThread()->GetResult());
    ASSERT_TRUE(CGallery::GetSearchResults());
    EXPECT_EQ(GalleryNodeKind::SearchResults, CGallery::GetSearchResults()->GetNode()->kind);
    ASSERT_TRUE(CGallery::GetOnlineResources());
    ASSERT_TRUE(CGallery::GetDisplayResources());
    EXPECT_EQ("Error", QString(CGallery::GetDisplayResources()->GetText(26)).toStdString());
    EXPECT_TRUE(CGallery::GetSearchHistory());
    EXPECT_TRUE(CGallery::GetMyContentActivity());
    // The search the gallery lists is the services' own: a query shows it.
    EXPECT_EQ(E_FAIL, CGallery::GetSearchResults()->Start(CAtlString()));
    CGallery::Release();
    EXPECT_FALSE(CGallery::GetSearchResults());
    EXPECT_FALSE(CGallery::GetDisplayResources());
}

} // namespace
