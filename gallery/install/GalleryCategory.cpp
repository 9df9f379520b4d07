/*
 * Reads one source's collection description into category objects and answers questions about what
 * to install. ReadCollectionDescription walks the "categories" list, creating each
 * CGalleryCategory and calling ReadXml. ReadXml reads the figures, titles, packages and
 * translation-file paths, and compares every package with the installed records to set its
 * installed and needsUpdate flags and the category's summary flags. The install lists, package
 * sizes and translation choices are derived from that stored state, so ReadXml must run before
 * them. The ordering helpers, the shared language filter and the relative-path check are free
 * functions over the same data.
 */
#include "gallery/install/GalleryCategory.h"

#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryText.h"
#include "platform/core/VersionCompare.h"
#include "platform/xml/XmlHelpers.h"

#include <algorithm>
#include <climits>
#include <cwchar>
#include <new>

namespace
{

// A leading integer as "%d" reads it (white space, sign, digits), held at
// the int range instead of overflowing; false when no digit was read.
bool ParseLeadingInt(const char* text, int& value)
{
    const char* p = text;
    // Skips space and tab through carriage return, the set isspace uses in the C locale.
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (*p < '0' || *p > '9')
        return false;
    // Accumulation stops once v passes INT_MAX + 1, so extra digits cannot overflow; "-2147483648"
    // gives 2147483648, negated to INT_MIN, and "99999999999" stops at 9999999999 and is clamped
    // to INT_MAX.
    long long v = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (v <= static_cast<long long>(INT_MAX) + 1)
            v = v * 10 + (*p - '0');
    if (negative)
        v = -v;
    value = static_cast<int>(std::min<long long>(std::max<long long>(v, INT_MIN), INT_MAX));
    return true;
}

void ReadFigure(const TiXmlElement* element, const char* name, int& figure)
{
    CAtlStringA text;
    // A missing attribute or one without leading digits leaves the figure as it was, so the field
    // keeps its default of 0.
    if (SUCCEEDED(GetXmlAttributeStringA(element, name, text)))
    {
        int value = 0;
        if (ParseLeadingInt(text.GetString(), value))
            figure = value;
    }
}

// A size figure: as ReadFigure reads it, held to 0 .. kMaximumCatalogueBytes.
void ReadSizeFigure(const TiXmlElement* element, const char* name, int& figure)
{
    ReadFigure(element, name, figure);
    // A negative figure becomes 0 and one above the cap becomes it; the cap, 2^30, fits in an int.
    figure = static_cast<int>(std::clamp<long long>(figure, 0, kMaximumCatalogueBytes));
}

// A package's size: decimal digits only (anything else is no size, -1),
// held at kMaximumCatalogueBytes however many digits there are.
long long ReadPackageSize(const CAtlString& text)
{
    // Any sign, space or other non-digit makes the whole text no size; "12k" gives -1.
    if (text.IsEmpty() || wcsspn(text.GetString(), L"0123456789") != size_t(text.GetLength()))
        return -1;
    long long value = 0;
    // The loop stops once value passes the cap, so even a forty-digit text takes at most one digit
    // past it and cannot overflow; std::min brings it back to the cap.
    for (const wchar_t* p = text.GetString(); *p && value <= kMaximumCatalogueBytes; ++p)
        value = value * 10 + (*p - L'0');
    return std::min(value, kMaximumCatalogueBytes);
}

TiXmlElement* Child(const TiXmlElement* element, const char* name)
{
    return GetXmlFirstChildElement(const_cast<TiXmlElement*>(element), name);
}

void Children(const TiXmlElement* element, CAtlArray<TiXmlElement*>& out)
{
    GetXmlChildElements(const_cast<TiXmlElement*>(element), out);
}

bool IsRelated(const wchar_t* a, const wchar_t* b)
{
    // Related means GalleryMatchLanguage rates the tags at least 2; this file treats a rating of 3
    // as an exact repeat.
    return GalleryMatchLanguage(a, b) >= 2;
}

bool HasRegionSeparator(const CAtlString& tag)
{
    return tag.Find(L'_') >= 0 || tag.Find(L'-') >= 0;
}

} // namespace

CGalleryCategory::CGalleryCategory() = default;

CGalleryCategory::~CGalleryCategory()
{
    GalleryLanguageStrings::Destroy(&m_titles);
}

