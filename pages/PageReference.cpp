/*
 * Turns file references stored in a page into paths that stay inside the page's folder.
 * ResolvePageReference normalises the reference and rejects empty, absolute and ".." forms. It
 * then canonicalises the folder, walks the parts, and checks that every existing prefix still
 * resolves inside the folder. CPageLoadContext sets a per-thread current folder for the time it
 * lives and restores the previous one when it goes, so ResolveCurrentPageReference can resolve
 * references while a page is being read.
 */
#include "pages/PageReference.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <climits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace
{

thread_local CVeltraDirectoryPath t_pageFolder;

std::string RealPath(const std::string& path)
{
    // realpath with a null buffer allocates the result with malloc, so the copy is taken and the
    // buffer freed. An empty string stands for failure.
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return std::string();
    std::string out(resolved);
    free(resolved);
    return out;
}

bool Exists(const std::string& path)
{
    struct stat st;
    // lstat does not follow links, so a dangling link counts as existing. realpath then fails on
    // it and the reference is rejected.
    return lstat(path.c_str(), &st) == 0;
}

} // namespace

HRESULT ResolvePageReference(const CVeltraDirectoryPath& folder, const CAtlString& reference,
                             CVeltraFilePath* path)
{
    if (path == nullptr || folder.IsEmpty())
        return E_INVALIDARG;
    QString text = reference;
    if (text.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
        text = text.mid(7);
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // An embedded NUL would cut the path short once it reaches the C calls below, so it is
    // refused.
    if (text.isEmpty() || text.startsWith(QLatin1Char('/')) || text.contains(QChar(0)))
        return E_INVALIDARG;
    const QStringList parts = text.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return E_INVALIDARG;
    for (const QString& part : parts)
    {
        if (part == QLatin1String(".."))
            return E_INVALIDARG;
    }
    // The folder itself is canonicalised, so the prefix checks below compare like with like.
    std::string base = RealPath(QString(folder.GetString()).toUtf8().toStdString());
    if (base.empty())
        return E_INVALIDARG;
    // Every part that exists must stay inside the folder once its links are
    // followed; parts that do not exist yet cannot be links.
    std::string current = base;
    for (const QString& part : parts)
    {
        if (part == QLatin1String("."))
            continue;
        std::string next = current + "/" + part.toUtf8().toStdString();
        if (!Exists(next))
        {
            current = next;
            continue;
        }
        std::string resolved = RealPath(next);
        // The comparison includes the trailing "/": with base "/p", a part that resolves to
        // "/p2/x" is rejected, while "/p/x" or "/p" itself passes.
        if (resolved.empty() || (resolved != base && resolved.compare(0, base.size() + 1, base + "/") != 0))
            return E_INVALIDARG;
        current = next;
    }
    *path = CVeltraFilePath(CAtlString(QString::fromUtf8(current.c_str())));
    return S_OK;
}

// The previous folder is kept so the destructor can restore it, which lets scopes nest on one
// thread.
CPageLoadContext::CPageLoadContext(const CVeltraDirectoryPath& folder) : m_previous(t_pageFolder)
{
    t_pageFolder = folder;
}

CPageLoadContext::~CPageLoadContext()
{
    t_pageFolder = m_previous;
}

CVeltraDirectoryPath CPageLoadContext::CurrentFolder()
{
    return t_pageFolder;
}

HRESULT ResolveCurrentPageReference(const CAtlString& reference, CVeltraFilePath* path)
{
    CVeltraDirectoryPath folder = CPageLoadContext::CurrentFolder();
    if (folder.IsEmpty())
        return E_UNEXPECTED;
    return ResolvePageReference(folder, reference, path);
}
