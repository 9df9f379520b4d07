// Number text that does not depend on the process locale: files and the wire
// always carry "1.50", whatever LC_NUMERIC says.
#pragma once

#include <cstddef>
#include <cstdint>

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

// The same text as FormatFixedTo(value, 1, out), for a float, in integer
// arithmetic (faster where many coordinates are written).
size_t FormatFloatTenthsTo(float value, char* out);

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
