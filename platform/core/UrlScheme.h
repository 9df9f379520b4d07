// URL schemes: which known scheme a text starts with, a scheme's prefix
// text, and turning what a user typed into a URL.
#pragma once

#include "platform/core/AtlString.h"

enum UrlSchemeCode : int
{
    UrlSchemeHttp = 0,
    UrlSchemeFile = 1,
    UrlSchemeMailto = 2,
    UrlSchemeFtp = 3,
    UrlSchemeGopher = 4,
    UrlSchemeNntp = 5,
    UrlSchemeTelnet = 6,
    UrlSchemeNews = 7,
    UrlSchemeWais = 8,
    UrlSchemeUnknown = 9, // none of the known schemes
    UrlSchemeHttps = 10,
    UrlSchemeProspero = 11
};

// The prefix text of a code ("http://" for 9 and unknown codes; "mailto://"
// for mailto).
CAtlString UrlSchemeToText(int code);
// The code of the scheme the text starts with (case-insensitive, no leading
// white space skipped); UrlSchemeUnknown when none.
int ClassifyUrlScheme(const CAtlString& text);
// Trims the text, turns "\" into "/", and puts "http://" in front of a text
// without scheme that looks like a location (has "/" or "www."). True when
// the text is, or has been made, a URL of a known scheme.
bool NormalizeUrl(CAtlString& text);
