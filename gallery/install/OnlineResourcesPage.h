// The online-resources page: comment markers in the downloaded template and
// the page made from the template and the feed's items.
#pragma once

#include "gallery/install/OnlineResourcesFeed.h"
#include "platform/core/AtlArray.h"
#include "platform/core/AtlString.h"

// A marker is the comment "<!-- " + name + ... + " -->". Only the first
// occurrence counts, and only one from which more than the name's length
// plus 6 bytes remain. True when a decimal number (leading white space
// skipped) follows the name there.
bool GetCommentMarkerNumber(const CAtlStringA& page, const CAtlStringA& name, int* number);
// The page with the first marker (from "<!--" through the ">" of its " -->",
// which lies at least the name's length plus 6 bytes after the "<")
// replaced; unchanged without a marker or without its end.
CAtlStringA ReplaceCommentMarker(const CAtlStringA& page, const CAtlStringA& name, const char* replacement);

// The display texts the page uses.
struct OnlineResourcesPageTexts
{
    CAtlString zeroItems;          // "0 items"
    CAtlString oneItem;            // "1 item"
    CAtlString itemCount;          // "%d items"
    CAtlString administratorLinks; // shown when the feed gave no links
};

// One entry of the page: the feed item's link and title decoded (CDATA
// sections, the five named entities and numeric character references) and
// then HTML-escaped ("&", "<", ">", '"'). False for an item whose link is not
// an absolute http or https address: such items make no entry.
bool MakeOnlineResourceEntry(const OnlineResourceItem& item, CAtlStringA& link, CAtlStringA& title);

// The page made from the template's bytes and the feed's items (subtitle,
// count and list markers filled, the section between the start and end
// markers commented out when no item makes an entry).
CAtlStringA BuildOnlineResourcesPage(const CAtlStringA& page, const CAtlArray<OnlineResourceItem>& items,
                                     const OnlineResourcesPageTexts& texts);
