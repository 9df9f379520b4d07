// The objects the gallery creates at start-up (display resources, search
// history, online resources, the search object) live in the gallery services
// library above the model. That library installs one factory at start-up
// (RegisterGalleryServices, before CGallery::Initialize); the model reaches
// the objects only through the interfaces below, with just the calls it makes.
#pragma once

#include "gallery/model/GalleryNode.h"
#include "platform/core/AtlArray.h"
#include "platform/core/AtlString.h"
#include "platform/files/FilePath.h"
#include "platform/core/WinTypes.h"

#include <memory>

// Texts, images and thumbnail cache of the gallery view.
class IGalleryDisplayResources
{
public:
    virtual ~IGalleryDisplayResources() = default;
    // The display text by number (26 "Error", 33 "Not Connected", ...).
    virtual CAtlString GetText(int id) const = 0;
    // Drops the cached thumbnail of an item about to be deleted.
    virtual void RemoveThumbnail(const CGalleryNode* item) { (void)item; }
};

// The search terms the user entered before.
class IGallerySearchHistory
{
public:
    virtual ~IGallerySearchHistory() = default;
};

// The online-resources node (kind 9) and its worker.
class IGalleryOnlineResources
{
public:
    virtual ~IGalleryOnlineResources() = default;
    virtual CGalleryNode* GetNode() = 0;
    // Waits for the worker, if one runs; does not cancel it.
    virtual void Join() = 0;
};

// The search object: its node (kind 5) is what the gallery lists.
class IGallerySearchResults
{
public:
    virtual CGalleryNode* GetNode() = 0;
    // Cancels and joins the worker, then frees the object.
    virtual void Release() = 0;
    // Starts a search (an empty query clears the results and answers
    // E_FAIL); E_FAIL while one runs.
    virtual HRESULT Start(const CAtlString& query)
    {
        (void)query;
        return E_NOTIMPL;
    }
    // The current query; empty when none.
    virtual const wchar_t* GetQuery() const { return L""; }
    // The nodes the current search found (not owned); none by default.
    virtual void GetResults(CAtlArray<CGalleryNode*>& out) const { (void)out; }

protected:
    virtual ~IGallerySearchResults() = default;
};

class IGalleryServicesFactory
{
public:
    virtual ~IGalleryServicesFactory() = default;
    virtual HRESULT CreateDisplayResources(std::shared_ptr<IGalleryDisplayResources>& out) = 0;
    virtual HRESULT CreateSearchHistory(std::shared_ptr<IGallerySearchHistory>& out) = 0;
    // Into a null out pointer; deleted through the virtual destructor.
    virtual HRESULT CreateOnlineResources(IGalleryOnlineResources** out) = 0;
    // Into a null out pointer; freed with Release.
    virtual HRESULT CreateSearchResults(IGallerySearchResults** out) = 0;
    // The items of a category as the browse display shows them: the sorted
    // nodes in display order. E_NOTIMPL where no display exists (the model
    // then has no display order to offer).
    virtual HRESULT OrderBrowseItems(const CAtlArray<CGalleryNode*>& sorted, CAtlArray<CGalleryNode*>& shown)
    {
        (void)sorted;
        (void)shown;
        return E_NOTIMPL;
    }
};

// The installed factory (not owned; null clears). Start-up fails with
// E_UNEXPECTED and creates nothing while none is installed.
void GallerySetServicesFactory(IGalleryServicesFactory* factory);
IGalleryServicesFactory* GalleryGetServicesFactory();
