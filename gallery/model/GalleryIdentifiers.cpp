/*
 * Derives per-manifest cache file names from a djb2 hash of the manifest path, and builds the
 * gallery's identifier URIs on the fixed identifier base. It also reports the UI language, which
 * comes out as "en" whatever the registry holds, and maps a language tag to a Windows LCID through
 * kLcids. The identifier functions write into and return the caller's string, so calls can be
 * chained.
 */
#include "gallery/model/GalleryIdentifiers.h"

#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryIdentifierBase.h"
#include "gallery/model/GalleryText.h"
#include "gallery/model/startup/GalleryLocations.h"
#include "platform/files/InstallInformation.h"
#include "platform/files/Registry.h"

#include <cwctype>

namespace
{
struct LcidRow
{
    const wchar_t* primary;
    const wchar_t* secondary;
    int lcid;
};

// Rows are matched in order. A row with a secondary subtag must come before the plain row of the
// same primary language, or the plain row would always win.
const LcidRow kLcids[] = {
    {L"ar", nullptr, 0x0401}, {L"eu", nullptr, 0x042D}, {L"ca", nullptr, 0x0403}, {L"zh", L"TW", 0x0404},
    {L"zh", nullptr, 0x0804}, {L"cs", nullptr, 0x0405}, {L"da", nullptr, 0x0406}, {L"nl", nullptr, 0x0413},
    {L"de", nullptr, 0x0407}, {L"en", L"US", 0x0409},   {L"en", nullptr, 0x0809}, {L"et", nullptr, 0x0425},
    {L"fi", nullptr, 0x040B}, {L"fr", nullptr, 0x040C}, {L"gl", nullptr, 0x0456}, {L"hu", nullptr, 0x040E},
    {L"ga", nullptr, 0x083C}, {L"it", nullptr, 0x0410}, {L"ja", nullptr, 0x0411}, {L"ko", nullptr, 0x0412},
    {L"lt", nullptr, 0x0427}, {L"no", nullptr, 0x0414}, {L"pt", L"PT", 0x0816},   {L"pt", nullptr, 0x0416},
    {L"ro", nullptr, 0x0418}, {L"es", L"ES", 0x0C0A},   {L"es", nullptr, 0x080A}, {L"sv", nullptr, 0x041D},
    {L"tr", nullptr, 0x041F}, {L"ru", nullptr, 0x0419}, {L"uk", nullptr, 0x0422}, {L"cy", nullptr, 0x0452},
    {L"gd", nullptr, 0x043C}, {L"el", nullptr, 0x0408}, {L"pl", nullptr, 0x0415},
};

const int kDefaultLcid = 0x0809;
} // namespace

uint32_t GalleryHashString(const wchar_t* text)
{
    uint32_t h = 5381;
    // A null or empty text leaves h at 5381. The multiplication wraps modulo 2^32 because h is
    // unsigned.
    for (const wchar_t* p = text; p && *p; ++p)
        h = h * 33 + static_cast<uint32_t>(*p);
    return h;
}

CVeltraFilePath& GalleryGetCacheFilePath(CVeltraFilePath& out, const CVeltraFilePath& manifestPath)
{
    const CAtlString text = manifestPath.GetString();
    CAtlString name;
    // The name is the segment before the last '/'. For "dir/file", before is -1 and the name is
    // "dir". For "/file" or a path with no '/', last is at most 0 and the name stays empty, giving
    // just "_<hash>.cache".
    const int last = text.ReverseFind(L'/');
    if (last > 0)
    {
        const int before = text.Left(last).ReverseFind(L'/');
        name = text.Mid(before + 1, last - before - 1);
    }
    CAtlString suffix;
    // The hash is taken over the full path before lower-casing, so "/A/b" and "/a/b" get the same
    // prefix "b" but different hashes.
    suffix.Format(L"_%08x.cache", GalleryHashString(text));
    name += suffix;
    for (int i = 0; i < name.GetLength(); ++i)
        name.SetAt(i, static_cast<wchar_t>(towlower(static_cast<wint_t>(name[i]))));
    out = CVeltraFilePath(GetUserGalleryFolder(), name);
    return out;
}

CAtlString& GalleryMakeIdentifierUri(CAtlString& out, const wchar_t* type)
{
    out = GALLERY_IDENTIFIER_BASE;
    out += L"/uniqueid?type=";
    out += GalleryStrIsEmpty(type) ? L"unknown" : type;
    out += L"&id=";
    out += GenerateGuidString();
    return out;
}

CAtlString& GalleryMakeChildIdentifier(CAtlString& out, const wchar_t* parent, const wchar_t* leaf)
{
    CAtlString parentText;
    if (GalleryStrIsEmpty(parent))
        GalleryMakeIdentifierUri(parentText, L"activity");
    else
        parentText = parent;
    // Each empty part gets a new GUID, so two calls with an empty parent or leaf never give the
    // same identifier.
    const CAtlString leafText = GalleryStrIsEmpty(leaf) ? GenerateGuidString() : CAtlString(leaf);
    out = parentText + L"/" + leafText;
    return out;
}

CAtlString GalleryMyContentManifestId()
{
    return CAtlString(GALLERY_IDENTIFIER_BASE L"/default?manifest=My%20Content");
}

CAtlString GalleryMyContentOrganizationId()
{
    return CAtlString(GALLERY_IDENTIFIER_BASE L"/default?organization=My%20Content");
}

CAtlString GalleryMyContentActivityId()
{
    return CAtlString(GALLERY_IDENTIFIER_BASE L"/My%20Content");
}

CAtlString& GalleryLanguageFromLangId(CAtlString& out, int /*langId*/)
{
    out = L"en";
    return out;
}

CAtlString& GalleryGetUiLanguage(CAtlString& out)
{
    out = L"en";
    int status = 0;
    const int id = RegistryReadInteger(RegistryRootMachine,
                                       L"Software\\Veltra Technologies Inc.\\Veltra Didir Software\\Language",
                                       kLanguageIdValue, 0, status, GalleryProductName);
    // On a successful read the id is passed on, but GalleryLanguageFromLangId ignores it, so both
    // branches yield "en".
    if (status == RegistryStatusOK)
        GalleryLanguageFromLangId(out, id);
    return out;
}

int GalleryLanguageToLcid(const wchar_t* language)
{
    if (GalleryStrIsEmpty(language))
        return kDefaultLcid;
    CAtlArray<CAtlString> parts;
    // Tags split on '-' or '_'. For example, "en-GB" skips the en/US row, because no later part is
    // "US", and stops at the plain en row. "pt_pt" matches the pt/PT row case-insensitively. A
    // secondary subtag may be any part after the first.
    GallerySplitString(language, parts, L"-_");
    if (parts.IsEmpty())
        return kDefaultLcid;
    for (const LcidRow& row : kLcids)
    {
        if (parts[0].CompareNoCase(row.primary) != 0)
            continue;
        if (!row.secondary)
            return row.lcid;
        for (size_t i = 1; i < parts.GetCount(); ++i)
            if (parts[i].CompareNoCase(row.secondary) == 0)
                return row.lcid;
    }
    return kDefaultLcid;
}
