#include "platform/xml/NumberText.h"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>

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
