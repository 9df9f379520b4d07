/*
 * Wraps an installation job's Open and Run calls in thread objects derived from
 * CQtGalleryThreadBase. Each Create copies its arguments into a new object, and that object's Run
 * override forwards them to the job and returns the job's result.
 */
#include "gallery/install/GalleryInstallationThreads.h"

#include "gallery/install/GalleryInstallation.h"

long CGalleryInstallation_OpenInBackgroundThread::Create(CGalleryInstallation* job,
                                                         const CVeltraDirectoryPath& galleryFolder,
                                                         const CAtlString& source, bool refresh,
                                                         CQtGalleryThreadBase** out)
{
    auto* thread = new CGalleryInstallation_OpenInBackgroundThread();
    thread->m_source = source;
    thread->m_galleryFolder = galleryFolder;
    thread->m_job = job;
    thread->m_refresh = refresh;
    // With no out pointer the new object is deleted at once, and S_OK is still returned.
    if (out)
        *out = thread;
    else
        delete thread;
    return S_OK;
}

CGalleryInstallation_OpenInBackgroundThread::~CGalleryInstallation_OpenInBackgroundThread()
{
    // Calls the base's CancelAndWait before the job pointer and the copied arguments are
    // destroyed.
    CancelAndWait();
}

HRESULT CGalleryInstallation_OpenInBackgroundThread::Run()
{
    if (!m_job)
        return E_FAIL;
    return m_job->Open(m_galleryFolder, m_source, m_refresh);
}

long CGalleryInstallation_RunInBackgroundThread::Create(CGalleryInstallation* job, CQtGalleryThreadBase** out)
{
    auto* thread = new CGalleryInstallation_RunInBackgroundThread();
    thread->m_job = job;
    if (out)
        *out = thread;
    else
        delete thread;
    return S_OK;
}

CGalleryInstallation_RunInBackgroundThread::~CGalleryInstallation_RunInBackgroundThread()
{
    CancelAndWait();
}

HRESULT CGalleryInstallation_RunInBackgroundThread::Run()
{
    if (!m_job)
        return E_FAIL;
    return m_job->Run();
}
