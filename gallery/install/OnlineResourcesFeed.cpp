/*
 * Collects the links and titles of an RSS 2.0 feed's channel items, and its ttl, as a SAX parse
 * walks the document. StartElement raises a depth counter and sets the nested rss, channel and
 * item flags only at their expected depths, and EndElement clears them at the same depths, so
 * same-named elements elsewhere are ignored.
 */
#include "gallery/install/OnlineResourcesFeed.h"

#include "platform/core/ErrorText.h"

namespace
{

bool Named(const VeltraSaxString* name, const char* what)
{
    return name != nullptr && *name == what;
}

CAtlStringA Raw(const VeltraSaxString* text)
{
    // A missing text reads as empty, so an element with no text still counts as present.
    return text != nullptr ? text->ToStringA() : CAtlStringA();
}

} // namespace

HRESULT _GetOnlineResourcesXmlHelper::StartElement(const VeltraSaxString*, const VeltraSaxString*,
                                                   const VeltraSaxString* name,
                                                   const VeltraSaxAttributes* attributes,
                                                   const VeltraSaxString* text, unsigned int, unsigned int)
{
    // Depth rises before any check, so the root is depth 1 and an item's children are depth 4;
    // EndElement lowers it only after its checks, so both see one depth per element.
    ++m_depth;
    if (m_depth == 1 && Named(name, "rss"))
    {
        // Missing attributes or any other version string, such as "2.00", fail the whole parse.
        if (attributes == nullptr || attributes->GetValue("version") != "2.0")
            return E_INVALIDARG;
        m_inRss = true;
    }
    else if (m_inRss && m_depth == 2 && Named(name, "channel"))
        m_inChannel = true;
    else if (m_inChannel && m_depth == 3 && Named(name, "item"))
        m_inItem = true;
    else if (m_inItem && m_depth == 4 && Named(name, "title"))
    {
        m_title = Raw(text);
        m_haveTitle = true;
    }
    else if (m_inItem && m_depth == 4 && Named(name, "link"))
    {
        m_link = Raw(text);
        m_haveLink = true;
    }
    else if (m_inChannel && Named(name, "ttl"))
    {
        const CAtlString decoded = text != nullptr ? text->Decode() : CAtlString();
        long minutes = _wtol(decoded.GetString());
        // Non-numeric text reads as 0 and becomes 1 minute; "90" gives 5400 seconds, and "5000" is
        // cut to 1440, which is 86400 seconds.
        if (minutes <= 0)
            minutes = 1;
        else if (minutes > 1440)
            minutes = 1440;
        m_lifetime = static_cast<int>(minutes) * 60;
    }
    return S_OK;
}

HRESULT _GetOnlineResourcesXmlHelper::EndElement(const VeltraSaxString*, const VeltraSaxString*,
                                                 const VeltraSaxString* name, unsigned int, unsigned int)
{
    if (m_inItem && m_depth == 3 && Named(name, "item"))
    {
        // An item lacking either part is dropped; the flags are reset so the next item needs its
        // own title and link.
        if (m_haveTitle && m_haveLink)
            m_items.Add(OnlineResourceItem{m_link, m_title});
        m_inItem = false;
        m_haveLink = false;
        m_haveTitle = false;
    }
    else if (m_inChannel && m_depth == 2 && Named(name, "channel"))
        m_inChannel = false;
    else if (m_inRss && m_depth == 1 && Named(name, "rss"))
        m_inRss = false;
    --m_depth;
    return S_OK;
}
