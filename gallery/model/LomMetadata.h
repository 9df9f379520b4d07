// The LOM element tree of gallery metadata, written into item packages
// ("metadata.xml") and into every "metadata" element of a collection
// manifest, and the namespaces both documents declare.
#pragma once

// The gallery's own extension vocabulary (prefix "veltragallery").
extern const char kGalleryXmlNamespace[];
// The IEEE LOM XML binding (prefix "lom").
extern const char kLomXmlNamespace[];
// IMS Content Packaging 1.1 (the manifest's default namespace).
extern const char kImsCpXmlNamespace[];
// The ADL SCORM 2004 content-packaging extension (prefix "adlcp").
extern const char kAdlcpXmlNamespace[];

// The one-character text U+FEFF that stands for "no value" in an element
// that must not stay empty, as UTF-8.
extern const char kGalleryNilMarkerUtf8[];
