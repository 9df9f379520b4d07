/*
 * Builds the online-resources page on a worker thread and hands its file URL to callers. Under
 * m_mutex, GetPageUrl either returns the cached URL or starts the thread. Run then calls
 * GeneratePage, which downloads the index template and the optional feed, writes the page to a
 * temporary HTML file and stores the file, URL and expiry. Downloads, the clock, display texts and
 * host names go through process-wide settings guarded by one mutex.
 */
#include "gallery/install/GalleryOnlineResources.h"

#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryCacheBlock.h"
#include "gallery/model/GalleryDisplayTexts.h"
#include "gallery/model/GalleryStrings.h"
#include "gallery/model/startup/GalleryLocations.h"
#include "gallery/model/startup/GalleryRegistryEntries.h"
#include "gallery/install/HttpDownloader.h"
#include "gallery/install/OnlineResourcesFeed.h"
#include "gallery/install/OnlineResourcesPage.h"
#include "platform/files/Registry.h"

#include <cstdio>
#include <ctime>
#include <memory>

namespace
{

const wchar_t kAboutBlank[] = L"about:blank";
const wchar_t kTempPrefix[] = L"PGRTemp";
// Lifetime of a page made without a feed, in seconds.
const int64_t kDefaultLifetime = 1440;
// A failed generation is not retried within this many seconds.
const int64_t kRetryDelay = 6;

std::mutex g_environmentMutex;
OnlineResourcesEnvironment g_environment;
bool g_hostsRedirected = false;
OnlineResourcesHosts g_hosts;

// Returns a copy taken under the lock, so callers invoke the callbacks without holding
// g_environmentMutex.
OnlineResourcesEnvironment Environment()
{
    std::lock_guard<std::mutex> lock(g_environmentMutex);
    return g_environment;
}

int64_t Now()
{
    const OnlineResourcesEnvironment environment = Environment();
    return environment.now ? environment.now() : static_cast<int64_t>(std::time(nullptr));
}

// Falls back in order: the injected text callback, then the gallery's display resources when there
// are any, then the built-in GalleryDisplayText.
CAtlString DisplayText(int id)
{
    const OnlineResourcesEnvironment environment = Environment();
    if (environment.text)
        return environment.text(id);
    if (const std::shared_ptr<IGalleryDisplayResources> resources = CGallery::GetDisplayResources())
        return resources->GetText(id);
    return GalleryDisplayText(id);
}

HRESULT Download(const CAtlString& url, const CVeltraFilePath& file)
{
    const OnlineResourcesEnvironment environment = Environment();
    if (environment.download)
        return environment.download(url, file);
    // No progress object: no progress reports and no proxy settings.
    return static_cast<HRESULT>(
        gallery::DownloadUrlToFile(url, file.GetString(), static_cast<IProxyObserver*>(nullptr)));
}

CAtlString ReadFeedSetting()
{
    int status = 0;
    return RegistryReadString(RegistryRootMachine, CAtlString(GalleryKeyPath), CAtlString(L"OnlineResources"),
                              CAtlString(), status, CAtlString(GalleryProductName));
}

// The search resumes after the inserted text, so a replacement containing the pattern is not
// rescanned; "a%LANG%b" with "en" gives "aenb".
void Replace(CAtlString& text, const wchar_t* what, const wchar_t* with)
{
    std::wstring s(text.GetString(), static_cast<size_t>(text.GetLength()));
    const std::wstring from(what), to(with);
    for (size_t at = s.find(from); at != std::wstring::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    text = CAtlString(s.c_str(), static_cast<int>(s.size()));
}

// The whole page into the file; true when every byte got there.
bool WritePage(const CVeltraFilePath& file, const CAtlStringA& page)
{
    FILE* out = file.Open("wb");
    if (!out)
        return false;
    const size_t length = static_cast<size_t>(page.GetLength());
    const bool written = std::fwrite(page.GetString(), 1, length, out) == length;
    // The file is closed even when the write fell short, and true needs both the full write and a
    // clean close.
    return std::fclose(out) == 0 && written;
}

} // namespace

void SetOnlineResourcesEnvironment(const OnlineResourcesEnvironment& environment)
{
    std::lock_guard<std::mutex> lock(g_environmentMutex);
    g_environment = environment;
}

OnlineResourcesHosts GetOnlineResourcesHosts()
{
    std::lock_guard<std::mutex> lock(g_environmentMutex);
    if (g_hostsRedirected)
        return g_hosts;
    return OnlineResourcesHosts{CAtlString(L"webservices.veltrasoft.com"),
                                CAtlString(L"gallery.veltrasoft.com")};
}

void SetOnlineResourcesHosts(const OnlineResourcesHosts* hosts)
{
    std::lock_guard<std::mutex> lock(g_environmentMutex);
    g_hostsRedirected = hosts != nullptr;
    g_hosts = hosts ? *hosts : OnlineResourcesHosts();
}

CGalleryOnlineResources::CGalleryOnlineResources() = default;

CGalleryOnlineResources::~CGalleryOnlineResources()
{
    // The worker is joined first, so Cleanup never deletes a page file the worker may still be
    // writing or swapping.
    CGalleryThreadBase::Join();
    Cleanup();
}

void CGalleryOnlineResources::Join()
{
    CGalleryThreadBase::Join();
}

void CGalleryOnlineResources::Cleanup()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_node.metadata = nullptr;
    if (m_pageWritten)
    {
        m_pageFile.Delete();
        m_pageWritten = false;
        m_pageUrl.Empty();
    }
}

