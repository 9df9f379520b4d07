#pragma once

// The base of every identifier the gallery generates or checks: a fixed
// placeholder host that can never resolve. Never change it: stored manifests,
// records and settings carry identifiers built on it.
#define GALLERY_IDENTIFIER_BASE L"http://gallery.veltra.invalid"
