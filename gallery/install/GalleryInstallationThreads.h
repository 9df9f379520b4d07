// The two blocking operations of an installation job on a worker thread with
// its own Qt event loop, so the waiting thread keeps processing its events.
// The creator starts the thread, waits for it and deletes it; the job must
// outlive it.
#pragma once

#include "gallery/model/GalleryThreads.h"
#include "platform/core/AtlString.h"
#include "platform/core/WinTypes.h"
#include "platform/files/FilePath.h"

class CGalleryInstallation;

class CGalleryInstallation_OpenInBackgroundThread : public CQtGalleryThreadBase
{
public:
    // Always S_OK; the new thread object (not started) in out.
    static long Create(CGalleryInstallation* job, const CVeltraDirectoryPath& galleryFolder,
                       const CAtlString& source, bool refresh, CQtGalleryThreadBase** out);
    ~CGalleryInstallation_OpenInBackgroundThread() override;

protected:
    // E_FAIL without a job, else the job's Open.
    HRESULT Run() override;

private:
    CAtlString m_source;
    CVeltraDirectoryPath m_galleryFolder;
    CGalleryInstallation* m_job = nullptr;
    bool m_refresh = true;
};

class CGalleryInstallation_RunInBackgroundThread : public CQtGalleryThreadBase
{
public:
    static long Create(CGalleryInstallation* job, CQtGalleryThreadBase** out);
    ~CGalleryInstallation_RunInBackgroundThread() override;

protected:
    // E_FAIL without a job, else the job's Run.
    HRESULT Run() override;

private:
    CGalleryInstallation* m_job = nullptr;
};
