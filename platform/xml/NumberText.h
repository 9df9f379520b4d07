// Number text that does not depend on the process locale: files and the wire
// always carry "1.50", whatever LC_NUMERIC says.
#pragma once

#include <cstddef>

// printf "%.2f" of the value as the C locale gives it; writes at most
// `capacity` bytes including the terminating zero and returns `out`.
char* FormatFixed2(double value, char* out, size_t capacity);

// strtod in the C locale: the leading part of the text that forms a number
// (leading white space skipped); 0 when there is none. `end`, when given,
// receives the first byte behind the number.
double ParseDoubleC(const char* text, const char** end = nullptr);
