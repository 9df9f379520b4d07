/*
 * Walks both texts in step, one dot-separated part at a time, and returns the first nonzero order.
 * Each pair is compared as numbers when both parts are all digits, and code by code otherwise. A
 * text that runs out yields "0" parts, so "1" equals "1.0.0", and a trailing dot adds nothing, so
 * "1." equals "1".
 */
#include "platform/core/VersionCompare.h"

#include <cwchar>

namespace
{

struct Part
{
    const wchar_t* begin;
    const wchar_t* end;
};

// The next part of the text at p (up to "." or the end); p moves past the
// dot. A text already used up gives the part "0".
Part NextPart(const wchar_t*& p)
{
    static const wchar_t kZero[] = L"0";
    if (!p || !*p)
        return {kZero, kZero + 1};
    Part part{p, p};
    while (*part.end && *part.end != L'.')
        ++part.end;
    p = *part.end ? part.end + 1 : part.end;
    return part;
}

bool IsNumber(const Part& part)
{
    // An empty part, such as the one between the dots of "1..2", is not a number, so it is
    // compared as text and sorts before "0".
    if (part.begin == part.end)
        return false;
    for (const wchar_t* c = part.begin; c != part.end; ++c)
        if (*c < L'0' || *c > L'9')
            return false;
    return true;
}

int Sign(long long v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

int CompareNumbers(Part a, Part b)
{
    // Leading zeros are dropped, keeping at least one digit, so "007" equals "7". After that the
    // longer digit string is larger, and "9" against "10" gives -1 by length alone.
    while (a.end - a.begin > 1 && *a.begin == L'0')
        ++a.begin;
    while (b.end - b.begin > 1 && *b.begin == L'0')
        ++b.begin;
    const long long la = a.end - a.begin;
    const long long lb = b.end - b.begin;
    if (la != lb)
        return Sign(la - lb);
    for (; a.begin != a.end; ++a.begin, ++b.begin)
        if (*a.begin != *b.begin)
            return *a.begin < *b.begin ? -1 : 1;
    return 0;
}

int CompareTexts(Part a, Part b)
{
    for (; a.begin != a.end && b.begin != b.end; ++a.begin, ++b.begin)
        if (*a.begin != *b.begin)
            return static_cast<unsigned>(*a.begin) < static_cast<unsigned>(*b.begin) ? -1 : 1;
    if (a.begin == a.end)
        return b.begin == b.end ? 0 : -1;
    return 1;
}

} // namespace

int CompareVersionTexts(const wchar_t* a, const wchar_t* b)
{
    const wchar_t* pa = a ? a : L"";
    const wchar_t* pb = b ? b : L"";
    // Until both texts are used up; the shorter one gives "0" parts.
    while (*pa || *pb)
    {
        const Part partA = NextPart(pa);
        const Part partB = NextPart(pb);
        const int order =
            IsNumber(partA) && IsNumber(partB) ? CompareNumbers(partA, partB) : CompareTexts(partA, partB);
        if (order != 0)
            return order;
    }
    return 0;
}
