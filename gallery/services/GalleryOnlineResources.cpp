/*
 * Destruction waits for the worker thread to finish and only then clears the node's metadata
 * pointer; Join does nothing once the thread is no longer joinable.
 */
#include "gallery/services/GalleryOnlineResources.h"

CGalleryOnlineResources::CGalleryOnlineResources() = default;

CGalleryOnlineResources::~CGalleryOnlineResources()
{
    Join();
    Cleanup();
}

void CGalleryOnlineResources::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void CGalleryOnlineResources::Cleanup()
{
    m_node.metadata = nullptr;
}
