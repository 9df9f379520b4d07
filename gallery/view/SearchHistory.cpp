#include "gallery/view/SearchHistory.h"

#include "gallery/model/startup/GalleryRegistryEntries.h"
#include "platform/files/Registry.h"

#include <cwctype>
#include <utility>

namespace
{

CAtlString HistoryKey()
{
    return CGalleryExtensionInfo::PreferencesPath + L"Recent Search Items";
}

CAtlString ItemName(size_t number)
{
    CAtlString name;
    name.Format(L"Item%01d", static_cast<int>(number));
    return name;
}

void WriteItem(size_t number, const CAtlString& text)
{
    RegistryWriteString(RegistryRootUser, HistoryKey(), ItemName(number), text,
                        CGalleryExtensionInfo::PreferenceFile);
}

// Null, empty, only white space, or the gallery's nil marker.
bool IsBlank(const wchar_t* term)
{
    if (term == nullptr)
        return true;
    for (const wchar_t* p = term; *p; ++p)
    {
        if (*p != 0xFEFF && !std::iswspace(static_cast<wint_t>(*p)))
            return false;
    }
    return true;
}

} // namespace

CGallerySearchHistory::CGallerySearchHistory(std::function<void(int)> notify) : m_notify(std::move(notify))
{
    const CAtlString key = HistoryKey();
    for (size_t n = 1; n <= kMaxTerms; ++n)
    {
        int status = 0;
        const CAtlString term = RegistryReadString(RegistryRootUser, key, ItemName(n), CAtlString(), status,
                                                   CGalleryExtensionInfo::PreferenceFile);
        if (term.IsEmpty())
            break;
        m_terms.Add(term);
    }
}

CGallerySearchHistory::~CGallerySearchHistory() = default;

void CGallerySearchHistory::Add(const wchar_t* term)
{
    // An empty Item1 would end the stored list: the whole history would be
    // gone at the next start.
    if (IsBlank(term))
        return;
    const CAtlString copy(term);
    for (size_t i = 0; i < m_terms.GetCount();)
    {
        if (m_terms[i] == copy)
            m_terms.RemoveAt(i);
        else
            ++i;
    }
    while (m_terms.GetCount() > kMaxTerms - 1)
        m_terms.RemoveAt(m_terms.GetCount() - 1);
    m_terms.InsertAt(0, copy);
    Save();
    if (m_notify)
        m_notify(kHistoryChangedEvent);
}

void CGallerySearchHistory::Clear()
{
    m_terms.RemoveAll();
    for (size_t n = 1; n <= kMaxTerms + 1; ++n)
        WriteItem(n, CAtlString());
}

void CGallerySearchHistory::Save() const
{
    for (size_t i = 0; i < m_terms.GetCount(); ++i)
        WriteItem(i + 1, m_terms[i]);
    // The value after the last term ends the list: a term stored beyond an
    // empty value (which loading stopped at) must not come back.
    if (m_terms.GetCount() < kMaxTerms)
        WriteItem(m_terms.GetCount() + 1, CAtlString());
    WriteItem(kMaxTerms + 1, CAtlString());
}
