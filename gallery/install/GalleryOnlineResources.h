// The online-resources node of the gallery (kind 9) and the worker that
// builds its page: a local HTML file made from the index page downloaded
// from the maker's web service and the links of the site's RSS feed (the
// "OnlineResources" setting).
#pragma once

#include "gallery/model/GalleryServicesFactory.h"
#include "gallery/model/GalleryThreads.h"
#include "platform/core/AtlString.h"
#include "platform/files/FilePath.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

// Fetches the URL into the file; a failure result ends that download.
using OnlineResourcesDownload = std::function<HRESULT(const CAtlString& url, const CVeltraFilePath& file)>;

// What the page generation reaches outside: the download, the clock
// (seconds since the epoch) and the display texts. Process-wide; an empty
// member restores its default (the HTTP downloader without a proxy; the
// system clock; the gallery's display texts).
struct OnlineResourcesEnvironment
{
    OnlineResourcesDownload download;
    std::function<int64_t()> now;
    std::function<CAtlString(int id)> text;
};
void SetOnlineResourcesEnvironment(const OnlineResourcesEnvironment& environment);

// The maker's web-services host (of the index pages) and the host name of
// its gallery content server (a "DediVozadir" entry of that name selects
// the education index page).
struct OnlineResourcesHosts
{
    CAtlString webServices;
    CAtlString contentServer;
};
OnlineResourcesHosts GetOnlineResourcesHosts();
// Tests point the hosts elsewhere; null restores the built-in names.
void SetOnlineResourcesHosts(const OnlineResourcesHosts* hosts);

class CGalleryOnlineResources : public IGalleryOnlineResources, public CGalleryThreadBase
{
public:
    CGalleryOnlineResources();
    ~CGalleryOnlineResources() override;
    CGalleryOnlineResources(const CGalleryOnlineResources&) = delete;
    CGalleryOnlineResources& operator=(const CGalleryOnlineResources&) = delete;

    CGalleryNode* GetNode() override { return &m_node; }
    // Waits for a generation under way; does not cancel it.
    void Join() override;
    // Deletes the page file when one was written; the page URL becomes empty.
    void Cleanup();

    // A copy of the page URL: empty (no page yet, or a generation under
    // way), "about:blank" (the last generation failed) or the page's file
    // URL. Starts a generation when the page is missing, expired or made for
    // another feed setting, unless one runs or the last failed no more than
    // 6 seconds ago.
    CAtlString GetPageUrl();
    // Builds and writes the page; the page URL is set when it succeeds.
    HRESULT GeneratePage();
    // The index page's address for the registered collections and language.
    static CAtlString GetIndexPageUrl();

    // For tests: the page file, the expiry (seconds since the epoch).
    CVeltraFilePath GetPageFile() const;
    int64_t GetExpiry() const;

protected:
    HRESULT Run() override;

private:
    mutable std::mutex m_mutex; // the page state below, shared with the worker
    CGalleryNode m_node{nullptr, GalleryNodeKind::OnlineResources};
    CVeltraFilePath m_pageFile;
    CAtlString m_feedUrl;
    CAtlString m_pageUrl;
    bool m_pageWritten = false;
    int64_t m_expiry = 0;
    int64_t m_lastRun = 0;
    // Set from the start request until the worker has stored its result.
    std::atomic<bool> m_generating{false};
};
