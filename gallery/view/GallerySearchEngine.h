// The matching rules of the gallery's keyword search, apart from its thread:
// query words and phrases, type words, title and keyword matching, the
// category rule and the "Did you mean" suggestions.
#pragma once

#include "platform/core/AtlArray.h"
#include "platform/core/AtlString.h"
#include "platform/core/WinTypes.h"

#include <atomic>
#include <utility>
#include <vector>
#include <climits>
#include <cstddef>

struct CGalleryActivity;
struct CGalleryFile;

// Lower case of one character by the Unicode simple mapping, whatever the
// locale (the answers wcscasecmp gives under a UTF-8 locale).
wchar_t GallerySearchFold(wchar_t c);
// Whole texts equal ignoring case (null counts as empty).
bool GallerySearchEqualNoCase(const wchar_t* a, const wchar_t* b);
// A search separator: the default delimiters of GallerySplitString.
bool GallerySearchIsSeparator(wchar_t c);
// Every character in the Hangul, CJK, kana, Yi or full-width ranges; true
// for the empty text.
bool GallerySearchIsEastAsian(const wchar_t* text);

// The terms of a query: its words, where a word opening with a double quote
// starts a phrase running to the next word that closes it (to the end of the
// query when none does, only the opening quote removed). A phrase's words
// are joined with single spaces, its quotes removed and leading white space
// dropped; fewer than two characters left make it empty.
void GallerySearchParseQuery(const wchar_t* query, CAtlArray<CAtlString>& terms);

// One search term with what the matching needs to know of it.
struct GallerySearchTerm
{
    const wchar_t* text = L"";
    size_t length = 0;
    bool eastAsian = true;     // see GallerySearchIsEastAsian
    bool hasSeparator = false; // a phrase
};
GallerySearchTerm GallerySearchDescribeTerm(const wchar_t* text);

// A term matches a text that equals it ignoring case; an East Asian term one
// that contains it; any other term one word of a text of two or more words.
bool GallerySearchTermMatches(const GallerySearchTerm& term, const wchar_t* text);

// The edit distance of the suggestions; INT_MAX when it reaches two thirds
// of the term's length (always for terms under two characters).
int GallerySearchDistance(const wchar_t* term, size_t n, const wchar_t* candidate, size_t m);

// "\"text\"" when text holds a separator, else text.
CAtlString GallerySearchQuoteTerm(const CAtlString& text);

// The most suggestions offered; collecting stops at one more.
constexpr size_t kGallerySearchMaxSuggestions = 12;

class CGallerySearchEngine
{
public:
    // cancel (may be null) is polled inside every loop.
    explicit CGallerySearchEngine(const std::atomic<bool>* cancel = nullptr) : m_cancel(cancel) {}

    // Searches the roots (top-level categories) for the query: files that
    // match every term, categories each of whose terms equals their title or
    // matches one of their own files, and suggestions when neither was
    // found. S_FALSE for a query without terms; E_INVALIDARG without roots
    // list; a failure to add a hit ends the matching.
    HRESULT Search(const wchar_t* query, const CAtlArray<CGalleryActivity*>& roots,
                   CAtlArray<CGalleryFile*>& files, CAtlArray<CGalleryActivity*>& activities,
                   CAtlArray<CAtlString>& suggestions);

private:
    struct Term
    {
        CAtlString text;
        GallerySearchTerm info;
        int type = -1; // the type word it equals, or -1
    };

    bool Cancelled() const { return m_cancel && m_cancel->load(std::memory_order_relaxed); }
    HRESULT SearchActivity(const CGalleryActivity* activity, CAtlArray<CGalleryFile*>& files,
                           CAtlArray<CGalleryActivity*>& activities);
    bool Full() const { return m_suggestions->GetCount() > kGallerySearchMaxSuggestions; }
    void CollectSuggestions(const CGalleryActivity* activity);
    void ConsiderSuggestion(const Term& term, const wchar_t* candidate);
    void ConsiderSuggestion(const wchar_t* candidate, int distance);
    // The suggestion candidates of the file's texts, noted while matching.
    void NoteCandidates(const CGalleryFile* file);
    // Offers the noted candidates in the order the suggestion walk visits
    // them; false once collecting has stopped.
    bool ReplaySuggestions(const CGalleryActivity* activity, size_t& next);

    // A title or keyword within the distance limit of a term.
    struct Candidate
    {
        const wchar_t* text;
        int distance;
    };

    const std::atomic<bool>* m_cancel;
    CAtlArray<Term> m_terms;
    CAtlArray<CAtlString>* m_suggestions = nullptr;
    int m_best = INT_MAX;
    // Noted while matching, as long as nothing matched: the candidates in
    // the matching walk's order, and per category (numbered in that order)
    // the range of its own files' candidates.
    bool m_noting = false;
    bool m_notesComplete = false;
    std::vector<Candidate> m_candidates;
    std::vector<std::pair<size_t, size_t>> m_ranges;
};
