// Number text that does not depend on the process locale: files and the wire
// always carry "1.50", whatever LC_NUMERIC says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// printf "%.2f" of the value as the C locale gives it; writes at most
// `capacity` bytes including the terminating zero and returns `out`.
char* FormatFixed2(double value, char* out, size_t capacity);

// printf "%.Nf" of the value as the C locale gives it, N = `decimals`
// (0 to 6: "%.0f", "%.1f", "%.3f", and "%f" with 6); the same contract as
// FormatFixed2. A number of decimals outside 0..6 gives the empty text.
char* FormatFixed(double value, int decimals, char* out, size_t capacity);

// The longest text FormatFixedTo writes ("-" and 309 digits, the point and
// 6 decimals, with room to spare).
constexpr size_t kFixedTextMax = 328;

// The same text as FormatFixed, written at `out` (which has room for
// kFixedTextMax bytes) without a terminator; returns its length (0 for a
// number of decimals outside 0..6).
size_t FormatFixedTo(double value, int decimals, char* out);

namespace number_text_detail
{

extern const char kDigitPairs[]; // "00" to "99"
// What WriteTenths writes, for any units.
char* WriteTenthsWide(uint32_t units, bool negative, char* out);
// FormatFixedTo(value, 1, out).
size_t FormatFloatTenthsSlow(float value, char* out);

// The text of units / 10 with one decimal ("12.3" for 123), the sign in
// front when `negative`; below 10,000 whole units without a branch on the
// number of digits. Writes up to 4 bytes beyond the text. Returns the end.
inline char* WriteTenths(uint32_t units, bool negative, char* out)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    const uint32_t integer = units / 10;
    if (integer < 10000)
    {
        *out = '-';
        out += negative ? 1 : 0;
        // Four digits with leading zeros, of which the significant ones (at
        // least one) are kept: in memory order, shifted so they come first.
        uint16_t high, low;
        std::memcpy(&high, kDigitPairs + 2 * (integer / 100), 2);
        std::memcpy(&low, kDigitPairs + 2 * (integer % 100), 2);
        const unsigned count = 1u + (integer >= 10) + (integer >= 100) + (integer >= 1000);
        const uint32_t digits =
            (static_cast<uint32_t>(high) | (static_cast<uint32_t>(low) << 16)) >> (8 * (4 - count));
        std::memcpy(out, &digits, 4);
        out += count;
        out[0] = '.';
        out[1] = static_cast<char>('0' + units % 10);
        return out + 2;
    }
#endif
    return WriteTenthsWide(units, negative, out);
}

} // namespace number_text_detail

// The same text as FormatFixedTo(value, 1, out) (`out` with room for
// kFixedTextMax bytes), for a float, in integer arithmetic: inline, for
// writers of many coordinates.
inline size_t FormatFloatTenthsTo(float value, char* out)
{
    // value = mantissa * 2^-shift exactly; ten times it, rounded to an
    // integer (ties to even, as printf rounds the exact value), is the
    // product shifted right, rounded by the bits shifted out.
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const uint32_t exponent = (bits >> 23) & 0xFFu;
    const int shift = 150 - static_cast<int>(exponent);
    if (exponent != 0 && shift >= 1 && shift <= 40)
    {
        const uint64_t product = static_cast<uint64_t>((bits & 0x7FFFFFu) | 0x800000u) * 10u;
        uint64_t units = product >> shift;
        const uint64_t rest = product & ((uint64_t(1) << shift) - 1);
        const uint64_t half = uint64_t(1) << (shift - 1);
        units += static_cast<uint64_t>((rest > half) | ((rest == half) & ((units & 1u) != 0)));
        if (units < 4000000000u)
            return static_cast<size_t>(
                number_text_detail::WriteTenths(static_cast<uint32_t>(units), (bits >> 31) != 0, out) - out);
    }
    // Zero, the smallest and the largest values, infinities and NaN.
    return number_text_detail::FormatFloatTenthsSlow(value, out);
}

// printf "%i" of the value, terminated, at `out` (room for 12 bytes);
// returns the length.
size_t FormatIntTo(int value, char* out);

// printf "#%02x%02x%02x" of the red, green and blue bytes of a 0x00BBGGRR
// colour, terminated, at `out` (room for 8 bytes).
void FormatColourTo(uint32_t colour, char* out);

// strtod in the C locale: the leading part of the text that forms a number
// (leading white space skipped); 0 when there is none. `end`, when given,
// receives the first byte behind the number.
double ParseDoubleC(const char* text, const char** end = nullptr);

// ParseDoubleC of the text [first, last), as if it were copied out and ended
// there; no terminator is needed behind `last`.
double ParseDoubleSpanC(const char* first, const char* last);
