// The service objects the gallery creates at start-up, made through the
// installed factory, used, and torn down in the gallery's release order.
#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryServicesFactory.h"
#include "gallery/model/startup/GalleryLocations.h"
#include "gallery/view/GallerySearchResults.h"
#include "gallery/view/GalleryServicesRegistration.h"
#include "pages/PageServices.h"
#include "platform/files/Registry.h"
#include "testing/Sandbox.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace
{

// Counts event 7 and lets the test wait for it.
class SearchObserver : public IGalleryObserver
{
public:
    void OnGalleryChanged(int event, const CGalleryNodeArray*) override
    {
        if (event != CGallerySearchResults::kSearchFinishedEvent)
            return;
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_finished;
        m_changed.notify_all();
    }
    bool WaitFor(int count)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::seconds(30), [&] { return m_finished >= count; });
    }
    int Finished()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_finished;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_finished = 0;
};

class GalleryServicesFactoryTest : public vxtest::SandboxTest
{
protected:
    void SetUp() override
    {
        RegistrySetDefaultStore(L"Veltra Technologies", L"Veltra Pagora");
        CGallery::AddObserver(&observer);
    }
    void TearDown() override
    {
        CGallery::RemoveObserver(&observer);
        GallerySetServicesFactory(nullptr);
    }
    SearchObserver observer;
};

TEST_F(GalleryServicesFactoryTest, CreatedUsedAndReleasedInTheGallerysOrder)
{
    GallerySetServicesFactory(nullptr);
    EXPECT_EQ(nullptr, GalleryGetServicesFactory());
    RegisterGalleryServices();
    IGalleryServicesFactory* factory = GalleryGetServicesFactory();
    ASSERT_TRUE(factory);

    // Initialize: display resources; the initialisation run: history, online
    // resources, search.
    std::shared_ptr<IGalleryDisplayResources> display;
    ASSERT_EQ(S_OK, factory->CreateDisplayResources(display));
    EXPECT_EQ("Error", QString(display->GetText(26)).toStdString());
    // The model's texts come from them while they live.
    EXPECT_EQ("Not Connected", QString(GetGalleryDisplayText(33, L"fallback")).toStdString());
    std::shared_ptr<IGallerySearchHistory> history;
    ASSERT_EQ(S_OK, factory->CreateSearchHistory(history));
    IGalleryOnlineResources* online = nullptr;
    ASSERT_EQ(S_OK, factory->CreateOnlineResources(&online));
    EXPECT_EQ(E_INVALIDARG, factory->CreateOnlineResources(&online));
    EXPECT_EQ(GalleryNodeKind::OnlineResources, online->GetNode()->kind);
    EXPECT_EQ(nullptr, online->GetNode()->metadata);
    IGallerySearchResults* search = nullptr;
    ASSERT_EQ(S_OK, factory->CreateSearchResults(&search));
    EXPECT_EQ(E_INVALIDARG, factory->CreateSearchResults(&search));
    EXPECT_EQ(GalleryNodeKind::SearchResults, search->GetNode()->kind);

    // Release: history, online resources (joined), search, display.
    history.reset();
    online->Join();
    delete online;
    search->Release();
    display.reset();
    EXPECT_EQ("fallback", QString(GetGalleryDisplayText(33, L"fallback")).toStdString());
}

TEST_F(GalleryServicesFactoryTest, SearchStartsClearsAndRefusesWhileRunning)
{
    CGallerySearchResults* search = nullptr;
    ASSERT_EQ(S_OK, CGallerySearchResults::Create(&search));
    EXPECT_EQ(E_INVALIDARG, CGallerySearchResults::Create(&search));
    EXPECT_TRUE(search->IsIdle());
    EXPECT_STREQ(L"", search->GetQuery());
    EXPECT_EQ(0x1240u, search->GetOperationMask());

    // The empty query clears and answers E_FAIL; no search runs.
    EXPECT_EQ(E_FAIL, search->Start(CAtlString()));
    EXPECT_TRUE(search->IsIdle());
    EXPECT_FALSE(search->HasResults());

    // While the gallery lock is held the search cannot finish: a second
    // start is refused and the first is unaffected.
    {
        CGalleryLockGuard lock;
        EXPECT_EQ(S_OK, search->Start(CAtlString(L"maths")));
        EXPECT_FALSE(search->IsIdle());
        EXPECT_EQ(E_FAIL, search->Start(CAtlString(L"science")));
        EXPECT_STREQ(L"maths", search->GetQuery());
    }
    ASSERT_TRUE(observer.WaitFor(1));
    search->Join();
    EXPECT_TRUE(search->IsIdle());
    EXPECT_FALSE(search->HasResults());

    // Idle again: the next search starts.
    EXPECT_EQ(S_OK, search->Start(CAtlString(L"science")));
    ASSERT_TRUE(observer.WaitFor(2));
    search->Cancel();
    search->Join();
    CGallerySearchResults::Release(&search);
    EXPECT_EQ(nullptr, search);
    EXPECT_EQ(2, observer.Finished());
}

} // namespace

namespace
{

// What the model reaches through the installed factory besides creation:
// the browse display's order, thumbnail forgetting, the search's results,
// and the button face the page objects draw with.
TEST_F(GalleryServicesFactoryTest, ModelCallsReachTheServices)
{
    RegisterGalleryServices();
    IGalleryServicesFactory* factory = GalleryGetServicesFactory();
    ASSERT_NE(factory, nullptr);
    CGalleryNode file1{nullptr, GalleryNodeKind::File};
    CGalleryNode folder{nullptr, GalleryNodeKind::Activity};
    CGalleryNode file2{nullptr, GalleryNodeKind::File};
    CAtlArray<CGalleryNode*> sorted, shown;
    sorted.Add(&file1);
    sorted.Add(&folder);
    sorted.Add(&file2);
    ASSERT_EQ(factory->OrderBrowseItems(sorted, shown), S_OK);
    ASSERT_EQ(shown.GetCount(), 3u);
    EXPECT_EQ(shown[0], &folder); // folders come under the first heading
    EXPECT_EQ(shown[1], &file1);
    EXPECT_EQ(shown[2], &file2);

    std::shared_ptr<IGalleryDisplayResources> display;
    ASSERT_EQ(factory->CreateDisplayResources(display), S_OK);
    display->RemoveThumbnail(&file1); // nothing cached: nothing happens

    IGallerySearchResults* search = nullptr;
    ASSERT_EQ(factory->CreateSearchResults(&search), S_OK);
    CAtlArray<CGalleryNode*> results;
    results.Add(&file1);
    search->GetResults(results);
    EXPECT_TRUE(results.IsEmpty());
    search->Release();

    EXPECT_TRUE(static_cast<bool>(GetButtonPainter()));
}

} // namespace
