// Text services around the gallery's wide strings: UTF-8 conversion, the
// order of gallery titles, file-name words, file URLs and XML escaping.
#pragma once

#include "platform/core/AtlString.h"

CAtlString& GalleryWideFromUtf8(CAtlString& out, const char* text);
CAtlString& GalleryWideFromUtf8(CAtlString& out, const CAtlStringA& text);
CAtlStringA& GalleryUtf8FromWide(CAtlStringA& out, const wchar_t* text);
CAtlStringA& GalleryUtf8FromWide(CAtlStringA& out, const CAtlString& text);
// The order of titles: empty texts last; lower-cased copies by the locale's
// collation, ties by code points. 0 only for identical texts.
int GalleryCompareStrings(const wchar_t* a, const wchar_t* b);
// An upper-case word of at most 30 characters ("My cats  2" gives MY_CATS_2).
CAtlString& GalleryMakeNameFromTitle(CAtlString& out, const wchar_t* title);
// The path as a URL (null scheme: "file://"); spaceMode 32 keeps spaces,
// 43 writes "+", anything else "%20".
CAtlString& GalleryPathToUrl(CAtlString& out, const wchar_t* path, const wchar_t* scheme, int spaceMode);
CAtlStringA& GalleryXmlEscape(CAtlStringA& out, const wchar_t* text);
CAtlStringA& GalleryXmlEscape(CAtlStringA& out, const CAtlString& text);
