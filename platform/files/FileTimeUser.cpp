/*
 * Windows-style time, user and text-conversion calls over POSIX. Times come from time() and
 * gettimeofday(), which is why the millisecond fields are zero. Both conversions share the same
 * steps: nothingToConvert screens the input, then either strict UTF-8 or the locale's
 * mbsrtowcs/wcsrtombs produces a whole string, and deliverConverted copies it out. The return
 * value is -1 for an invalid sequence.
 */
#include "platform/files/FileApiParts.h"

using namespace filesparts;
using namespace filesdetail;

// ---------------------------------------------------------------------------
// Time, user, conversions

void Sleep(DWORD ms)
{
    // 1500 ms becomes {1 s, 500000000 ns}.
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // nanosleep writes the remaining time back into ts, so a sleep interrupted by a signal resumes
    // with only what was left.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR)
    {
    }
}

DWORD GetTickCount()
{
    timeval tv;
    gettimeofday(&tv, nullptr);
    // Milliseconds of the wall clock since the epoch, cut to 32 bits. The count therefore wraps,
    // and it moves whenever the system time is set.
    return static_cast<DWORD>(static_cast<unsigned long long>(tv.tv_sec) * 1000ULL +
                              static_cast<unsigned long long>(tv.tv_usec) / 1000ULL);
}

static void fillSystemTime(const struct tm& t, SYSTEMTIME* st)
{
    // struct tm counts years from 1900 and months from 0, which is why 1900 and 1 are added here.
    st->wYear = static_cast<uint16_t>(t.tm_year + 1900);
    st->wMonth = static_cast<uint16_t>(t.tm_mon + 1);
    st->wDayOfWeek = static_cast<uint16_t>(t.tm_wday);
    st->wDay = static_cast<uint16_t>(t.tm_mday);
    st->wHour = static_cast<uint16_t>(t.tm_hour);
    st->wMinute = static_cast<uint16_t>(t.tm_min);
    st->wSecond = static_cast<uint16_t>(t.tm_sec);
    st->wMilliseconds = 0;
}

void GetLocalTime(SYSTEMTIME* st)
{
    time_t now = time(nullptr);
    struct tm t;
    if (st && localtime_r(&now, &t))
        fillSystemTime(t, st);
}

void GetSystemTime(SYSTEMTIME* st)
{
    time_t now = time(nullptr);
    struct tm t;
    if (st && gmtime_r(&now, &t))
        fillSystemTime(t, st);
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft)
{
    if (!st || !ft)
        return FALSE;
    struct tm t
    {
    };
    t.tm_year = st->wYear - 1900;
    t.tm_mon = st->wMonth - 1;
    t.tm_mday = st->wDay;
    t.tm_hour = st->wHour;
    t.tm_min = st->wMinute;
    t.tm_sec = st->wSecond;
    // -1 lets mktime decide whether daylight saving applies to this local time.
    t.tm_isdst = -1;
    time_t secs = mktime(&t);
    // mktime gives -1 on failure, so that case and any time before the epoch give FALSE. ft keeps
    // the epoch seconds in its low word.
    if (secs < 0)
        return FALSE;
    ft->dwLowDateTime = static_cast<uint32_t>(secs);
    ft->dwHighDateTime = 0;
    return TRUE;
}

BOOL GetUserName(wchar_t* buffer, DWORD* size)
{
    if (!size)
        return FALSE;
    std::wstring name = Utf8ToWide(getenv("LOGNAME"));
    // *size must exceed the name's length to leave room for the terminator; on success it becomes
    // length plus one, e.g. 4 for a three-letter name.
    if (*size <= name.size() || !buffer)
        return FALSE;
    wmemcpy(buffer, name.c_str(), name.size() + 1);
    *size = static_cast<DWORD>(name.size() + 1);
    return TRUE;
}

namespace
{
// The locale's multibyte conversion (mbsrtowcs / wcsrtombs) of a whole
// terminated text; false for an invalid sequence.
template <class Out, class In, class Convert> bool convertWithLocale(const In* src, Out& out, Convert convert)
{
    mbstate_t state{};
    const In* p = src;
    // The first pass only measures, since a null destination gives the length without a
    // terminator. The second pass then converts from the start with a fresh state.
    size_t n = convert(nullptr, &p, 0, &state);
    if (n == static_cast<size_t>(-1))
        return false;
    out.resize(n);
    p = src;
    state = mbstate_t{};
    convert(&out[0], &p, n, &state);
    return true;
}

// The common tail of the two conversions: the needed size plus one for a
// destLength of 0, else as much as fits, terminated when there is room.
template <class Char>
int deliverConverted(const std::basic_string<Char>& converted, Char* dest, int destLength)
{
    // For a converted size of 5: destLength 0 returns 6; destLength 3 copies 3 with no terminator
    // and returns 3; destLength 8 copies 5, terminates it and returns 5.
    if (destLength == 0)
        return static_cast<int>(converted.size()) + 1;
    if (!dest || destLength < 0)
        return 0;
    size_t count = std::min<size_t>(converted.size(), static_cast<size_t>(destLength));
    std::copy(converted.data(), converted.data() + count, dest);
    if (count < static_cast<size_t>(destLength))
        dest[count] = 0;
    return static_cast<int>(count);
}

template <class Char> bool nothingToConvert(const Char* src, int srcLength)
{
    // A positive srcLength only gets past this check; the conversions below read src up to its
    // terminator.
    return !src || srcLength == 0 || srcLength < -1 || (srcLength == -1 && !*src);
}
} // namespace

int MultiByteToWideChar(UINT codePage, DWORD, const char* src, int srcLength, wchar_t* dest, int destLength)
{
    if (nothingToConvert(src, srcLength))
        return 0;
    std::wstring wide;
    const bool ok = codePage == CP_UTF8 ? DecodeUtf8Strict(src, strlen(src), wide)
                                        : convertWithLocale(src, wide, mbsrtowcs);
    return ok ? deliverConverted(wide, dest, destLength) : -1;
}

int WideCharToMultiByte(UINT codePage, DWORD, const wchar_t* src, int srcLength, char* dest, int destLength,
                        const char* defaultChar, BOOL* usedDefault)
{
    // Only cleared, never set to TRUE.
    if (defaultChar && usedDefault)
        *usedDefault = FALSE;
    if (nothingToConvert(src, srcLength))
        return 0;
    std::string bytes;
    const bool ok = codePage == CP_UTF8 ? EncodeUtf8Strict(src, wcslen(src), bytes)
                                        : convertWithLocale(src, bytes, wcsrtombs);
    return ok ? deliverConverted(bytes, dest, destLength) : -1;
}

namespace filesdetail
{
bool DecodeUtf8Strict(const char* text, size_t length, std::wstring& out)
{
    // One UTF-8 byte yields at most one wide character, so length is enough room. The result is
    // true only when DecodeUtf8Prefix reports the whole text complete.
    out.resize(length);
    bool complete = false;
    out.resize(DecodeUtf8Prefix(text, length, &out[0], &complete));
    return complete;
}

bool EncodeUtf8Strict(const wchar_t* text, size_t length, std::string& out)
{
    // A single code point needs at most four UTF-8 bytes.
    out.resize(4 * length);
    bool complete = false;
    out.resize(EncodeUtf8Prefix(text, length, &out[0], &complete));
    return complete;
}
} // namespace filesdetail