HRESULT CGalleryCategory::Create(CGalleryCategory** out)
{
    if (!out || *out)
        return E_INVALIDARG;
    CGalleryCategory* category = new (std::nothrow) CGalleryCategory();
    if (!category)
        return E_OUTOFMEMORY;
    // Any failure to make the title table is reported as E_OUTOFMEMORY, and the category is
    // deleted so *out stays untouched.
    if (FAILED(GalleryLanguageStrings::Create(&category->m_titles)))
    {
        delete category;
        return E_OUTOFMEMORY;
    }
    *out = category;
    return S_OK;
}

void CGalleryCategory::Release(CGalleryCategory** category)
{
    if (!category || !*category)
        return;
    delete *category;
    *category = nullptr;
}

const wchar_t* CGalleryCategory::GetTitle(const wchar_t* language) const
{
    return m_titles ? m_titles->Get(language) : L"";
}

CGalleryCategoryFile* CGalleryCategory::GetFile(unsigned index)
{
    // The pointer goes into m_packages and is valid only until that array is added to.
    return index < m_packages.GetCount() ? &m_packages[index] : nullptr;
}

HRESULT CGalleryCategory::ReadXml(const TiXmlElement* element, const CGalleryInstalledRecords& installed)
{
    if (!element)
        return E_INVALIDARG;
    HRESULT hr = GetXmlAttributeString(element, "id", m_id);
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = GetXmlAttributeString(element, "version", m_version)))
        return hr;
    ReadSizeFigure(element, "size", m_size);
    ReadFigure(element, "count", m_count);
    ReadSizeFigure(element, "disksize", m_diskSize);

    const TiXmlElement* title = Child(element, "title");
    if (!title)
        return E_FAIL;
    CAtlArray<TiXmlElement*> items;
    Children(title, items);
    // A title item without a "language" attribute fails the whole read; an empty text is accepted.
    for (const TiXmlElement* item : items)
    {
        CAtlString text;
        CAtlString language;
        GetXmlElementText(item, text);
        if (FAILED(hr = GetXmlAttributeString(item, "language", language)))
            return hr;
        if (FAILED(hr = m_titles->Set(language, text)))
            return hr;
    }

    const TiXmlElement* files = Child(element, "files");
    if (!files)
        return E_FAIL;
    Children(files, items);
    for (const TiXmlElement* item : items)
    {
        CGalleryCategoryFile entry;
        GetXmlElementText(item, entry.path);
        if (FAILED(hr = GetXmlAttributeString(item, "id", entry.identifier)))
            return hr;
        if (FAILED(hr = GetXmlAttributeString(item, "version", entry.offeredVersion)))
            return hr;
        // Every package starts as needing an update and is cleared only when an installed record
        // proves it current.
        entry.needsUpdate = true;
        CAtlString size;
        if (SUCCEEDED(GetXmlAttributeString(item, "size", size)))
            entry.size = ReadPackageSize(size);
        CAtlString strings;
        if (SUCCEEDED(GetXmlAttributeString(item, "strings", strings)))
        {
            CAtlArray<CAtlString> parts;
            // Parts alternate language and version, so "de:3;fr:2" gives de→3 and fr→2; an odd
            // last part has no partner and is dropped.
            GallerySplitString(strings, parts, L":;", 0);
            for (size_t i = 0; i + 1 < parts.GetCount(); i += 2)
                entry.offeredTranslationVersions.SetAt(parts[i], parts[i + 1]);
        }
        if (const CGalleryInstalledRecords::CPair* record = installed.Lookup(entry.identifier))
        {
            entry.recordPath = record->m_value.recordPath;
            entry.installedVersion = record->m_value.version;
            entry.SetInstalledTranslationVersions(record->m_value.stringVersions);
            // The category's installed version ends as the highest among its installed packages;
            // an equal later one replaces it.
            if (CompareVersionTexts(entry.installedVersion, m_installedVersion) >= 0)
                m_installedVersion = entry.installedVersion;
            entry.installed = true;
            // Current needs a version at least the offered one and, for every offered translation,
            // an installed version under the exact same key that is at least as new; one missing
            // translation keeps needsUpdate true.
            bool current = CompareVersionTexts(entry.installedVersion, entry.offeredVersion) >= 0;
            for (POSITION pos = entry.offeredTranslationVersions.GetStartPosition(); current && pos;)
            {
                const auto* offered = entry.offeredTranslationVersions.GetNext(pos);
                const auto* have = entry.installedTranslationVersions.Lookup(offered->m_key);
                current = have && CompareVersionTexts(have->m_value, offered->m_value) >= 0;
            }
            if (current)
                entry.needsUpdate = false;
        }
        // The summary flags only ever turn on, so one installed or outdated package sets them for
        // the whole category.
        m_installed = m_installed || entry.installed;
        m_updateAvailable = m_updateAvailable || entry.needsUpdate;
        m_packages.Add(entry);
    }

    if (const TiXmlElement* strings = Child(element, "strings"))
    {
        Children(strings, items);
        for (const TiXmlElement* item : items)
        {
            CAtlString language;
            CAtlString path;
            if (FAILED(hr = GetXmlAttributeString(item, "language", language)))
                return hr;
            GetXmlElementText(item, path);
            // A repeated language replaces the path read before it.
            m_translationFiles.SetAt(language, path);
        }
    }
    return S_OK;
}

