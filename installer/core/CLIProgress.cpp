/*
 * Prints one line per finished installation step when verbose is on: a prefix chosen by the step
 * kind, the overall percent, the category title and the text, each escaped through the terminal
 * line writer. A write that fails marks the observer closed, and every later call returns without
 * printing.
 */
#include "installer/core/CLIProgress.h"

#include "gallery/install/GalleryCategory.h"
#include "platform/core/TerminalText.h"

#include <csignal>
#include <ostream>

namespace quorvane
{

CLIProgress::CLIProgress()
{
    // For the rest of the process: the action's own last lines go to the
    // same output after the job.
    std::signal(SIGPIPE, SIG_IGN);
}

// Delegates to the default constructor, so a stream-bound observer also switches SIGPIPE off.
CLIProgress::CLIProgress(std::ostream& out) : CLIProgress()
{
    m_out = &out;
}

CLIProgress::~CLIProgress() = default;

void CLIProgress::OnProgress(eGalleryInstallationProgress kind, CGalleryCategory* category,
                             const wchar_t* text, int stepPercent, int overallPercent)
{
    // Steps below 100 percent are skipped, as is everything after m_closed is set.
    if (!verbose || stepPercent < 100 || m_closed)
        return;
    CTerminalLine line;
    switch (kind)
    {
    case eGIPDownloading:
        line << "Downloading: ";
        break;
    case eGIPInstalling:
        line << "Installing: ";
        break;
    case eGIPUninstalling:
        line << "Uninstalling: ";
        break;
    case eGIPReading:
        line << "Reading: ";
        break;
    case eGIPCanceled:
        line << "Canceled\n";
        break;
    case eGIPComplete:
        line << "Complete\n";
        break;
    case eGIPFailed:
        line << "Failed\n";
        break;
    default:
        break;
    }
    line << " \t[" << overallPercent << "%] ";
    if (category)
        line << "(" << CAtlString(category->GetTitle(nullptr)) << ") ";
    if (text)
        line << CAtlString(text);
    // m_closed becomes true only when the write reports failure.
    m_closed = !(m_out ? WriteTerminalLine(*m_out, line) : WriteTerminalLine(TerminalStream::Output, line));
}

} // namespace quorvane
