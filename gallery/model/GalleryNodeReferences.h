// A reference to a gallery node that finds the node again after its tree was
// rebuilt (a reload replaces every node of a collection): it remembers the
// node's kind, identifier and the folder of its collection, not the node.
#pragma once

#include "gallery/model/GalleryNode.h"
#include "platform/core/AtlString.h"

class CGalleryNodeRef
{
public:
    explicit CGalleryNodeRef(CGalleryNode* node = nullptr);

    // The recorded node when it is still in a loaded tree; else the node of
    // the same kind and identifier in a collection of the same folder (the
    // first in the order My Content, machine-wide, team collections,
    // repositories); else null. A node that is not part of a collection
    // tree comes back as recorded. Call under the gallery lock.
    CGalleryNode* Resolve() const;

    CGalleryNode* GetNode() const { return m_node; }
    const CAtlString& GetIdentifier() const { return m_identifier; }
    const CAtlString& GetFolder() const { return m_folder; }
    GalleryNodeKind GetKind() const { return m_kind; }
    bool IsIdentified() const { return m_identified; }

private:
    CGalleryNode* m_node = nullptr;
    CAtlString m_identifier;
    CAtlString m_folder;
    GalleryNodeKind m_kind = GalleryNodeKind::None;
    bool m_identified = false;
};
