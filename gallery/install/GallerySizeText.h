// Two small texts of the installation module: the short size text the
// installer shows beside a category, and where a collection source keeps its
// "Gallery Data Files".
#pragma once

#include "platform/core/AtlString.h"

// "%d bytes", "%0.1lf KB", "%d KB", "%0.1lf MB", "%d MB" or "%0.1f GB" by the
// size of the count (untranslated).
CAtlString FormatByteSize(unsigned int bytes);

// 3: the bare folder name "Gallery Data Files"; 1: that folder next to the
// program; 2: the collection data on the maker's web server; any other kind:
// the kind-1 folder when it holds "gallery_categories.xml", else the kind-2
// URL.
CAtlString GetGalleryDataFilesUrl(int kind);
