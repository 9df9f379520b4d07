// Writes the diagnostics report, an HTML 4.01 Transitional document, piece
// by piece into one file: a head with a red caption and the date line,
// captioned tables of coloured rows, and the footer. It also reads the end of
// the file back to see whether the board service finished appending to it.
//
// Titles, captions and cell texts are escaped (& < > ") on the way out: they
// hold host, user, board and registry texts that a browser shows. An empty
// text is written as "&nbsp;". Every write appends at the end of the file.
//
// Thread: one thread at a time per writer.
#pragma once

#include "platform/core/AtlString.h"

#include <QString>

#include <cstdio>
#include <functional>
#include <vector>

namespace vxdiag
{

struct ReportRow
{
    std::vector<CAtlString> cells;
    int status = 0; // 2 green, 3 and 4 red, 1 white, others alternate
};

enum
{
    eReportRead = 0,
    eReportWrite = 1,
    eReportAppend = 2,
};

class CReportWriter
{
public:
    explicit CReportWriter(const CAtlString& path);
    virtual ~CReportWriter();
    CReportWriter(const CReportWriter&) = delete;
    CReportWriter& operator=(const CReportWriter&) = delete;

    virtual bool WriteHeader(const CAtlString& title, const CAtlString& caption);
    virtual bool WriteFooter();
    virtual bool WriteTable(const std::vector<ReportRow>& rows, const CAtlString& caption);
    virtual bool Open(int mode);
    // Writes into an open descriptor (a copy of it; the caller keeps its own)
    // instead of the file at the path.
    virtual bool OpenDescriptor(int fd);
    // False when what was written could not be flushed.
    virtual bool Close();
    virtual bool IsOpen();
    // Whether the last 100 bytes hold "</html>" in any case.
    virtual bool HasHtmlEnd();
    virtual CAtlString GetFilePath();
    virtual void SetFilePath(const CAtlString& path);
    // Appends the text's UTF-8 bytes as they are (no escaping).
    virtual bool Write(const CAtlString& text);

    // The date line of the head ("Status Summary Generated: %A, %B %d  %Y" of
    // the local time, or what the source handed in gives).
    void SetDateLineSource(std::function<QString()> source) { m_dateSource = std::move(source); }
    QString DateLine() const;

private:
    std::function<QString()> m_dateSource;
    std::FILE* m_file = nullptr;
    CAtlString m_path;
};

} // namespace vxdiag
