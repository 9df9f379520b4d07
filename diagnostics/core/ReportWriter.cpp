/*
 * Writes the report through a stdio stream the writer owns: Open or OpenDescriptor sets it, Close
 * releases it, and the writing calls return false while none is open. The head, tables and footer
 * are built from fixed templates with escaped texts and handed to Write, which appends UTF-8 bytes
 * and flushes. Reopening, changing the path and destruction all close the stream first.
 */
#include "diagnostics/core/ReportWriter.h"

#include "platform/xml/MarkupEscape.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace vxdiag
{

namespace
{

// %1 takes the title, %2 the red caption and %3 the date line; the multi-argument arg fills all
// three in one pass, so a % sequence inside one of the texts is not replaced again.
const char kHeadTemplate[] =
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"><html><head><meta "
    "http-equiv=\"content-type\" "
    "content=\"text/html; charset=UTF-8\"><title>%1</title></head><body text=\"#000000\"><table summary=\"\" "
    "width=\"100%\" border=\"1\" cellspacing=\"0\" align=\"center\"><caption align=\"top\"><font size=\"5\" "
    "color=\"red\">%2</font></caption><tr><td align=\"center\" "
    "bgcolor=\"#80FF80\"><i>%3</i></td></tr></table><br>";

const char kTableStart[] =
    "<table summary=\"\" width=\"100%\" border=\"1\" cellspacing=\"0\" align=\"center\"><caption "
    "align=\"top\"><font size=\"5\" color=\"blue\">%1</font></caption>";

QString escaped(const QString& text)
{
    return MarkupEscaped(CAtlString(text), kEscapeHtml);
}

// Empty texts become a blank cell; others are escaped.
QString cellText(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("&nbsp;") : escaped(text);
}

// Rows count from 0, so with the default colouring row 0 is white, row 1 is #F0F0F0 and row 2 is
// white again.
const char* rowColour(int status, size_t index)
{
    switch (status)
    {
    case 2:
        return "#80FF80";
    case 3:
    case 4:
        return "#FF0000";
    case 1:
        return "#FFFFFF";
    default:
        return index % 2 ? "#F0F0F0" : "#FFFFFF";
    }
}

} // namespace

CReportWriter::CReportWriter(const CAtlString& path) : m_path(path) {}

CReportWriter::~CReportWriter()
{
    Close();
}

QString CReportWriter::DateLine() const
{
    if (m_dateSource)
        return m_dateSource();
    // localtime_r need not read the TZ variable itself, so tzset runs first to pick up the current
    // zone.
    tzset();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[256] = {0};
    std::strftime(buffer, sizeof buffer - 1, "Status Summary Generated: %A, %B %d  %Y", &local);
    return QString::fromUtf8(buffer);
}

bool CReportWriter::Open(int mode)
{
    Close();
    // Close runs before the range check, so a rejected mode also leaves the writer closed;
    // eReportRead, eReportWrite and eReportAppend index r, w and a.
    const char* modes[] = {"r", "w", "a"};
    if (mode < eReportRead || mode > eReportAppend)
        return false;
    m_file = std::fopen(QFile::encodeName(QString(m_path)).constData(), modes[mode]);
    return IsOpen();
}

bool CReportWriter::OpenDescriptor(int fd)
{
    Close();
    // Works on a duplicate so that Close shuts only the copy; if fdopen fails, the copy is closed
    // here because no stream owns it.
    const int copy = ::dup(fd);
    if (copy < 0)
        return false;
    m_file = ::fdopen(copy, "w");
    if (!m_file)
        ::close(copy);
    return IsOpen();
}

bool CReportWriter::Close()
{
    const bool flushed = !m_file || std::fclose(m_file) == 0;
    m_file = nullptr;
    return flushed;
}

bool CReportWriter::IsOpen()
{
    return m_file != nullptr;
}

CAtlString CReportWriter::GetFilePath()
{
    return m_path;
}

void CReportWriter::SetFilePath(const CAtlString& path)
{
    Close();
    m_path = path;
}

bool CReportWriter::Write(const CAtlString& text)
{
    if (!IsOpen())
        return false;
    // Seeks to the end every time, because HasHtmlEnd moves the position when it reads.
    std::fseek(m_file, 0, SEEK_END);
    const QByteArray bytes = QString(text).toUtf8();
    const size_t written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_file);
    std::fflush(m_file);
    return written == size_t(bytes.size());
}

bool CReportWriter::HasHtmlEnd()
{
    if (!IsOpen())
        return false;
    std::fseek(m_file, -100, SEEK_END); // stays put for a shorter file
    char buffer[101] = {0};
    const size_t n = std::fread(buffer, 1, 100, m_file);
    std::string tail(buffer, n);
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return tail.find("</html>") != std::string::npos;
}

bool CReportWriter::WriteHeader(const CAtlString& title, const CAtlString& caption)
{
    if (!IsOpen())
        return false;
    const QString head =
        QString::fromUtf8(kHeadTemplate).arg(cellText(title), cellText(caption), escaped(DateLine()));
    return Write(CAtlString(head));
}

bool CReportWriter::WriteFooter()
{
    if (!IsOpen())
        return false;
    return Write(CAtlString("</body></html>"));
}

bool CReportWriter::WriteTable(const std::vector<ReportRow>& rows, const CAtlString& caption)
{
    if (!IsOpen())
        return false;
    if (!Write(CAtlString(QString::fromUtf8(kTableStart).arg(escaped(caption)))))
        return false;
    // cols is the widest row's cell count; when it is 0, no row has a cell, so the width division
    // below is never reached.
    size_t cols = 0;
    for (const ReportRow& row : rows)
        cols = std::max(cols, row.cells.size());
    for (size_t r = 0; r < rows.size(); ++r)
    {
        const ReportRow& row = rows[r];
        Write(CAtlString("<tr>"));
        const char* colour = rowColour(row.status, r);
        const size_t n = row.cells.size();
        for (size_t c = 0; c < n; ++c)
        {
            // The last cell of a row spans the columns the row lacks: with 4 columns, a 2-cell row
            // gives a left-aligned first cell with span 1 and width 25, and a centred last cell
            // with span 3 and width 75.
            const size_t span = c + 1 == n ? cols - n + 1 : 1;
            const int width = int(100 / cols) * int(span);
            const QString cell =
                QStringLiteral("<td align=\"%1\" width=\"%2%\" bgcolor=\"%3\" colspan=\"%4\">%5</td>")
                    .arg(QLatin1String(span > 1 ? "center" : "left"))
                    .arg(width)
                    .arg(QLatin1String(colour))
                    .arg(span)
                    .arg(cellText(row.cells[c]));
            Write(CAtlString(cell));
        }
        if (!Write(CAtlString("</tr>")))
            return false;
    }
    return Write(CAtlString("</table><br>"));
}

} // namespace vxdiag
