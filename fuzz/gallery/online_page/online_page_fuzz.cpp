// Template and feed bytes (split at the first zero byte) made into the page:
// every link that reaches the page is an absolute http(s) address and no
// entry carries a raw quote or angle bracket.
#include "gallery/install/OnlineResourcesFeed.h"
#include "gallery/install/OnlineResourcesPage.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string page = input.substr(0, split);
    const std::string feed = split == std::string::npos ? std::string() : input.substr(split + 1);

    _GetOnlineResourcesXmlHelper reader;
    ParseSax(feed.data(), static_cast<unsigned>(feed.size()), &reader);
    for (size_t i = 0; i < reader.GetItems().GetCount(); ++i)
    {
        CAtlStringA link, title;
        if (!MakeOnlineResourceEntry(reader.GetItems()[i], link, title))
            continue;
        if (strncasecmp(link.GetString(), "http://", 7) != 0 &&
            strncasecmp(link.GetString(), "https://", 8) != 0)
            std::abort();
        for (const CAtlStringA* text : {&link, &title})
            if (std::strpbrk(text->GetString(), "\"<>"))
                std::abort();
    }
    OnlineResourcesPageTexts texts{CAtlString(L"0 items"), CAtlString(L"1 item"), CAtlString(L"%d items"),
                                   CAtlString(L"None")};
    BuildOnlineResourcesPage(CAtlStringA(page.data(), static_cast<int>(page.size())), reader.GetItems(),
                             texts);
    int number = 0;
    GetCommentMarkerNumber(CAtlStringA(page.data(), static_cast<int>(page.size())), "INSERT_SUBTITLE_HERE",
                           &number);
    return 0;
}
