// Feed bytes from the network: any input parses or fails cleanly, and the
// lifetime stays within one minute and one day; items come only from item
// elements with a title and a link.
#include "gallery/install/OnlineResourcesFeed.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace
{

size_t Occurrences(std::string_view text, std::string_view word)
{
    size_t count = 0;
    for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1))
        ++count;
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    _GetOnlineResourcesXmlHelper reader;
    ParseSax(reinterpret_cast<const char*>(data), static_cast<unsigned>(size), &reader);
    if (reader.GetLifetime() < 60 || reader.GetLifetime() > 1440 * 60)
        std::abort();
    // An item is collected when its title and link elements are there, empty
    // ones included: every item collected has its own "item", "title" and
    // "link" names in the bytes.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const size_t items = reader.GetItems().GetCount();
    if (items > Occurrences(text, "item") || items > Occurrences(text, "title") ||
        items > Occurrences(text, "link"))
        std::abort();
    return 0;
}