CVeltraFilePath CGalleryOnlineResources::GetPageFile() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pageFile;
}

int64_t CGalleryOnlineResources::GetExpiry() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_expiry;
}

CAtlString CGalleryOnlineResources::GetIndexPageUrl()
{
    const OnlineResourcesHosts hosts = GetOnlineResourcesHosts();
    CAtlArray<CGalleryRegistryEntry> entries;
    EnumGalleryRegistryEntries(CGalleryExtensionInfo::DediVozadirExtensionType, entries);
    const wchar_t* path = L"/NOSSL/products/onlineresources/pagora/corporate/index.htm";
    // The corporate page is the default. Any registered entry named like the content server
    // selects the education page, and an empty content-server name never matches.
    for (size_t i = 0; i < entries.GetCount(); ++i)
        if (!hosts.contentServer.IsEmpty() && entries[i].Name == hosts.contentServer)
        {
            path = L"/NOSSL/products/onlineresources/pagora/education/index.htm";
            break;
        }
    CAtlString url = CAtlString(L"http://") + hosts.webServices + path;
    const wchar_t* language = CGallery::GetLanguage();
    // Fills %LANG% (with "en" for a null or empty language) and %VER% wherever the chosen address
    // contains them.
    Replace(url, L"%LANG%", language && *language ? language : L"en");
    Replace(url, L"%VER%", GetGalleryVersionText());
    return url;
}

CAtlString CGalleryOnlineResources::GetPageUrl()
{
    // The registry is read before the lock is taken, so other callers do not wait on it.
    const CAtlString setting = ReadFeedSetting();
    std::lock_guard<std::mutex> lock(m_mutex);
    const int64_t now = Now();
    // The cached URL is reused only while the written page file exists, the clock is before
    // m_expiry and the feed setting is unchanged.
    if (m_pageWritten && m_pageFile.Exists() && now < m_expiry && setting == m_feedUrl)
        return m_pageUrl;
    // While a generation is pending the URL stays empty, because Run empties it first;
    // m_generating covers the gap before the thread reports running.
    if (m_generating.load() || IsRunning())
        return m_pageUrl;
    // Throttles retries after a failure: with m_lastRun at 100, calls from 100 to 106 return
    // "about:blank", and a call at 107 starts a new generation.
    if (m_pageUrl == kAboutBlank && now - m_lastRun <= kRetryDelay)
        return m_pageUrl;
    m_pageUrl.Empty();
    // The last generation has ended; its thread goes before a new one.
    CGalleryThreadBase::Join();
    // Set before Start, so a call racing the thread start already sees a generation pending;
    // cleared again if the thread could not be started.
    m_generating.store(true);
    if (FAILED(Start(false)))
        m_generating.store(false);
    return m_pageUrl;
}

