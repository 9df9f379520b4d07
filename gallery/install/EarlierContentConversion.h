// The converter of content made with earlier versions of the lesson
// program: a kind-6 gallery node and a worker that folds the earlier content
// of the earlier-content folder into one collection under the category
// "Earlier Pagora Content", saves it there as "imsmanifest.xml", registers it
// as team content and empties the folder's old "Thumbnails".
#pragma once

#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryNode.h"
#include "gallery/model/GalleryThreads.h"
#include "platform/files/FilePath.h"

#include <atomic>
#include <functional>

struct CGalleryActivity;
struct CGalleryOrganization;

// Reads the earlier content of the folder into the collection's
// organizations and categories, reporting progress to the observer; a
// failure result ends the conversion. This system has no reader of its own.
using EarlierContentReader = std::function<HRESULT(
    const CVeltraDirectoryPath& folder, CGalleryManifest* manifest, IGalleryManifestOpenObserver* observer)>;

// The category and, recursively, every category below it get the
// organization.
void GallerySetActivityOrganization(CGalleryActivity* activity, CGalleryOrganization* organization);

class CGalleryOldPagoraContent : public IGalleryEarlierContent,
                                 public CGalleryThreadBase,
                                 public IGalleryManifestOpenObserver
{
public:
    // E_INVALIDARG for a null or occupied out-parameter (left alone).
    static HRESULT Create(CGalleryOldPagoraContent** out);
    // Kind 6, no metadata, progress 0, not converted.
    HRESULT Init();
    // Destroys the object unless it lies in a cache block; the pointer
    // becomes null in every case.
    static void Release(CGalleryOldPagoraContent** converter);

    bool IsConverted() const { return m_converted.load(); }
    float GetProgress() const { return m_progress.load(); }
    // Stores the share; E_FAIL once a stop was requested.
    HRESULT OnProgress(float share);
    HRESULT OnManifestOpenProgress(float share) override { return OnProgress(share); }

    CGalleryNode* GetNode() override { return &m_node; }
    bool IsHidden() const override { return IsConverted(); }
    // Stops and joins the worker, then frees the object.
    void Release() override;

    // Replaces the reading step (set it before Start).
    void SetReader(EarlierContentReader reader) { m_reader = std::move(reader); }
    // The earlier-content folder (below the board software folder).
    static CVeltraDirectoryPath GetEarlierContentFolder();

protected:
    ~CGalleryOldPagoraContent() override;
    HRESULT Run() override;

private:
    CGalleryOldPagoraContent() = default;

    CGalleryNode m_node{nullptr, GalleryNodeKind::EarlierContent};
    std::atomic<float> m_progress{0.0f};
    std::atomic<bool> m_converted{false};
    EarlierContentReader m_reader;
};
