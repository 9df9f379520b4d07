// The console actions' progress observer: with verbose on, one line on
// standard output for every finished step (step percent 100 or more),
// "<kind prefix> \t[<overall>%] (<category title>) <text>"; the end states
// (cancelled, complete, failed) stand on a line of their own first. The
// title and the text come from the collection and show escaped (the
// terminal's door, platform/core/TerminalText.h). Called on the job's
// thread. A closed standard output (a reader that went away) stops the
// printing, never the job: SIGPIPE is ignored from the first observer on.
#pragma once

#include "gallery/install/GalleryInstallationObserver.h"

#include <ostream>

namespace quorvane
{

class CLIProgress : public IGalleryInstallationObserver
{
public:
    CLIProgress();
    // Prints to the stream instead of standard output (tests).
    explicit CLIProgress(std::ostream& out);
    ~CLIProgress() override;

    void OnProgress(eGalleryInstallationProgress kind, CGalleryCategory* category, const wchar_t* text,
                    int stepPercent, int overallPercent) override;

    bool verbose = false;

private:
    // Null for standard output.
    std::ostream* m_out = nullptr;
    bool m_closed = false;
};

} // namespace quorvane
