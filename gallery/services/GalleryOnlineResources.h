// The online-resources node of the gallery (kind 9) with its worker.
#pragma once

#include "gallery/model/GalleryServicesFactory.h"
#include "platform/core/AtlString.h"

#include <thread>

class CGalleryOnlineResources : public IGalleryOnlineResources
{
public:
    CGalleryOnlineResources();
    ~CGalleryOnlineResources() override;
    CGalleryOnlineResources(const CGalleryOnlineResources&) = delete;
    CGalleryOnlineResources& operator=(const CGalleryOnlineResources&) = delete;

    CGalleryNode* GetNode() override { return &m_node; }
    void Join() override;
    // Frees what the node holds (it holds no metadata).
    void Cleanup();

private:
    CGalleryNode m_node{nullptr, GalleryNodeKind::OnlineResources};
    CAtlString m_url;
    CAtlString m_title;
    CAtlString m_description;
    std::thread m_thread;
};
