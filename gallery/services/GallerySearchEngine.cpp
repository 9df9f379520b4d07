/*
 * Searches the gallery's activity tree for files and activities that satisfy every term of a
 * query, and offers near-miss suggestions when nothing is found. Search parses the query into
 * terms, keeping quoted phrases whole, and stores each in m_terms with its length, its East Asian
 * flag and its type-word index. It then walks each root depth-first through SearchActivity, which
 * fills the caller's file and activity lists. Only when both lists stay empty does
 * CollectSuggestions walk the tree again. During that walk, ConsiderSuggestion keeps only the
 * candidates at the smallest distance seen so far, held in m_best. Cancelled is checked
 * throughout, and a cancelled search returns whatever it has gathered.
 */
#include "gallery/services/GallerySearchEngine.h"

#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNode.h"
#include "gallery/model/GalleryNodeTree.h"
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
    // The word is compared case-sensitively against a whole term. A word with a space, such as
    // "lesson activity", can only equal a term produced from a quoted phrase.
    const wchar_t* word;
    // Holds up to two fragments; an unused slot is null.
    const wchar_t* fragments[2];
};
// A term's type field is an index into this table, so reordering the entries changes what stored
// indexes mean.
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

// Returns -1 when no entry matches. Because the comparison is exact, "Flash" gives -1 and is then
// matched only as ordinary text.
int TypeWordIndex(const wchar_t* term)
{
    for (size_t i = 0; i < sizeof kTypeWords / sizeof kTypeWords[0]; ++i)
        if (std::wcscmp(term, kTypeWords[i].word) == 0)
            return int(i);
    return -1;
}

// Returns false for a type of -1, for null metadata and for a null format. Otherwise it reports
// whether any non-null fragment of that entry occurs anywhere in the format, compared
// case-sensitively.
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

// Tests a single code unit against fixed BMP ranges. Surrogate code units fall outside every
// range.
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
    // Texts of different lengths are rejected before any folding is done.
    if (n != bn)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i] && GallerySearchFold(a[i]) != GallerySearchFold(b[i]))
            return false;
    return true;
}

// Returns null when the file has no metadata; callers treat null as holding zero texts.
const GalleryLanguageStrings* Titles(const CGalleryFile* file)
{
    return file->metadata ? file->metadata->GetTitles() : nullptr;
}

const GalleryLanguageStrings* Keywords(const CGalleryFile* file)
{
    return file->metadata ? file->metadata->GetKeywords() : nullptr;
}

} // namespace

// ASCII takes a fast path that adds 32 to 'A' through 'Z', so L'Q' (0x51) becomes L'q' (0x71).
// Other values go through QChar::toLower.
wchar_t GallerySearchFold(wchar_t c)
{
    if (c < 0x80)
        return (c >= L'A' && c <= L'Z') ? wchar_t(c + 32) : c;
    const uint32_t u = uint32_t(c);
    // This check only applies where wchar_t can hold values above the Unicode range; such values
    // are returned unchanged.
    if (u > 0x10FFFF)
        return c;
    return wchar_t(QChar::toLower(char32_t(u)));
}

// Null is treated as the empty string, so null equals "" and null equals null.
bool GallerySearchEqualNoCase(const wchar_t* a, const wchar_t* b)
{
    a = a ? a : L"";
    b = b ? b : L"";
    return EqualNoCaseN(a, std::wcslen(a), b, std::wcslen(b));
}

