/*
 * Matches a query against the gallery's category tree. The query is split into words and quoted
 * phrases, and each term is described once: East Asian, phrase, or type word. SearchActivity then
 * walks every category depth first and tests each file's titles and keywords against every term.
 * It collects the files that satisfy all terms, and the categories whose terms each equal their
 * title or match one of their own files. While nothing has matched, the same walk notes near
 * misses per category. When the search ends empty, those notes are replayed, or the tree is walked
 * again, and only the closest candidates are kept as suggestions. The cancel flag is polled in
 * every loop.
 */
#include "gallery/view/GallerySearchEngine.h"

#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNode.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryPairBuffer.h"
#include "gallery/model/GalleryStrings.h"
#include "gallery/model/GalleryText.h"

#include <QChar>

#include <algorithm>
#include <cwchar>
#include <vector>

namespace
{

// A term equal to one of these words also matches an item whose format
// holds one of its fragments: the earlier type parameters and the ones the
// item packages of this system carry.
struct TypeWord
{
    const wchar_t* word;
    const wchar_t* fragments[2];
};
// Several words share one pair of fragments, so "lesson", "activity" and "lesson activities"
// select the same items. An unused second fragment is null, and FormatHasType skips it.
const TypeWord kTypeWords[] = {
    {L"flash", {L"application/x-shockwave-flash", nullptr}},
    {L"sound", {L"x-pagora-sound-effect=yes", L"x-veltrasoft-pagora-sound="}},
    {L"video", {L"flv-application/octet-stream", nullptr}},
    {L"lesson", {L"x-pagora-lesson-activity=yes", L"x-veltrasoft-gallery-lessonactivity=yes"}},
    {L"activities", {L"x-pagora-lesson-activity=yes", L"x-veltrasoft-gallery-lessonactivity=yes"}},
    {L"activity", {L"x-pagora-lesson-activity=yes", L"x-veltrasoft-gallery-lessonactivity=yes"}},
    {L"lesson activity", {L"x-pagora-lesson-activity=yes", L"x-veltrasoft-gallery-lessonactivity=yes"}},
    {L"lesson activities", {L"x-pagora-lesson-activity=yes", L"x-veltrasoft-gallery-lessonactivity=yes"}},
};

// The comparison is exact and case-sensitive, so "Flash" is no type word. -1 means no type word,
// and FormatHasType then always answers false.
int TypeWordIndex(const wchar_t* term)
{
    for (size_t i = 0; i < sizeof kTypeWords / sizeof kTypeWords[0]; ++i)
        if (std::wcscmp(term, kTypeWords[i].word) == 0)
            return int(i);
    return -1;
}

// True when the format text contains any fragment of the type word. A term that is no type word
// (-1), missing metadata or a missing format all give false, so such a term must match by text.
bool FormatHasType(const CGalleryMetadata* metadata, int type)
{
    const wchar_t* format = metadata ? metadata->GetFormat() : nullptr;
    if (type < 0 || !format)
        return false;
    for (const wchar_t* fragment : kTypeWords[type].fragments)
        if (fragment && std::wcsstr(format, fragment))
            return true;
    return false;
}

// Printable ASCII (0x21 to 0x7E) holds no character that GallerySearchIsSeparator accepts, so the
// common case answers without walking its range list.
bool IsSeparatorFast(wchar_t c)
{
    if (c > 0x20 && c < 0x7F)
        return false;
    return GallerySearchIsSeparator(c);
}

// Calls f(text, length) for every text of the list, in stored order; stops when f
// answers false. False when stopped.
template <class F> bool ForEachText(const GalleryLanguageStrings* list, F&& f)
{
    const wchar_t* key = list ? list->data : nullptr;
    // An empty buffer is a list with no texts, so the walk reports it finished, not stopped.
    if (GalleryStrIsEmpty(key))
        return true;
    while (*key)
    {
        const wchar_t* text = GalleryPairBuffer::TextOf(key);
        const size_t length = std::wcslen(text);
        if (!f(text, length))
            return false;
        // The buffer holds key/text pairs end to end, each null-terminated. The next key starts
        // right after this text's terminator, and the walk ends at an empty key.
        key = text + length + 1;
    }
    return true;
}

// The items a few places ahead: their records, then their text lists, then
// the texts, so the walk does not wait for each item's memory in turn.
void Prefetch(const CGalleryFileArray* list, size_t f)
{
    // There are three stages, two files apart: the record of the file six ahead, the two list
    // objects of the file four ahead, and the text buffers of the file two ahead. Each address is
    // therefore requested before the walk reads it.
    if (const CGalleryFile* ahead = list->GetAt(f + 6))
        __builtin_prefetch(ahead->metadata);
    if (const CGalleryFile* ahead = list->GetAt(f + 4); ahead && ahead->metadata)
    {
        __builtin_prefetch(ahead->metadata->GetTitles());
        __builtin_prefetch(ahead->metadata->GetKeywords());
    }
    if (const CGalleryFile* ahead = list->GetAt(f + 2); ahead && ahead->metadata)
    {
        if (const GalleryLanguageStrings* titles = ahead->metadata->GetTitles())
            __builtin_prefetch(titles->data);
        if (const GalleryLanguageStrings* keywords = ahead->metadata->GetKeywords())
            __builtin_prefetch(keywords->data);
    }
}

bool EastAsianChar(wchar_t c)
{
    const uint32_t u = uint32_t(c);
    return (u >= 0x1100 && u <= 0x11FF) || (u >= 0x2E80 && u <= 0x2FFB) || (u >= 0x3040 && u <= 0x31FF) ||
           (u >= 0x3400 && u <= 0x9FFF) || (u >= 0xA000 && u <= 0xA4CF) || (u >= 0xAC00 && u <= 0xD7AE) ||
           (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF00 && u <= 0xFFEF);
}

// Equal ignoring case over exactly n characters of a (b ends there too).
bool EqualNoCaseN(const wchar_t* a, size_t n, const wchar_t* b, size_t bn)
{
    // Different lengths can never be equal, so this check spares the character loop. Folding is
    // only done for characters that differ exactly.
    if (n != bn)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i] && GallerySearchFold(a[i]) != GallerySearchFold(b[i]))
            return false;
    return true;
}

