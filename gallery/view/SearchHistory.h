// The user's most recent gallery search terms, newest first, at most 40,
// kept in the user's settings (default store, user root) under
// "Software\Veltra Technologies Inc.\GalleryRecent Search Items" as the
// strings "Item1" (newest) to "Item40"; an empty or missing value ends the
// list.
#pragma once

#include "platform/core/AtlArray.h"
#include "platform/core/AtlString.h"

#include <cstddef>
#include <functional>

class CGallerySearchHistory
{
public:
    // The gallery change event a changed history sends (no node).
    static constexpr int kHistoryChangedEvent = 6;
    static constexpr size_t kMaxTerms = 40;

    // Loads the stored terms. notify, when set, receives the gallery change
    // events the history sends.
    explicit CGallerySearchHistory(std::function<void(int)> notify = {});
    virtual ~CGallerySearchHistory();
    CGallerySearchHistory(const CGallerySearchHistory&) = delete;
    CGallerySearchHistory& operator=(const CGallerySearchHistory&) = delete;

    // The terms, entry 0 the most recent.
    size_t GetCount() const { return m_terms.GetCount(); }
    const CAtlString& GetAt(size_t index) const { return m_terms[index]; }

    // Records a term: moves it to the front (exact comparison: terms that
    // differ in case are kept apart), drops the oldest beyond 40, writes the
    // list and sends the change event. A null, empty or blank term is ignored.
    void Add(const wchar_t* term);

    // Forgets every term and stores Item1 to Item41 empty. No event is sent.
    void Clear();

private:
    void Save() const;

    CAtlArray<CAtlString> m_terms;
    std::function<void(int)> m_notify;
};
