#include "platform/xml/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>

const char number_text_detail::kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

namespace
{

using number_text_detail::kDigitPairs;

// The decimal digits of the value at out; returns the end.
inline char* WriteDecimal(unsigned long long value, char* out)
{
    size_t count = 1;
    for (unsigned long long bound = 10; count < 20 && value >= bound; bound *= 10)
        ++count;
    char* p = out + count;
    while (value >= 100)
    {
        const unsigned pair = static_cast<unsigned>(value % 100) * 2;
        value /= 100;
        *--p = kDigitPairs[pair + 1];
        *--p = kDigitPairs[pair];
    }
    if (value >= 10)
    {
        *--p = kDigitPairs[value * 2 + 1];
        *--p = kDigitPairs[value * 2];
    }
    else
        *--p = static_cast<char>('0' + value);
    return out + count;
}

// The whole units of value * 10^Decimals ("%.Nf" after the point) with the
// sign in front, written at out; returns the end.
template <int Decimals> char* WriteUnits(unsigned long long units, bool negative, char* out)
{
    constexpr unsigned long long kScale = Decimals == 0   ? 1
                                          : Decimals == 1 ? 10
                                          : Decimals == 2 ? 100
                                          : Decimals == 3 ? 1000
                                          : Decimals == 4 ? 10000
                                          : Decimals == 5 ? 100000
                                                          : 1000000;
    if (negative)
        *out++ = '-';
    out = WriteDecimal(units / kScale, out);
    if (Decimals > 0)
    {
        *out++ = '.';
        unsigned long long fraction = units % kScale;
        for (int i = Decimals; i > 0; --i)
        {
            out[i - 1] = static_cast<char>('0' + fraction % 10);
            fraction /= 10;
        }
        out += Decimals;
    }
    return out;
}

// printf's "%.Nf" without its general machinery. The product
// p = value * 10^N is rounded, but fma gives its exact error e, and the
// exact product p + e is rounded to the nearest integer, ties to even, as
// printf rounds the exact binary value. Below 2^52 the fraction of p and
// 0.5 are whole multiples of p's unit in the last place, which |e| stays
// under, so e decides only an exact tie of p (and is only worked out
// then). Null (nothing written) where that does not hold: not finite or too
// large. Writes at most 1 + 16 + 1 + 6 bytes, no terminator; returns the end.
char* FormatFixedExact(double value, int decimals, char* out)
{
    if (!std::isfinite(value))
        return nullptr;
    static const double kScale[] = {1.0, 10.0, 100.0, 1000.0, 10000.0, 100000.0, 1000000.0};
    const double magnitude = std::fabs(value);
    const double scaled = magnitude * kScale[decimals];
    if (!(scaled < 4503599627370496.0)) // 2^52
        return nullptr;
    // Below 2^52 the signed conversions are exact (and single instructions).
    const long long whole = static_cast<long long>(scaled);
    const double fraction = scaled - static_cast<double>(whole);
    // Without a branch: the halves above and below 0.5 come in no order.
    unsigned long long units = static_cast<unsigned long long>(whole) + (fraction > 0.5 ? 1u : 0u);
    if (fraction == 0.5)
    {
        const double error = std::fma(magnitude, kScale[decimals], -scaled);
        if (error > 0.0 || (error == 0.0 && (units & 1u)))
            ++units;
    }
    const bool negative = std::signbit(value);
    switch (decimals)
    {
    case 0:
        return WriteUnits<0>(units, negative, out);
    case 1:
        return WriteUnits<1>(units, negative, out);
    case 2:
        return WriteUnits<2>(units, negative, out);
    case 3:
        return WriteUnits<3>(units, negative, out);
    case 4:
        return WriteUnits<4>(units, negative, out);
    case 5:
        return WriteUnits<5>(units, negative, out);
    default:
        return WriteUnits<6>(units, negative, out);
    }
}

} // namespace

char* FormatFixed2(double value, char* out, size_t capacity)
{
    return FormatFixed(value, 2, out, capacity);
}

char* number_text_detail::WriteTenthsWide(uint32_t units, bool negative, char* out)
{
    *out = '-';
    out += negative ? 1 : 0;
    out = WriteDecimal(units / 10, out);
    out[0] = '.';
    out[1] = static_cast<char>('0' + units % 10);
    return out + 2;
}

size_t number_text_detail::FormatFloatTenthsSlow(float value, char* out)
{
    return FormatFixedTo(value, 1, out);
}

size_t FormatFixedTo(double value, int decimals, char* out)
{
    if (decimals < 0 || decimals > 6)
        return 0;
    if (char* end = FormatFixedExact(value, decimals, out))
        return static_cast<size_t>(end - out);
    // to_chars formats as printf does in the C locale.
    auto result = std::to_chars(out, out + kFixedTextMax, value, std::chars_format::fixed, decimals);
    return result.ec == std::errc() ? static_cast<size_t>(result.ptr - out) : 0;
}

char* FormatFixed(double value, int decimals, char* out, size_t capacity)
{
    if (capacity == 0)
        return out;
    char text[kFixedTextMax];
    const size_t length = FormatFixedTo(value, decimals, text);
    if (length + 1 > capacity)
        out[0] = 0;
    else
    {
        memcpy(out, text, length);
        out[length] = 0;
    }
    return out;
}

namespace
{

locale_t CLocale()
{
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

} // namespace

double ParseDoubleC(const char* text, const char** end)
{
    if (text == nullptr)
    {
        if (end)
            *end = text;
        return 0;
    }
    char* stop = nullptr;
    double value = strtod_l(text, &stop, CLocale());
    if (end)
        *end = stop;
    return value;
}

double ParseDoubleSpanC(const char* first, const char* last)
{
    if (first == nullptr || last <= first)
        return 0;
    // The common case, a plain decimal number, without a copy: from_chars
    // rounds as strtod does. Anything it does not take as a whole number of
    // the same extent (leading space or '+', hex, inf, nan, out of range)
    // goes the strtod way on a copy.
    const unsigned char lead = static_cast<unsigned char>(*first);
    if ((lead >= '0' && lead <= '9') || lead == '-' || lead == '.')
    {
        double value = 0;
        auto result = std::from_chars(first, last, value, std::chars_format::general);
        if (result.ec == std::errc() &&
            (result.ptr == last || (*result.ptr != 'x' && *result.ptr != 'X' && *result.ptr != 'p' &&
                                    *result.ptr != 'P' && *result.ptr != 'e' && *result.ptr != 'E')))
            return value;
    }
    std::string copy(first, last);
    return ParseDoubleC(copy.c_str());
}

size_t FormatIntTo(int value, char* out)
{
    const auto result = std::to_chars(out, out + 11, value);
    *result.ptr = '\0';
    return static_cast<size_t>(result.ptr - out);
}

void FormatColourTo(uint32_t colour, char* out)
{
    static const char kHex[] = "0123456789abcdef";
    out[0] = '#';
    for (int i = 0; i < 3; ++i)
    {
        const unsigned byte = (colour >> (8 * i)) & 0xFFu;
        out[1 + 2 * i] = kHex[byte >> 4];
        out[2 + 2 * i] = kHex[byte & 0xFu];
    }
    out[7] = '\0';
}
