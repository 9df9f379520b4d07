// Ordering of version texts such as "9.0" and "10.0.2": dot-separated parts
// compared as numbers where both are digits (any length, no overflow), as
// text (code by code) where one is not; a missing part counts as "0".
// Shared by the gallery's collection descriptions and the update tool.
#pragma once

// Negative when a is older than b, 0 when they count as equal, positive when
// a is newer. A null text counts as empty (every part 0).
int CompareVersionTexts(const wchar_t* a, const wchar_t* b);
