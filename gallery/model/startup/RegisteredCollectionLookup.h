// Which opened collection an item identifier belongs to: an identifier whose
// host names a collection registered for every user ("DediVozadir") leads to
// that collection when it is opened; everything else to My Content.
#pragma once

struct CGalleryManifest;
struct CGalleryManifestList;

// Among the opened collections, in list order, the first whose manifest path
// equals (case-sensitively) the registered entry's "ImsManifestXml" as a file
// path; else CGallery::GetMyContentManifest(). Reads the list without the
// gallery lock: the caller holds it.
CGalleryManifest* FindRegisteredCollectionManifest(const wchar_t* identifier,
                                                   const CGalleryManifestList* opened);
// The same over the gallery's opened collections (CGallery::GetManifests).
CGalleryManifest* FindRegisteredCollectionManifest(const wchar_t* identifier);
