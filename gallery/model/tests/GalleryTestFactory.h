// Test support: a services factory whose objects log their life, and a
// sandbox listing to prove what a step wrote.
#pragma once

#include "gallery/model/GalleryNode.h"
#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryServicesFactory.h"
#include "platform/files/Registry.h"
#include "testing/Sandbox.h"

#include <sys/stat.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace galtest
{

// Locked list of event strings shared by every factory object, so tests can check the order of
// creation and release.
class EventLog
{
public:
    void Add(const std::string& event)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_events.push_back(event);
    }
    // Returns a copy taken under the lock, so the caller can inspect it while worker threads keep
    // adding.
    std::vector<std::string> Events() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_events;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_events.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
};

// Factory whose objects log their creation and destruction to one shared log; each object keeps a
// reference, so the log must outlive all of them.
class LoggingFactory : public IGalleryServicesFactory
{
public:
    explicit LoggingFactory(EventLog& log) : m_log(log) {}

    class Display : public IGalleryDisplayResources
    {
    public:
        explicit Display(EventLog& log) : m_log(log) {}
        ~Display() override { m_log.Add("display freed"); }
        CAtlString GetText(int) const override { return CAtlString(); }
        EventLog& m_log;
    };
    class History : public IGallerySearchHistory
    {
    public:
        explicit History(EventLog& log) : m_log(log) {}
        ~History() override { m_log.Add("history freed"); }
        EventLog& m_log;
    };
    class Online : public IGalleryOnlineResources
    {
    public:
        explicit Online(EventLog& log) : m_log(log) {}
        ~Online() override { m_log.Add("online freed"); }
        // Returns a node stored inside this object, so the node lives exactly as long as the
        // Online object.
        CGalleryNode* GetNode() override { return &m_node; }
        void Join() override { m_log.Add("online joined"); }
        EventLog& m_log;
        CGalleryNode m_node{nullptr, GalleryNodeKind::OnlineResources};
    };
    class Search : public IGallerySearchResults
    {
    public:
        explicit Search(EventLog& log) : m_log(log) {}
        CGalleryNode* GetNode() override { return &m_node; }
        // Deletes itself, so the pointer handed out by CreateSearchResults must not be used after
        // this call.
        void Release() override
        {
            m_log.Add("search released");
            delete this;
        }
        // Logs and keeps the query even when it is empty, then reports E_FAIL for an empty one, so
        // a test sees both the attempt and the failure.
        HRESULT Start(const CAtlString& query) override
        {
            m_query = query;
            m_log.Add("search started");
            return query.IsEmpty() ? E_FAIL : S_OK;
        }
        const wchar_t* GetQuery() const override { return m_query; }
        EventLog& m_log;
        CAtlString m_query;
        CGalleryNode m_node{nullptr, GalleryNodeKind::SearchResults};
    };

    HRESULT CreateDisplayResources(std::shared_ptr<IGalleryDisplayResources>& out) override
    {
        m_log.Add("display created");
        out = std::make_shared<Display>(m_log);
        return S_OK;
    }
    HRESULT CreateSearchHistory(std::shared_ptr<IGallerySearchHistory>& out) override
    {
        m_log.Add("history created");
        out = std::make_shared<History>(m_log);
        return S_OK;
    }
    // With failOnline set, returns E_OUTOFMEMORY before logging and leaves *out untouched;
    // otherwise the caller receives a raw object created with new.
    HRESULT CreateOnlineResources(IGalleryOnlineResources** out) override
    {
        if (failOnline)
            return E_OUTOFMEMORY;
        m_log.Add("online created");
        *out = new Online(m_log);
        return S_OK;
    }
    HRESULT CreateSearchResults(IGallerySearchResults** out) override
    {
        m_log.Add("search created");
        *out = new Search(m_log);
        return S_OK;
    }

    bool failOnline = false;

private:
    EventLog& m_log;
};

// A sandbox with the gallery started without content on a logging factory.
class StartedGalleryTest : public vxtest::SandboxTest
{
protected:
    // Sets the default registry store and installs the factory before Initialize, so every service
    // object created during start comes from the logging factory; the assert stops the test if
    // start fails.
    void SetUp() override
    {
        RegistrySetDefaultStore(L"Veltra Technologies", L"Veltra Pagora");
        GallerySetServicesFactory(&factory);
        ASSERT_EQ(CGallery::Initialize(false), S_OK);
    }
    // Releases the gallery while the factory is still installed, then uninstalls the factory,
    // which is a member and dies with the fixture.
    void TearDown() override
    {
        CGallery::Release();
        GallerySetServicesFactory(nullptr);
    }

    // Declared before factory, so it is constructed first and destroyed last; the factory and its
    // objects hold references to it.
    EventLog log;
    LoggingFactory factory{log};
};

} // namespace galtest
