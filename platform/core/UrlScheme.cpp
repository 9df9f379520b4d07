#include "platform/core/UrlScheme.h"

namespace
{
struct SchemePrefix
{
    int code;
    const wchar_t* recognised;
};

// Tested in this order.
const SchemePrefix kRecognised[] = {
    {UrlSchemeHttp, L"http://"},     {UrlSchemeHttps, L"https://"},   {UrlSchemeFtp, L"ftp://"},
    {UrlSchemeFile, L"file://"},     {UrlSchemeMailto, L"mailto:"},   {UrlSchemeGopher, L"gopher://"},
    {UrlSchemeNntp, L"nntp://"},     {UrlSchemeTelnet, L"telnet://"}, {UrlSchemeNews, L"news:"},
    {UrlSchemeWais, L"wais://"},     {UrlSchemeProspero, L"prospero://"},
};
} // namespace

CAtlString UrlSchemeToText(int code)
{
    switch (code)
    {
    case UrlSchemeFile:
        return CAtlString(L"file://");
    case UrlSchemeMailto:
        return CAtlString(L"mailto://");
    case UrlSchemeFtp:
        return CAtlString(L"ftp://");
    case UrlSchemeGopher:
        return CAtlString(L"gopher://");
    case UrlSchemeNntp:
        return CAtlString(L"nntp://");
    case UrlSchemeTelnet:
        return CAtlString(L"telnet://");
    case UrlSchemeNews:
        return CAtlString(L"news:");
    case UrlSchemeWais:
        return CAtlString(L"wais://");
    case UrlSchemeHttps:
        return CAtlString(L"https://");
    case UrlSchemeProspero:
        return CAtlString(L"prospero://");
    default:
        return CAtlString(L"http://");
    }
}

int ClassifyUrlScheme(const CAtlString& text)
{
    CAtlString lower(text);
    lower.MakeLower();
    for (const SchemePrefix& scheme : kRecognised)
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