// The same set of code points serves two purposes: splitting texts into words during matching, and
// deciding whether a suggestion needs quotes.
bool GallerySearchIsSeparator(wchar_t c)
{
    const uint32_t u = uint32_t(c);
    return u == 0x08 || (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0xA0 || u == 0xA5 ||
           (u >= 0x2000 && u <= 0x200B) || u == 0x202F || u == 0x205F || u == 0x3000 || u == 0xFEFF;
}

// Is true only when every character is East Asian. A null or empty text is therefore true, because
// no character fails the test.
bool GallerySearchIsEastAsian(const wchar_t* text)
{
    for (const wchar_t* p = text ? text : L""; *p; ++p)
        if (!EastAsianChar(*p))
            return false;
    return true;
}

// Terms are appended to the caller's array without clearing it first. A word that starts with a
// double quote opens a phrase, which runs to the first later word ending in a quote, or to the
// last word when no such word exists.
void GallerySearchParseQuery(const wchar_t* query, CAtlArray<CAtlString>& terms)
{
    CAtlArray<CAtlString> words;
    GallerySplitString(query, words);
    for (size_t i = 0; i < words.GetCount(); ++i)
    {
        if (words[i].IsEmpty())
        {
            // When i is 0 the decrement wraps around and the loop's increment brings it back to 0;
            // unsigned arithmetic makes this well defined.
            words.RemoveAt(i--);
            continue;
        }
        const CAtlString& first = words[i];
        if (first[0] != L'"')
            continue;
        size_t last = i;
        // Requiring at least two characters stops a lone `"` from counting as both the opening and
        // the closing quote.
        bool closed = first.GetLength() >= 2 && first[first.GetLength() - 1] == L'"';
        if (!closed)
        {
            for (size_t j = i + 1; j < words.GetCount(); ++j)
            {
                const CAtlString& w = words[j];
                // Any word in between, even one that itself starts with a quote, is absorbed into
                // the phrase.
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
        // The absorbed words are rejoined with single spaces, so separators between them collapse
        // to one space.
        for (size_t j = i; j <= last; ++j)
        {
            if (j > i)
                joined += L" ";
            joined += words[j];
        }
        // Drops the opening quote and, when the phrase is closed, the closing one. Example:
        // `"red`, `big`, `car"` join into 13 characters, length is 13-1-1=11, and Mid(1,11) gives
        // "red big car". The unclosed `"red big` (8 characters) gives length 7, which yields "red
        // big".
        const int length = joined.GetLength() - 1 - (closed ? 1 : 0);
        const CAtlString inner = joined.Mid(1, length > 0 ? length : 0);
        CAtlString phrase;
        GalleryStrToAtlString(phrase, inner);
        // The phrase replaces its opening word, and the absorbed words are removed so the loop
        // resumes after the phrase. A phrase that comes out empty is not removed here.
        words[i] = phrase;
        if (last > i)
            words.RemoveAt(i + 1, last - i);
    }
    for (size_t i = 0; i < words.GetCount(); ++i)
        terms.Add(words[i]);
}

// Tries three ways to match. First, the whole text equal to the term ignoring case. Second, for an
// East Asian term, a case-sensitive substring anywhere in the text. Third, the term equal ignoring
// case to one word of a text containing at least two words.
bool GallerySearchTermMatches(const wchar_t* term, size_t termLength, bool eastAsian, const wchar_t* text)
{
    if (!text)
        text = L"";
    const size_t textLength = std::wcslen(text);
    // The term must hold exactly termLength characters before its terminator, because the East
    // Asian branch reads it up to the terminator.
    if (EqualNoCaseN(term, termLength, text, textLength))
        return true;
    if (eastAsian)
        return std::wcsstr(text, term) != nullptr;
    // One word of a text of two or more words.
    int words = 0;
    bool found = false;
    // After a match is found the loop keeps counting words. Example: for term "cat", "Black Cat"
    // returns true at its second word, while " Cat " fails the whole-text test and has only one
    // word, so it returns false.
    for (size_t i = 0; i < textLength;)
    {
        while (i < textLength && GallerySearchIsSeparator(text[i]))
            ++i;
        if (i == textLength)
            break;
        const size_t start = i;
        while (i < textLength && !GallerySearchIsSeparator(text[i]))
            ++i;
        ++words;
        if (!found && EqualNoCaseN(term, termLength, text + start, i - start))
            found = true;
        if (found && words >= 2)
            return true;
    }
    return false;
}

// Greedy and case-sensitive. On a mismatch it skips one candidate character when that aligns the
// strings (cost 1), else skips one term character (cost 1), else steps past both (cost 2).
// Example: term "colour" against "color" gives a limit of 4, matches "colo", skips the term's 'u'
// for d=1, then matches 'r' and returns 1.
int GallerySearchDistance(const wchar_t* term, size_t n, const wchar_t* candidate, size_t m)
{
    const long long limit = 2 * (long long)n / 3;
    // The limit is 2n/3 rounded down, which is 0 for terms of one character; such terms never
    // produce a suggestion.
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
            // Adds the difference of the full lengths, not the number of unread candidate
            // characters.
            if (j != m)
                d += (long long)m - (long long)n;
            break;
        }
        if (j == m)
        {
            d += (long long)n - (long long)m;
            break;
        }
        if (j + 1 < m && term[i] == candidate[j + 1])
            ++j, ++d;
        else if (i + 1 < n && term[i + 1] == candidate[j])
            ++i, ++d;
        else
            ++i, ++j, d += 2;
        // The limit is checked only after each mismatch step; the length difference added when the
        // walk ends is not checked against it.
        if (d >= limit)
            return INT_MAX;
    }
    return d >= INT_MAX ? INT_MAX : int(d);
}

// Quotes any text that contains a separator, so that the quote handling in GallerySearchParseQuery
// can join it back into one phrase term. Example: lesson activity becomes "lesson activity", in
// quotes.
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
    // A query with no terms returns S_FALSE and leaves all three lists untouched.
    if (words.IsEmpty())
        return S_FALSE;
    // m_terms is rebuilt on every search. A cancellation in this loop returns S_OK with m_terms
    // only partly filled.
    m_terms.RemoveAll();
    for (size_t i = 0; i < words.GetCount(); ++i)
    {
        if (Cancelled())
            return S_OK;
        Term term;
        term.text = words[i];
        term.length = size_t(words[i].GetLength());
        term.eastAsian = GallerySearchIsEastAsian(term.text);
        term.type = TypeWordIndex(term.text);
        m_terms.Add(term);
    }

    HRESULT hr = S_OK;
    for (CGalleryActivity* root : roots)
    {
        if (Cancelled())
            return hr;
        hr = SearchActivity(root, files, activities);
        if (FAILED(hr))
            break;
    }

    // Suggestions are gathered only when neither files nor activities matched.
    if (files.IsEmpty() && activities.IsEmpty())
    {
        // ConsiderSuggestion writes through this pointer into the caller's array, so it is set
        // only for the duration of the walk. m_best starts at INT_MAX so the first candidate
        // within the limit sets it.
        m_suggestions = &suggestions;
        m_best = INT_MAX;
        for (CGalleryActivity* root : roots)
        {
            if (Cancelled() || Full())
                break;
            CollectSuggestions(root);
        }
        m_suggestions = nullptr;
        // When more than kGallerySearchMaxSuggestions candidates tie at the best distance, none is
        // offered; otherwise they are sorted with GalleryCompareStrings.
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
    // Each call has its own vector, so a term matched in a child activity's files does not count
    // toward the parent activity.
    std::vector<unsigned char> seen(count, 0); // per term: equals a title or keyword here

    if (const CGalleryFileArray* list = activity->GetFiles())
    {
        for (size_t f = 0; f < list->GetCount(); ++f)
        {
            CGalleryFile* file = list->GetAt(f);
            if (!file)
                continue;
            const GalleryLanguageStrings* titles = Titles(file);
            const GalleryLanguageStrings* keywords = Keywords(file);
            // Counts down once for each term the file satisfies; the file is listed only when the
            // count reaches zero.
            size_t remaining = count;
            for (size_t t = 0; t < count; ++t)
            {
                if (Cancelled())
                    return S_OK;
                const Term& term = m_terms[t];
                // A term satisfied through the file's format does not mark seen, so it cannot help
                // the activity itself to be listed.
                if (FormatHasType(file->metadata, term.type))
                {
                    --remaining;
                    continue;
                }
                bool matched = false;
                // Titles are tried before keywords, and the search stops at the first text that
                // matches.
                for (const GalleryLanguageStrings* texts : {titles, keywords})
                {
                    const int n = texts ? texts->GetCount() : 0;
                    for (int k = 0; k < n && !matched; ++k)
                    {
                        if (Cancelled())
                            return S_OK;
                        matched = GallerySearchTermMatches(term.text, term.length, term.eastAsian,
                                                           texts->GetTextAt(k));
                    }
                    if (matched)
                        break;
                }
                if (matched)
                {
                    seen[t] = true;
                    --remaining;
                }
            }
            if (remaining == 0 && !files.Add(file))
                return E_OUTOFMEMORY;
        }
    }

    const CAtlString title = CGalleryNode::GetDisplayTitle(
        reinterpret_cast<CGalleryNode*>(const_cast<CGalleryActivity*>(activity)));
    // The activity is listed when every term either matched a title or keyword of one of its own
    // files, or equals its whole display title ignoring case. Example: the query `sound dog` lists
    // a file with a sound format fragment and the keyword "dog", but lists its activity only if
    // "sound" also matched a file's text or the activity's title.
    bool all = true;
    for (size_t t = 0; t < count; ++t)
    {
        if (!seen[t] && GallerySearchEqualNoCase(title, m_terms[t].text))
            seen[t] = true;
        all = all && seen[t];
    }
    // An activity's matching files are added before the activity itself, and the activity is added
    // before any of its descendants.
    if (all && !activities.Add(const_cast<CGalleryActivity*>(activity)))
        return E_OUTOFMEMORY;

    HRESULT hr = S_OK;
    if (const CGalleryActivityList* children = activity->GetChildActivities())
    {
        for (size_t c = 0; c < children->GetCount(); ++c)
        {
            if (Cancelled())
                return hr;
            // The first failure from a child stops the walk and is returned to the caller.
            hr = SearchActivity(children->GetAt(c), files, activities);
            if (FAILED(hr))
                return hr;
        }
    }
    return S_OK;
}

// Visits an activity's children before its own files, and compares every title and keyword of
// every file with each term that is not East Asian. Whole texts are the candidates, not single
// words.
void CGallerySearchEngine::CollectSuggestions(const CGalleryActivity* activity)
{
    if (!activity)
        return;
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
        const CGalleryFile* file = list->GetAt(f);
        if (!file)
            continue;
        for (const Term& term : m_terms)
        {
            if (term.eastAsian)
                continue;
            for (const GalleryLanguageStrings* texts : {Titles(file), Keywords(file)})
            {
                const int n = texts ? texts->GetCount() : 0;
                for (int k = 0; k < n; ++k)
                {
                    if (Cancelled() || Full())
                        return;
                    ConsiderSuggestion(term, texts->GetTextAt(k));
                }
            }
        }
    }
}

// A strictly smaller distance discards everything collected so far. An equal distance adds the
// candidate unless an identical string, compared case-sensitively, is already held. A larger
// distance is ignored. Example: with best 2 and ["colr"] held, a candidate at distance 1 clears
// the list and sets best to 1.
void CGallerySearchEngine::ConsiderSuggestion(const Term& term, const wchar_t* candidate)
{
    if (!candidate)
        return;
    const int d = GallerySearchDistance(term.text, term.length, candidate, std::wcslen(candidate));
    if (d == INT_MAX)
        return; // not within the limit: never offered
    if (m_best > d)
    {
        m_suggestions->RemoveAll();
        m_best = d;
    }
    if (m_best != d)
        return;
    for (const CAtlString& held : *m_suggestions)
        if (std::wcscmp(held, candidate) == 0)
            return;
    m_suggestions->Add(CAtlString(candidate));
}
