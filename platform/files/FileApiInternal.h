// Helpers shared by the sources of the files library (not for other users).
#pragma once

#include <cstddef>
#include <string>

namespace filesdetail
{
// UTF-8 of a wide text, whatever the process locale (null gives "").
std::string WideToUtf8(const wchar_t* text);
// Wide text of UTF-8 bytes, whatever the process locale (null gives "").
std::wstring Utf8ToWide(const char* text);

// Well-formed UTF-8 only: false for any bad sequence, surrogate or value
// above U+10FFFF.
bool DecodeUtf8Strict(const char* text, size_t length, std::wstring& out);
bool EncodeUtf8Strict(const wchar_t* text, size_t length, std::string& out);

// CopyFileContents; with failIfExists the copy is placed only when dest
// does not exist (decided atomically by link()).
int CopyFileContentsEx(const char* src, const char* dest, bool failIfExists);
} // namespace filesdetail
