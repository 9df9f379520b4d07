// Feed bytes from the network: any input parses or fails cleanly, and the
// lifetime stays within one minute and one day.
#include "gallery/install/OnlineResourcesFeed.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    _GetOnlineResourcesXmlHelper reader;
    ParseSax(reinterpret_cast<const char*>(data), static_cast<unsigned>(size), &reader);
    if (reader.GetLifetime() < 60 || reader.GetLifetime() > 1440 * 60)
        std::abort();
    for (size_t i = 0; i < reader.GetItems().GetCount(); ++i)
        if (reader.GetItems()[i].link.IsEmpty() && reader.GetItems()[i].title.IsEmpty())
            std::abort();
    return 0;
}
