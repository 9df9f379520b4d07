// The job that fills the gallery's state at start-up (CGallery::Initialize):
// settings, the service objects, and with content loading every collection
// and repository; then the My Content nodes, the integrity checks and
// event 4.
#pragma once

#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryThreads.h"

#include <atomic>

class CGalleryInitializeThread : public CGalleryThreadBase, public IGalleryManifestOpenObserver
{
public:
    explicit CGalleryInitializeThread(bool loadContent);
    ~CGalleryInitializeThread() override;

    bool IsDone() const { return m_bDone.load(std::memory_order_acquire); }
    float GetProgress() const { return m_fProgress.load(std::memory_order_acquire); }
    // Stores the share; E_FAIL once cancelled, so that the opening stops.
    HRESULT OnManifestOpenProgress(float value) override;

protected:
    HRESULT Run() override;

private:
    // Steps 1 to 11 under the gallery lock; the result of the run.
    HRESULT RunLocked();
    HRESULT OpenContent();
    HRESULT BuildMyContent(bool& migrate);
    HRESULT CheckIntegrity();
    // Traces the cancel and answers true when the job was asked to stop.
    bool Cancelling();

    const bool m_bLoadContent;
    std::atomic<float> m_fProgress{0.0f};
    std::atomic<bool> m_bDone{false};
};
