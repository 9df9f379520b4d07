/*
 * Maps scheme codes to prefixes through one table. ClassifyUrlScheme lower-cases a copy of the
 * text and returns the first entry whose recognised prefix sits at position 0, and UrlSchemeToText
 * returns an entry's printed text. NormalizeUrl uses both to turn typed text into a URL.
 */
#include "platform/core/UrlScheme.h"

namespace
{
struct Scheme
{
    int code;
    const wchar_t* recognised; // what ClassifyUrlScheme looks for
    const wchar_t* text;       // what UrlSchemeToText gives
};

// In the order ClassifyUrlScheme tests them.
const Scheme kSchemes[] = {
    {UrlSchemeHttp, L"http://", L"http://"},
    {UrlSchemeHttps, L"https://", L"https://"},
    {UrlSchemeFtp, L"ftp://", L"ftp://"},
    {UrlSchemeFile, L"file://", L"file://"},
    {UrlSchemeMailto, L"mailto:", L"mailto://"},
    {UrlSchemeGopher, L"gopher://", L"gopher://"},
    {UrlSchemeNntp, L"nntp://", L"nntp://"},
    {UrlSchemeTelnet, L"telnet://", L"telnet://"},
    {UrlSchemeNews, L"news:", L"news:"},
    {UrlSchemeWais, L"wais://", L"wais://"},
    {UrlSchemeProspero, L"prospero://", L"prospero://"},
};
} // namespace

CAtlString UrlSchemeToText(int code)
{
    for (const Scheme& scheme : kSchemes)
        if (scheme.code == code)
            return CAtlString(scheme.text);
    // Codes missing from the table, UrlSchemeUnknown included, fall back to the http prefix.
    return CAtlString(L"http://");
}

int ClassifyUrlScheme(const CAtlString& text)
{
    CAtlString lower(text);
    lower.MakeLower();
    for (const Scheme& scheme : kSchemes)
        if (lower.Find(scheme.recognised) == 0)
            return scheme.code;
    return UrlSchemeUnknown;
}

bool NormalizeUrl(CAtlString& text)
{
    if (text.IsEmpty())
        return false;
    text.Trim();
    text.Replace(L'\\', L'/');
    const int code = ClassifyUrlScheme(text);
    if (text.CompareNoCase(UrlSchemeToText(code)) == 0)
        return false;
    if (code != UrlSchemeUnknown)
        return true;
    const bool looksLikeLocation = text.Find(L'/') >= 0 || text.Find(L"www.") >= 0 || text.Find(L"WWW.") >= 0;
    if (!looksLikeLocation || text.Find(L"://") >= 0)
        return false;
    text = L"http://" + text;
    return true;
}
