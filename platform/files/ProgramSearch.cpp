#include "platform/files/ProgramSearch.h"

#include <QFile>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Whether the kernel would start path for this process: a regular file
// this process may execute, path resolved as exec resolves it.
bool IsProgram(const QByteArray& path)
{
    struct stat st;
    return stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
           faccessat(AT_FDCWD, path.constData(), X_OK, AT_EACCESS) == 0;
}

} // namespace

QString FindFirstProgramOnPath(const QStringList& names)
{
    const char* path = std::getenv("PATH");
    if (!path)
        return QString();
    // The entries as they are: ".." after a link leads where the link's
    // target leads, as for exec, so no entry is tidied as text.
    const QList<QByteArray> folders = QByteArray(path).split(':');
    for (const QByteArray& folder : folders)
    {
        if (!folder.startsWith('/'))
            continue;
        for (const QString& name : names)
        {
            if (name.isEmpty() || name.contains(QLatin1Char('/')))
                continue;
            const QByteArray candidate = folder + (folder.endsWith('/') ? "" : "/") + QFile::encodeName(name);
            if (IsProgram(candidate))
                return QFile::decodeName(candidate);
        }
    }
    return QString();
}

QString FindProgramOnPath(const QString& name)
{
    return FindFirstProgramOnPath(QStringList{name});
}