const GalleryLanguageStrings* Titles(const CGalleryFile* file)
{
    return file->metadata ? file->metadata->GetTitles() : nullptr;
}

const GalleryLanguageStrings* Keywords(const CGalleryFile* file)
{
    return file->metadata ? file->metadata->GetKeywords() : nullptr;
}

} // namespace

wchar_t GallerySearchFold(wchar_t c)
{
    // ASCII is folded by hand (A to Z plus 32) without a library call. Values beyond the Unicode
    // range, which a 32-bit wchar_t can hold, are returned unchanged instead of being passed to
    // QChar.
    if (c < 0x80)
        return (c >= L'A' && c <= L'Z') ? wchar_t(c + 32) : c;
    const uint32_t u = uint32_t(c);
    if (u > 0x10FFFF)
        return c;
    return wchar_t(QChar::toLower(char32_t(u)));
}

bool GallerySearchEqualNoCase(const wchar_t* a, const wchar_t* b)
{
    // Null is treated as the empty text, so two nulls compare equal.
    a = a ? a : L"";
    b = b ? b : L"";
    return EqualNoCaseN(a, std::wcslen(a), b, std::wcslen(b));
}

bool GallerySearchIsSeparator(wchar_t c)
{
    const uint32_t u = uint32_t(c);
    return u == 0x08 || (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0xA0 || u == 0xA5 ||
           (u >= 0x2000 && u <= 0x200B) || u == 0x202F || u == 0x205F || u == 0x3000 || u == 0xFEFF;
}

bool GallerySearchIsEastAsian(const wchar_t* text)
{
    // The empty text has no non-East-Asian character, so it counts as East Asian, as
    // GallerySearchTerm's default does.
    for (const wchar_t* p = text ? text : L""; *p; ++p)
        if (!EastAsianChar(*p))
            return false;
    return true;
}

void GallerySearchParseQuery(const wchar_t* query, CAtlArray<CAtlString>& terms)
{
    CAtlArray<CAtlString> words;
    GallerySplitString(query, words);
    for (size_t i = 0; i < words.GetCount(); ++i)
    {
        if (words[i].IsEmpty())
        {
            // Empty words are dropped in place. Stepping i back keeps the loop on the word that
            // moved into this slot; at i = 0 the unsigned wrap-around is undone by the loop's ++i.
            words.RemoveAt(i--);
            continue;
        }
        const CAtlString& first = words[i];
        if (first[0] != L'"')
            continue;
        size_t last = i;
        // A word like "\"cat\"" closes itself. A lone quote character does not, because closing
        // needs at least two characters.
        bool closed = first.GetLength() >= 2 && first[first.GetLength() - 1] == L'"';
        if (!closed)
        {
            for (size_t j = i + 1; j < words.GetCount(); ++j)
            {
                const CAtlString& w = words[j];
                if (!w.IsEmpty() && w[w.GetLength() - 1] == L'"')
                {
                    last = j;
                    closed = true;
                    break;
                }
            }
            if (!closed)
                last = words.GetCount() - 1; // an unclosed phrase takes the rest
        }
        CAtlString joined;
        for (size_t j = i; j <= last; ++j)
        {
            if (j > i)
                joined += L" ";
            joined += words[j];
        }
        // Example: "\"big", "red", "ball\"" join to "\"big red ball\"" (14 characters), and length
        // 12 takes "big red ball" from position 1. Unclosed, "\"big red" (8 characters) loses only
        // its opening quote, with length 7.
        const int length = joined.GetLength() - 1 - (closed ? 1 : 0);
        const CAtlString inner = joined.Mid(1, length > 0 ? length : 0);
        CAtlString phrase;
        GalleryStrToAtlString(phrase, inner);
        // The phrase replaces its opening word and the words it took in are removed, so the loop
        // resumes at the first word after the phrase.
        words[i] = phrase;
        if (last > i)
            words.RemoveAt(i + 1, last - i);
    }
    for (size_t i = 0; i < words.GetCount(); ++i)
        terms.Add(words[i]);
}

GallerySearchTerm GallerySearchDescribeTerm(const wchar_t* text)
{
    GallerySearchTerm term;
    // term.text points into the caller's string rather than a copy, so it is valid only while that
    // string is unchanged.
    term.text = text ? text : L"";
    term.length = std::wcslen(term.text);
    term.eastAsian = GallerySearchIsEastAsian(term.text);
    for (size_t i = 0; i < term.length && !term.hasSeparator; ++i)
        term.hasSeparator = GallerySearchIsSeparator(term.text[i]);
    return term;
}

bool GallerySearchTermMatches(const GallerySearchTerm& term, const wchar_t* text)
{
    if (!text)
        text = L"";
    // Phrases and East Asian terms are compared against the whole text. East Asian terms also
    // match as a substring, and because that test uses wcsstr it is case-sensitive.
    if (term.eastAsian || term.hasSeparator)
    {
        if (EqualNoCaseN(term.text, term.length, text, std::wcslen(text)))
            return true;
        if (term.eastAsian)
            return std::wcsstr(text, term.text) != nullptr;
        return false; // a phrase never equals one word
    }
    // One pass over the words: the whole text when it is one word without
    // separators around it, else one word of two or more.
    size_t words = 0;
    bool found = false;
    const wchar_t* p = text;
    const wchar_t* start = text;
    // Example with the term "cat": "cat" returns at its first word as the whole text. "cat food"
    // finds cat first but continues, then returns once "food" makes two words. " cat" finds it as
    // its only word but after a separator, so the loop ends at the null and answers false.
    for (;;)
    {
        while (*p && IsSeparatorFast(*p))
            ++p;
        if (!*p)
            break;
        start = p;
        while (*p && !IsSeparatorFast(*p))
            ++p;
        ++words;
        if (!found && EqualNoCaseN(term.text, term.length, start, size_t(p - start)))
        {
            found = true;
            if (start == text && !*p)
                return true; // the whole text
        }
        if (found && words >= 2)
            return true;
    }
    return false;
}

int GallerySearchDistance(const wchar_t* term, size_t n, const wchar_t* candidate, size_t m)
{
    // This is a greedy walk, not a full edit distance. After each common run it skips one
    // candidate character (cost 1) when the next one lines up with the term, else one term
    // character (cost 1), else both (cost 2). The limit is 2n/3 with integer division: 0 for n =
    // 1, 1 for n = 2, 4 for n = 6.
    const long long limit = 2 * (long long)n / 3;
    if (limit == 0)
        return INT_MAX;
    size_t i = 0, j = 0;
    long long d = 0;
    for (;;)
    {
        while (i < n && j < m && term[i] == candidate[j])
            ++i, ++j;
        if (i == n)
        {
            // The lengths are unsigned; the long long casts keep this difference signed.
            if (j != m)
                d += (long long)m - (long long)n;
            break;
        }
        if (j == m)
        {
            d += (long long)n - (long long)m;
            break;
        }
        // Example: "garden" (n 6, limit 4) against "gardn". The run stops at 'e' against 'n', and
        // no candidate character follows that 'n'. The term's next 'n' lines up, so one term
        // character is skipped (d 1), and the rest runs to both ends: distance 1.
        if (j + 1 < m && term[i] == candidate[j + 1])
            ++j, ++d;
        else if (i + 1 < n && term[i + 1] == candidate[j])
            ++i, ++d;
        else
            ++i, ++j, d += 2;
        if (d >= limit)
            return INT_MAX;
    }
    return d >= INT_MAX ? INT_MAX : int(d);
}

CAtlString GallerySearchQuoteTerm(const CAtlString& text)
{
    for (int i = 0; i < text.GetLength(); ++i)
        if (GallerySearchIsSeparator(text[i]))
            return L"\"" + text + L"\"";
    return text;
}

HRESULT CGallerySearchEngine::Search(const wchar_t* query, const CAtlArray<CGalleryActivity*>& roots,
                                     CAtlArray<CGalleryFile*>& files,
                                     CAtlArray<CGalleryActivity*>& activities,
                                     CAtlArray<CAtlString>& suggestions)
{
    CAtlArray<CAtlString> words;
    GallerySearchParseQuery(query, words);
    if (words.IsEmpty())
        return S_FALSE;
    // Terms from an earlier call on the same engine are dropped.
    m_terms.RemoveAll();
    for (size_t i = 0; i < words.GetCount(); ++i)
    {
        if (Cancelled())
            return S_OK;
        Term term;
        term.text = words[i];
        // A type word still stays an ordinary text term; its type only adds a second way to
        // satisfy it.
        term.type = TypeWordIndex(term.text);
        m_terms.Add(term);
    }
    for (Term& term : m_terms) // once the array holds them: info points into the text
        term.info = GallerySearchDescribeTerm(term.text);

    // While nothing matched, the matching walk also notes the suggestion
    // candidates, so each item's texts are read once.
    m_noting = true;
    m_notesComplete = false;
    // m_ranges is indexed by each category's number in walk order, so any leftover entry would
    // shift every range.
    m_candidates.clear();
    m_ranges.clear();
    HRESULT hr = S_OK;
    for (CGalleryActivity* root : roots)
    {
        if (Cancelled())
            return hr;
        hr = SearchActivity(root, files, activities);
        if (FAILED(hr))
            break;
    }
    // The notes can stand in for a second walk only when the walk ran to its end without failure
    // or cancel and noting never stopped.
    m_notesComplete = SUCCEEDED(hr) && m_noting && !Cancelled();

    if (files.IsEmpty() && activities.IsEmpty())
    {
        // Full and ConsiderSuggestion write through m_suggestions, which points at the caller's
        // array only for this loop.
        m_suggestions = &suggestions;
        m_best = INT_MAX;
        // next numbers categories across all roots in the order SearchActivity did, so each
        // category finds its own noted range.
        size_t next = 0;
        for (CGalleryActivity* root : roots)
        {
            if (Cancelled() || Full())
                break;
            if (m_notesComplete)
                ReplaySuggestions(root, next);
            else
                CollectSuggestions(root);
        }
        m_suggestions = nullptr;
        // Collecting stops at one more than the maximum, so a longer list means too many equally
        // close candidates. In that case none are offered.
        if (suggestions.GetCount() > kGallerySearchMaxSuggestions)
            suggestions.RemoveAll();
        else
            std::sort(suggestions.begin(), suggestions.end(),
                      [](const CAtlString& a, const CAtlString& b)
                      { return GalleryCompareStrings(a, b) < 0; });
    }
    return S_OK;
}

HRESULT CGallerySearchEngine::SearchActivity(const CGalleryActivity* activity,
                                             CAtlArray<CGalleryFile*>& files,
                                             CAtlArray<CGalleryActivity*>& activities)
{
    if (!activity)
        return S_OK;
    const size_t count = m_terms.GetCount();
    std::vector<unsigned char> seen(count, 0); // per term: equals a title or keyword here
    // The category's number is its position in a pre-order walk. Its range opens at the current
    // end of the notes and closes after its own files, before any child adds notes.
    const size_t number = m_ranges.size();
    m_ranges.emplace_back(m_candidates.size(), m_candidates.size());

    if (const CGalleryFileArray* list = activity->GetFiles())
    {
        for (size_t f = 0; f < list->GetCount(); ++f)
        {
            Prefetch(list, f);
            CGalleryFile* file = list->GetAt(f);
            if (!file)
                continue;
            // Noting stops for good once any file or category has been added, because suggestions
            // are only used when both lists stay empty. The && keeps a stopped walk from resuming.
            m_noting = m_noting && files.IsEmpty() && activities.IsEmpty();
            if (m_noting)
                NoteCandidates(file);
            const GalleryLanguageStrings* titles = Titles(file);
            const GalleryLanguageStrings* keywords = Keywords(file);
            // remaining counts the terms this file still has to satisfy. Every term is tested even
            // after one fails, because seen must record each term that any own file matches, for
            // the category rule.
            size_t remaining = count;
            for (size_t t = 0; t < count; ++t)
            {
                if (Cancelled())
                    return S_OK;
                const Term& term = m_terms[t];
                // A type word met by the item's format satisfies the term without text matching.
                // It does not mark seen, so it never counts towards the category.
                if (FormatHasType(file->metadata, term.type))
                {
                    --remaining;
                    continue;
                }
                bool matched = false, cancelled = false;
                // Titles are tried before keywords, and the lambda stops the text walk at the
                // first match.
                for (const GalleryLanguageStrings* texts : {titles, keywords})
                {
                    ForEachText(texts,
                                [&](const wchar_t* text, size_t)
                                {
                                    if (Cancelled())
                                        return !(cancelled = true);
                                    matched = GallerySearchTermMatches(term.info, text);
                                    return !matched;
                                });
                    if (cancelled)
                        return S_OK;
                    if (matched)
                        break;
                }
                if (matched)
                {
                    seen[t] = true;
                    --remaining;
                }
            }
            // The file counts only when every term was satisfied, by type or by text.
            if (remaining == 0 && !files.Add(file))
                return E_OUTOFMEMORY;
        }
    }
    m_ranges[number].second = m_candidates.size();

    const CAtlString title = CGalleryNode::GetDisplayTitle(
        reinterpret_cast<CGalleryNode*>(const_cast<CGalleryActivity*>(activity)));
    bool all = true;
    // A category is a hit when each term either equals its display title, ignoring case, or
    // matched a text of one of its own files. Children's files do not count, because seen is local
    // to this call.
    for (size_t t = 0; t < count; ++t)
    {
        if (!seen[t] && GallerySearchEqualNoCase(title, m_terms[t].text))
            seen[t] = true;
        all = all && seen[t];
    }
    if (all && !activities.Add(const_cast<CGalleryActivity*>(activity)))
        return E_OUTOFMEMORY;

    HRESULT hr = S_OK;
    // Children are searched after the category itself, so parents come before their children, both
    // in the results and in the numbering.
    if (const CGalleryActivityList* children = activity->GetChildActivities())
    {
        for (size_t c = 0; c < children->GetCount(); ++c)
        {
            if (Cancelled())
                return hr;
            hr = SearchActivity(children->GetAt(c), files, activities);
            if (FAILED(hr))
                return hr;
        }
    }
    return S_OK;
}

void CGallerySearchEngine::CollectSuggestions(const CGalleryActivity* activity)
{
    if (!activity)
        return;
    // Children come first, then the category's own files. ReplaySuggestions offers noted
    // candidates in the same order, so both ways build the same list.
    if (const CGalleryActivityList* children = activity->GetChildActivities())
    {
        for (size_t c = 0; c < children->GetCount(); ++c)
        {
            if (Cancelled() || Full())
                return;
            CollectSuggestions(children->GetAt(c));
        }
    }
    const CGalleryFileArray* list = activity->GetFiles();
    for (size_t f = 0; list && f < list->GetCount(); ++f)
    {
        Prefetch(list, f);
        const CGalleryFile* file = list->GetAt(f);
        if (!file)
            continue;
        for (const Term& term : m_terms)
        {
            // East Asian terms get no suggestions; NoteCandidates skips them the same way.
            if (term.info.eastAsian)
                continue;
            for (const GalleryLanguageStrings* texts : {Titles(file), Keywords(file)})
            {
                const bool finished = ForEachText(texts,
                                                  [&](const wchar_t* text, size_t)
                                                  {
                                                      if (Cancelled() || Full())
                                                          return false;
                                                      ConsiderSuggestion(term, text);
                                                      return true;
                                                  });
                // A stopped text walk means cancel or a full list, so the whole collection ends
                // here.
                if (!finished)
                    return;
            }
        }
    }
}

void CGallerySearchEngine::NoteCandidates(const CGalleryFile* file)
{
    // Every title and keyword within the limit of every non-East-Asian term is stored with its
    // distance. Candidate keeps a pointer into the metadata's text buffer, not a copy.
    for (const Term& term : m_terms)
    {
        if (term.info.eastAsian)
            continue;
        for (const GalleryLanguageStrings* texts : {Titles(file), Keywords(file)})
            ForEachText(texts,
                        [&](const wchar_t* text, size_t length)
                        {
                            const int d = GallerySearchDistance(term.text, term.info.length, text, length);
                            if (d != INT_MAX)
                                m_candidates.push_back({text, d});
                            return true;
                        });
    }
}

bool CGallerySearchEngine::ReplaySuggestions(const CGalleryActivity* activity, size_t& next)
{
    if (!activity)
        return true;
    // The number is taken on entry, before the children, to match SearchActivity's pre-order
    // numbering. The category's own candidates are offered after its children's, to match
    // CollectSuggestions.
    const size_t number = next++;
    if (const CGalleryActivityList* children = activity->GetChildActivities())
    {
        for (size_t c = 0; c < children->GetCount(); ++c)
        {
            if (Cancelled() || Full())
                return false;
            if (!ReplaySuggestions(children->GetAt(c), next))
                return false;
        }
    }
    // A category the matching walk never numbered has no range, and the replay stops there.
    if (number >= m_ranges.size())
        return false;
    for (size_t i = m_ranges[number].first; i < m_ranges[number].second; ++i)
    {
        if (Cancelled() || Full())
            return false;
        ConsiderSuggestion(m_candidates[i].text, m_candidates[i].distance);
    }
    return true;
}

void CGallerySearchEngine::ConsiderSuggestion(const Term& term, const wchar_t* candidate)
{
    if (!candidate)
        return;
    ConsiderSuggestion(candidate,
                       GallerySearchDistance(term.text, term.info.length, candidate, std::wcslen(candidate)));
}

void CGallerySearchEngine::ConsiderSuggestion(const wchar_t* candidate, int d)
{
    if (d == INT_MAX)
        return; // not within the limit: never offered
    // Only the closest candidates are kept: a smaller distance empties the list and becomes the
    // new best. Example: "foo" at 3 is added, "bar" at 1 clears it, "baz" at 1 joins it, and a
    // later one at 2 is ignored.
    if (m_best > d)
    {
        m_suggestions->RemoveAll();
        m_best = d;
    }
    if (m_best != d)
        return;
    // Duplicates are found by exact, case-sensitive comparison, so texts that differ only in case
    // are both kept.
    for (const CAtlString& held : *m_suggestions)
        if (std::wcscmp(held, candidate) == 0)
            return;
    m_suggestions->Add(CAtlString(candidate));
}
