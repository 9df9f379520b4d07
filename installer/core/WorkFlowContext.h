// What every action but Usage builds first: the parsed command line, the
// configuration, and a fresh group of proxy handler, downloader,
// installed-categories record writer and installation controller wired to
// each other. Copies share the objects.
#pragma once

#include "installer/core/CmdLine.h"

#include <memory>

namespace quorvane
{

class CConfiguration;
class CInstallationController;
class InstalledXmlWriter;
class GalleryDownloader;
class ProxyHandler;

struct CWorkFlowContext
{
    const CCmdLineContext& m_context;
    std::shared_ptr<CConfiguration> m_configuration;
    std::shared_ptr<CInstallationController> m_controller;
    std::shared_ptr<InstalledXmlWriter> m_writer;
    std::shared_ptr<GalleryDownloader> m_downloader;
    std::shared_ptr<ProxyHandler> m_proxyHandler;
};

} // namespace quorvane