void CGalleryCategory::GetFilesToInstall(CAtlArray<const wchar_t*>& out, bool updatesOnly) const
{
    for (const CGalleryCategoryFile& entry : m_packages)
        if (!updatesOnly || !entry.installed || entry.needsUpdate)
            out.Add(entry.path.GetString());
}

long long CGalleryCategory::GetPackageSize(const wchar_t* path) const
{
    // The first package with an equal path wins; a null path always gives -1.
    for (const CGalleryCategoryFile& entry : m_packages)
        if (path && entry.path == path)
            return entry.size;
    return -1;
}

void CGalleryCategory::GetInstalledRecordPaths(CAtlArray<CVeltraFilePath>& out) const
{
    for (const CGalleryCategoryFile& entry : m_packages)
        if (entry.installed)
            out.Add(entry.recordPath);
}

void CGalleryCategory::GetTranslationFiles(CAtlArray<const wchar_t*>& out, bool updatesOnly) const
{
    CAtlArray<CAtlString> languages;
    // Without updatesOnly every language that has a translation file is fetched; with it, each
    // package's offered translations are kept unless a related installed tag already has a
    // strictly newer version.
    if (!updatesOnly)
    {
        for (POSITION pos = m_translationFiles.GetStartPosition(); pos;)
            languages.Add(m_translationFiles.GetNextKey(pos));
    }
    else
    {
        for (const CGalleryCategoryFile& entry : m_packages)
        {
            for (POSITION pos = entry.offeredTranslationVersions.GetStartPosition(); pos;)
            {
                const auto* offered = entry.offeredTranslationVersions.GetNext(pos);
                bool newerInstalled = false;
                for (POSITION ipos = entry.installedTranslationVersions.GetStartPosition(); ipos;)
                {
                    const auto* have = entry.installedTranslationVersions.GetNext(ipos);
                    if (IsRelated(have->m_key, offered->m_key) &&
                        CompareVersionTexts(have->m_value, offered->m_value) > 0)
                        newerInstalled = true;
                }
                if (!newerInstalled)
                    languages.Add(offered->m_key);
            }
        }
        // Of a tag and its more specific form the general one remains, at
        // the earlier position; exact repeats go.
        for (size_t i = 0; i < languages.GetCount(); ++i)
        {
            // Runs j downward so RemoveAt(j) leaves the indexes still to visit in place; with
            // ["de-AT", "fr", "de"] and a rating of 2 for the German pair, position 0 becomes "de"
            // and position 2 goes.
            for (size_t j = languages.GetCount() - 1; j > i; --j)
            {
                const int level = GalleryMatchLanguage(languages[i], languages[j]);
                if (level == 2)
                {
                    if (HasRegionSeparator(languages[i]))
                        languages[i] = languages[j];
                    languages.RemoveAt(j);
                }
                else if (level == 3)
                    languages.RemoveAt(j);
            }
        }
        // Each remaining tag is replaced by the first related key of m_translationFiles in map
        // order, so the Lookup below finds it; i advances only when the tag stays, since RemoveAt
        // shifts the next one into place.
        for (size_t i = 0; i < languages.GetCount();)
        {
            bool found = false;
            for (POSITION pos = m_translationFiles.GetStartPosition(); pos && !found;)
            {
                const CAtlString& key = m_translationFiles.GetNextKey(pos);
                if (IsRelated(key, languages[i]))
                {
                    languages[i] = key;
                    found = true;
                }
            }
            if (found)
                ++i;
            else
                languages.RemoveAt(i);
        }
    }

    const CAtlArray<CAtlString>& filter = *GetTranslationLanguageFilter();
    for (const CAtlString& language : languages)
    {
        // An empty filter keeps every language; otherwise a language needs a related tag in the
        // filter.
        bool keep = filter.IsEmpty();
        for (size_t k = 0; !keep && k < filter.GetCount(); ++k)
            keep = IsRelated(language, filter[k]);
        if (!keep)
            continue;
        if (const auto* pair = m_translationFiles.Lookup(language))
            out.Add(pair->m_value.GetString());
    }
}

