// Writes a collection as an IMS content-packaging manifest: the manifest
// element with its namespaces, the string versions, the collection's LOM
// record, the organizations with their nested items and the resources of
// every item. Identifiers "id1", "id2", ... are numbered in document order
// and are local to the file; each node's lasting identity is the identifier
// inside its LOM record.
#pragma once

#include "platform/core/WinTypes.h"

struct CGalleryManifest;
class IVeltraXMLWriter;

// The file source text written on the manifest element (never read).
extern const char kGalleryManifestFileSource[];

// The whole document, XML declaration first. The first failing write is
// returned; the writer is not closed.
HRESULT GalleryWriteManifestXml(const CGalleryManifest* manifest, IVeltraXMLWriter* writer);
