// The gallery's search object: its node (kind 5) is what the gallery lists;
// a search runs on its own thread and announces its end with event 7.
#pragma once

#include "gallery/model/GalleryObserver.h"
#include "gallery/model/GalleryServicesFactory.h"
#include "platform/core/AtlString.h"
#include "platform/core/WinTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

struct CGalleryActivity;

class CGallerySearchResults : public IGallerySearchResults
{
public:
    static constexpr int kSearchFinishedEvent = 7;
    static constexpr uint32_t kOperationMask = 0x1240;

    // A new idle object with an empty query into *out, which must be null.
    static HRESULT Create(CGallerySearchResults** out);
    // Frees the object and clears the pointer; a running search is cancelled
    // and joined first.
    static void Release(CGallerySearchResults** results);

    // E_FAIL while a search runs (nothing changes). Otherwise stores the
    // query and empties the results; an empty query ends there with E_FAIL
    // (how the gallery clears the search). Else starts the search: S_OK, or
    // E_FAIL when its thread cannot be created (the object stays idle).
    HRESULT Start(const CAtlString& query);
    const wchar_t* GetQuery() const { return m_query; }
    // The lists are the last search's; read them under the gallery lock.
    const CGalleryNodeArray& GetResults() const { return m_results; }
    // The same list, for the model.
    void GetResults(CAtlArray<CGalleryNode*>& out) const override { out.Copy(m_results); }
    const CAtlArray<CAtlString>& GetSuggestions() const { return m_suggestions; }
    bool HasResults() const { return !m_results.IsEmpty(); }
    bool IsIdle() const { return m_idle.load(); }
    uint32_t GetOperationMask() const { return kOperationMask; }
    void Cancel() { m_cancel.store(true); }
    // Waits for the running search, if any.
    void Join();
    // The text between double quotes when it holds a separator.
    static CAtlString QuoteTerm(const CAtlString& term);

    // Where a search looks: the top-level categories of every collection
    // (empty: the gallery's, read under the gallery lock).
    using RootSource = std::function<void(CAtlArray<CGalleryActivity*>& roots)>;
    void SetRootSource(RootSource source) { m_rootSource = std::move(source); }

    CGalleryNode* GetNode() override { return &m_node; }
    void Release() override;

protected:
    CGallerySearchResults();
    ~CGallerySearchResults() override;

private:
    void Run();

    CGalleryNode m_node{nullptr, GalleryNodeKind::SearchResults};
    CAtlString m_query;
    CGalleryNodeArray m_results;
    CAtlArray<CAtlString> m_suggestions;
    RootSource m_rootSource;
    std::atomic<bool> m_idle{true};
    std::atomic<bool> m_cancel{false};
    std::thread m_thread;
};