int CompareCategories(const CGalleryCategory* a, const CGalleryCategory* b)
{
    // Installed categories with an update come first; equals are then ordered by wcscoll on their
    // gallery-language titles, which follows the current collation locale.
    const bool updatableA = a->IsInstalled() && a->IsUpdateAvailable();
    const bool updatableB = b->IsInstalled() && b->IsUpdateAvailable();
    if (updatableA != updatableB)
        return updatableA ? -1 : 1;
    return wcscoll(a->GetTitle(nullptr), b->GetTitle(nullptr));
}

void SortCategories(CAtlArray<CGalleryCategory*>& categories)
{
    // std::sort is not stable, so categories that compare equal may end in any order.
    std::sort(categories.begin(), categories.end(),
              [](const CGalleryCategory* a, const CGalleryCategory* b)
              { return CompareCategories(a, b) < 0; });
}

CAtlArray<CAtlString>* GetTranslationLanguageFilter()
{
    // One process-wide array: whatever callers put in it applies to every later
    // GetTranslationFiles.
    static CAtlArray<CAtlString> filter;
    return &filter;
}

HRESULT ReadCollectionDescription(TiXmlDocument& document, const CGalleryInstalledRecords& installed,
                                  CAtlArray<CGalleryCategory*>& categories, CAtlArray<CAtlString>& removals)
{
    TiXmlElement* root = document.RootElement();
    TiXmlElement* list = root ? GetXmlFirstChildElement(root, "categories") : nullptr;
    if (!list)
        return E_FAIL;
    CAtlArray<TiXmlElement*> elements;
    GetXmlChildElements(list, elements);
    for (const TiXmlElement* element : elements)
    {
        CGalleryCategory* category = nullptr;
        HRESULT hr = CGalleryCategory::Create(&category);
        if (FAILED(hr))
            return hr;
        // Appending before ReadXml leaves a failed category in the caller's array, where it can be
        // released with the others.
        categories.Add(category);
        if (FAILED(hr = category->ReadXml(element, installed)))
            return hr;
    }
    TiXmlElement* mandatory = GetXmlFirstChildElement(root, "mandatory");
    if (TiXmlElement* removalList = GetXmlFirstChildElement(mandatory, "removals"))
    {
        GetXmlChildElements(removalList, elements);
        for (const TiXmlElement* element : elements)
        {
            // An entry without an identifier names nothing.
            CAtlString id;
            if (SUCCEEDED(GetXmlAttributeString(element, "id", id)))
                removals.Add(id);
        }
    }
    return S_OK;
}

bool GalleryIsSafeRelativePath(const wchar_t* path)
{
    // Each part between separators, '/' and '\\' alike, is checked: "a/b.txt" passes, while
    // "a//b", "a/", "./a" and "a\\..\\b" fail on an empty, "." or ".." part.
    if (GalleryStrIsEmpty(path) || path[0] == L'/' || path[0] == L'\\')
        return false;
    const wchar_t* p = path;
    for (;;)
    {
        const wchar_t* start = p;
        while (*p && *p != L'/' && *p != L'\\')
            ++p;
        const size_t length = static_cast<size_t>(p - start);
        if (length == 0 || (length == 1 && start[0] == L'.') ||
            (length == 2 && start[0] == L'.' && start[1] == L'.'))
            return false;
        if (!*p)
            return true;
        ++p;
    }
}
