#include "platform/xml/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace
{

// printf's "%.Nf" without its general machinery. The product
// p = value * 10^N is rounded, but fma gives its exact error e, and the
// exact product p + e is rounded to the nearest integer, ties to even, as
// printf rounds the exact binary value. Below 2^52 the fraction of p and
// 0.5 are whole multiples of p's unit in the last place, which |e| stays
// under, so e decides only an exact tie of p. False (nothing written)
// where that does not hold: not finite, too large, or too little room.
bool FormatFixedExact(double value, int decimals, char* out, size_t capacity)
{
    if (!std::isfinite(value))
        return false;
    static const double kScale[] = {1.0, 10.0, 100.0, 1000.0, 10000.0, 100000.0, 1000000.0};
    const double magnitude = std::fabs(value);
    const double scaled = magnitude * kScale[decimals];
    if (!(scaled < 4503599627370496.0)) // 2^52
        return false;
    const double error = std::fma(magnitude, kScale[decimals], -scaled);
    unsigned long long units = static_cast<unsigned long long>(scaled);
    const double half = (scaled - static_cast<double>(units)) - 0.5;
    if (half > 0.0 || (half == 0.0 && (error > 0.0 || (error == 0.0 && (units & 1u)))))
        ++units;
    char digits[24];
    auto printed = std::to_chars(digits, digits + sizeof digits, units);
    size_t count = static_cast<size_t>(printed.ptr - digits);
    // At least one digit before the point.
    const size_t leading = count > static_cast<size_t>(decimals) ? count - decimals : 0;
    const size_t zeros = count > static_cast<size_t>(decimals) ? 0 : decimals - count;
    const size_t length =
        (std::signbit(value) ? 1 : 0) + (leading ? leading : 1) + (decimals ? 1 + decimals : 0);
    if (length + 1 > capacity)
        return false;
    char* p = out;
    if (std::signbit(value))
        *p++ = '-';
    if (leading)
    {
        memcpy(p, digits, leading);
        p += leading;
    }
    else
        *p++ = '0';
    if (decimals)
    {
        *p++ = '.';
        memset(p, '0', zeros);
        p += zeros;
        memcpy(p, digits + leading, count - leading);
        p += count - leading;
    }
    *p = 0;
    return true;
}

} // namespace

char* FormatFixed2(double value, char* out, size_t capacity)
{
    return FormatFixed(value, 2, out, capacity);
}

char* FormatFixed(double value, int decimals, char* out, size_t capacity)
{
    if (capacity == 0)
        return out;
    if (decimals < 0 || decimals > 6)
    {
        out[0] = 0;
        return out;
    }
    if (FormatFixedExact(value, decimals, out, capacity))
        return out;
    // to_chars formats as printf does in the C locale.
    auto result = std::to_chars(out, out + capacity - 1, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        out[0] = 0;
    else
        *result.ptr = 0;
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
