// Test support: a collection written as manifest text.
#pragma once

#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeArray.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryOrganization.h"
#include "gallery/model/ManifestWriter.h"
#include "platform/xml/XmlWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace galtest
{

// Creates a string XML writer, writes the manifest through it and returns the text. EXPECT is
// used, so a failure is recorded and the function still continues.
inline std::string WriteManifestText(const CGalleryManifest* m)
{
    IVeltraXMLWriter* w = nullptr;
    EXPECT_EQ(CreateXmlStringWriter(&w), S_OK);
    EXPECT_EQ(GalleryWriteManifestXml(m, w), S_OK);
    const std::string xml = w->GetXml().GetString();
    w->Release();
    return xml;
}

// A collection "collection" with organization "org", one category "cat"
// and items "item0", "item1", ... with hrefs "item0.png", ...
inline CGalleryManifest* MakeCollection(int items)
{
    CGalleryManifest* m = nullptr;
    CGalleryManifest::Create(&m);
    m->metadata->SetIdentifier(L"collection");
    CGalleryOrganization* org = nullptr;
    CGalleryOrganization::Create(&org);
    org->metadata->SetIdentifier(L"org");
    // The upward links (manifest, organization, activity) are set by hand alongside each Add, so
    // lookups that climb from a child find their ancestors.
    org->manifest = m;
    m->organizations->Add(org);
    CGalleryActivity* a = nullptr;
    CGalleryActivity::Create(&a);
    a->metadata->SetIdentifier(L"cat");
    a->organization = org;
    org->activities->Add(a);
    for (int i = 0; i < items; ++i)
    {
        CGalleryFile* f = nullptr;
        CGalleryFile::Create(&f);
        // Identifiers and hrefs share the index, so item i gets "item<i>" and "item<i>.png".
        f->metadata->SetIdentifier((L"item" + std::to_wstring(i)).c_str());
        f->SetHref((L"item" + std::to_wstring(i) + L".png").c_str());
        f->activity = a;
        a->files->Add(f);
    }
    return m;
}

// Cleanup runs before Destroy. The pointer is taken by reference so Destroy receives the caller's
// own variable.
inline void FreeCollection(CGalleryManifest*& m)
{
    m->Cleanup();
    CGalleryManifest::Destroy(&m);
}

} // namespace galtest