HRESULT CGalleryOnlineResources::Run()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pageWritten = false;
        m_pageUrl.Empty();
    }
    const HRESULT hr = GeneratePage();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A failure of any step shows up in GetPageUrl as "about:blank", which starts its retry
        // delay.
        if (FAILED(hr))
            m_pageUrl = kAboutBlank;
        m_lastRun = Now();
    }
    // Cleared only after the result and m_lastRun are stored, so GetPageUrl never sees an idle
    // worker alongside the previous state.
    m_generating.store(false);
    CGallery::NotifyNodeChanged(GalleryEventOnlineResourcesChanged, &m_node);
    return hr;
}

HRESULT CGalleryOnlineResources::GeneratePage()
{
    const CAtlString feedUrl = ReadFeedSetting();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The feed setting is recorded so GetPageUrl can notice a later change. The expiry is
        // zeroed so an early failure leaves the page expired.
        m_feedUrl = feedUrl;
        m_expiry = 0;
    }

    const CVeltraFilePath indexFile = CVeltraFilePath::MakeTempFilePath(L".html", kTempPrefix);
    if (indexFile.IsEmpty())
        return E_FAIL;
    HRESULT hr = Download(GetIndexPageUrl(), indexFile);
    if (FAILED(hr))
    {
        indexFile.Delete();
        return hr;
    }
    GalleryCacheBlock* block = nullptr;
    hr = GalleryCacheBlock::CreateFromFile(indexFile, &block);
    if (FAILED(hr))
    {
        indexFile.Delete();
        return hr;
    }

    _GetOnlineResourcesXmlHelper reader;
    bool parsed = false;
    // Without a feed setting, or when the feed cannot be downloaded or parsed, the page is still
    // built and gets the default lifetime.
    if (!feedUrl.IsEmpty())
    {
        const CVeltraFilePath feedFile = CVeltraFilePath::MakeTempFilePath(L".xml", kTempPrefix);
        if (!feedFile.IsEmpty())
        {
            if (SUCCEEDED(Download(feedUrl, feedFile)))
                parsed = SUCCEEDED(ParseSaxFile(feedFile, &reader));
            feedFile.Delete();
        }
    }
    // Example: with the clock at 1000 and no parsed feed, the expiry is 1000 + 1440 = 2440.
    const int64_t expiry = Now() + (parsed ? static_cast<int64_t>(reader.GetLifetime()) : kDefaultLifetime);

    const CAtlStringA templateBytes(reinterpret_cast<const char*>(block->GetData()),
                                    static_cast<int>(block->GetSize()));
    OnlineResourcesPageTexts texts;
    texts.zeroItems = DisplayText(eZeroItems);
    texts.oneItem = DisplayText(eOneItem);
    texts.itemCount = DisplayText(eItemCount);
    texts.administratorLinks = DisplayText(eAdministratorLinks);
    const CAtlStringA page = BuildOnlineResourcesPage(templateBytes, reader.GetItems(), texts);

    const CVeltraFilePath pageFile = CVeltraFilePath::MakeTempFilePath(L".html", kTempPrefix);
    const bool written = !pageFile.IsEmpty() && WritePage(pageFile, page);
    GalleryCacheBlock::Destroy(&block);
    indexFile.Delete();
    if (!written)
    {
        if (!pageFile.IsEmpty())
            pageFile.Delete();
        std::lock_guard<std::mutex> lock(m_mutex);
        // The expiry is stored even on failure, but m_pageWritten stays false, so the cache check
        // in GetPageUrl still fails.
        m_expiry = expiry;
        return E_FAIL;
    }

    CAtlString url;
    GalleryPathToUrl(url, pageFile.GetString(), nullptr, 0);
    std::lock_guard<std::mutex> lock(m_mutex);
    // One page file at a time: the page it replaces goes.
    if (!m_pageFile.IsEmpty() && m_pageFile != pageFile)
        m_pageFile.Delete();
    m_pageFile = pageFile;
    m_pageWritten = true;
    m_pageUrl = url;
    m_expiry = expiry;
    return S_OK;
}
