// The gallery started and released on the installation side's services
// alone, as the console installer does: the model runs without the view's
// search object and search history, and the display texts are the same.
#include "gallery/install/GalleryInstallRegistration.h"
#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryDisplayTexts.h"
#include "gallery/model/GalleryInitialize.h"
#include "gallery/model/startup/GalleryLocations.h"
#include "platform/files/Registry.h"
#include "testing/Sandbox.h"

#include <QString>

#include <gtest/gtest.h>

namespace
{

class GalleryInstallRegistrationTest : public vxtest::SandboxTest
{
protected:
    void SetUp() override { RegistrySetDefaultStore(L"Veltra Technologies", L"Veltra Pagora"); }
    void TearDown() override { GallerySetServicesFactory(nullptr); }
};

TEST_F(GalleryInstallRegistrationTest, InitializeAndReleaseWithoutTheView)
{
    RegisterGalleryInstallServices();
    ASSERT_EQ(S_OK, CGallery::Initialize(false));
    ASSERT_TRUE(CGallery::GetInitializeThread());
    EXPECT_EQ(S_OK, CGallery::GetInitializeThread()->GetResult());
    EXPECT_FALSE(CGallery::GetSearchResults());
    EXPECT_FALSE(CGallery::GetSearchHistory());
    ASSERT_TRUE(CGallery::GetOnlineResources());
    EXPECT_EQ(GalleryNodeKind::OnlineResources, CGallery::GetOnlineResources()->GetNode()->kind);
    ASSERT_TRUE(CGallery::GetDisplayResources());
    EXPECT_EQ("Error", QString(CGallery::GetDisplayResources()->GetText(eError)).toStdString());
    EXPECT_EQ("Error", QString(GetGalleryDisplayText(eError, L"fallback")).toStdString());
    EXPECT_TRUE(CGallery::GetMyContentActivity());
    CGallery::Release();
    EXPECT_FALSE(CGallery::GetOnlineResources());
    EXPECT_FALSE(CGallery::GetDisplayResources());
    // The texts leave with the display resources.
    EXPECT_EQ("fallback", QString(GetGalleryDisplayText(eError, L"fallback")).toStdString());
}

} // namespace
