#include "installer/core/CLIProgress.h"

#include "gallery/install/GalleryCategory.h"
#include "platform/files/FilePath.h"

#include <csignal>
#include <iostream>

namespace quorvane
{

CLIProgress::CLIProgress() : CLIProgress(std::cout) {}

CLIProgress::CLIProgress(std::ostream& out) : m_out(out)
{
    // For the rest of the process: the action's own last lines go to the
    // same output after the job.
    std::signal(SIGPIPE, SIG_IGN);
}

CLIProgress::~CLIProgress() = default;

void CLIProgress::OnProgress(eGalleryInstallationProgress kind, CGalleryCategory* category,
                             const wchar_t* text, int stepPercent, int overallPercent)
{
    if (!verbose || stepPercent < 100 || !m_out.good())
        return;
    switch (kind)
    {
    case eGIPDownloading:
        m_out << "Downloading: ";
        break;
    case eGIPInstalling:
        m_out << "Installing: ";
        break;
    case eGIPUninstalling:
        m_out << "Uninstalling: ";
        break;
    case eGIPReading:
        m_out << "Reading: ";
        break;
    case eGIPCanceled:
        m_out << "Canceled" << std::endl;
        break;
    case eGIPComplete:
        m_out << "Complete" << std::endl;
        break;
    case eGIPFailed:
        m_out << "Failed" << std::endl;
        break;
    default:
        break;
    }
    m_out << " \t[" << overallPercent << "%] ";
    if (category)
        m_out << "(" << CAtlStringToUTF8(category->GetTitle(nullptr)).GetString() << ") ";
    if (text)
        m_out << CAtlStringToUTF8(text).GetString();
    m_out << std::endl;
}

} // namespace quorvane
