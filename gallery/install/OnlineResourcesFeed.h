// The RSS 2.0 feed of the online-resources page: its items' links and
// titles, and the page lifetime its ttl asks for.
#pragma once

#include "platform/core/AtlArray.h"
#include "platform/core/AtlString.h"
#include "platform/xml/SaxParser.h"

struct OnlineResourceItem
{
    CAtlStringA link;
    CAtlStringA title;
};

// A content handler for one parse. A root "rss" element whose version is
// not exactly "2.0" stops the parse with E_INVALIDARG. Items of the
// channel with both a title and a link are collected in feed order, their
// texts as raw bytes; a "ttl" anywhere in the channel sets the lifetime
// (minutes, 1 to 1440) in seconds.
class _GetOnlineResourcesXmlHelper : public VeltraSaxContentHandler
{
public:
    HRESULT StartElement(const VeltraSaxString* ns, const VeltraSaxString* localName,
                         const VeltraSaxString* qualifiedName, const VeltraSaxAttributes* attributes,
                         const VeltraSaxString* text, unsigned int position, unsigned int length) override;
    HRESULT EndElement(const VeltraSaxString* ns, const VeltraSaxString* localName,
                       const VeltraSaxString* qualifiedName, unsigned int position,
                       unsigned int length) override;

    const CAtlArray<OnlineResourceItem>& GetItems() const { return m_items; }
    // Seconds; 1440 until a ttl says otherwise.
    int GetLifetime() const { return m_lifetime; }

private:
    int m_depth = 0;
    int m_lifetime = 1440;
    bool m_inRss = false;
    bool m_inChannel = false;
    bool m_inItem = false;
    bool m_haveLink = false;
    bool m_haveTitle = false;
    CAtlStringA m_link;
    CAtlStringA m_title;
    CAtlArray<OnlineResourceItem> m_items;
};
