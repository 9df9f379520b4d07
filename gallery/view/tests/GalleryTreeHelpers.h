// Test support: a small in-memory gallery tree (collection, organization,
// categories, items with titles, keywords and formats).
#pragma once

#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryOrganization.h"

#include <initializer_list>
#include <string>
#include <utility>

namespace galtest
{

using TextPairs = std::initializer_list<std::pair<const wchar_t*, const wchar_t*>>;

// Owns one manifest with one organization under it. Categories and items added through this class
// are attached to that organization. Copying is deleted so that only one destructor ever cleans up
// and destroys the manifest; a copy would destroy it a second time.
class GalleryTree
{
public:
    GalleryTree()
    {
        CGalleryManifest::Create(&m_manifest);
        m_manifest->metadata->SetIdentifier(L"collection");
        CGalleryOrganization::Create(&m_organization);
        m_organization->metadata->SetIdentifier(L"org");
        // The organization and the manifest point at each other. The back pointer is set here, and
        // then the organization is listed under the manifest.
        m_organization->manifest = m_manifest;
        m_manifest->organizations->Add(m_organization);
    }
    ~GalleryTree()
    {
        m_manifest->Cleanup();
        CGalleryManifest::Destroy(&m_manifest);
    }
    GalleryTree(const GalleryTree&) = delete;
    GalleryTree& operator=(const GalleryTree&) = delete;

    CGalleryManifest* manifest() const { return m_manifest; }
    CGalleryOrganization* organization() const { return m_organization; }

    // A category under parent (null: top level) titled in English.
    CGalleryActivity* AddCategory(CGalleryActivity* parent, const wchar_t* title)
    {
        CGalleryActivity* a = nullptr;
        CGalleryActivity::Create(&a);
        // Categories and items share m_next, so identifiers never repeat across the two kinds. For
        // example, the first category gets cat1 and an item added after it gets item2.
        a->metadata->SetIdentifier((L"cat" + std::to_wstring(++m_next)).c_str());
        // A null title leaves the category with no title at all.
        if (title)
            a->metadata->GetTitles()->Append(L"en", title);
        a->organization = m_organization;
        a->parent = parent;
        // A null parent puts the category at the organization's top level rather than under
        // another category.
        if (parent)
            parent->children->Add(a);
        else
            m_organization->activities->Add(a);
        return a;
    }

    // An item with (language, title) and (language, keyword) pairs.
    CGalleryFile* AddItem(CGalleryActivity* category, TextPairs titles, TextPairs keywords = {},
                          const wchar_t* format = nullptr, const wchar_t* href = nullptr)
    {
        CGalleryFile* f = nullptr;
        CGalleryFile::Create(&f);
        const std::wstring id = L"item" + std::to_wstring(++m_next);
        f->metadata->SetIdentifier(id.c_str());
        // If no href is given, the identifier plus the .galleryitem suffix is used, such as
        // item3.galleryitem for the third node created.
        f->SetHref(href ? href : (id + L".galleryitem").c_str());
        for (const auto& t : titles)
            f->metadata->GetTitles()->Append(t.first, t.second);
        for (const auto& k : keywords)
            f->metadata->GetKeywords()->Append(k.first, k.second);
        if (format)
            f->metadata->SetFormat(format);
        // category must not be null, because it is dereferenced to list the item under it.
        f->activity = category;
        category->files->Add(f);
        return f;
    }

private:
    CGalleryManifest* m_manifest = nullptr;
    CGalleryOrganization* m_organization = nullptr;
    int m_next = 0;
};

} // namespace galtest
