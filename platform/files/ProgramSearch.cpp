#include "platform/files/ProgramSearch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>

QString FindFirstProgramOnPath(const QStringList& names)
{
    const char* path = std::getenv("PATH");
    if (!path)
        return QString();
    const QStringList folders = QFile::decodeName(path).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& folder : folders)
    {
        if (!folder.startsWith(QLatin1Char('/')))
            continue;
        for (const QString& name : names)
        {
            if (name.isEmpty() || name.contains(QLatin1Char('/')))
                continue;
            const QString candidate = QDir::cleanPath(folder + QLatin1Char('/') + name);
            const QFileInfo info(candidate);
            if (info.isFile() && info.isExecutable())
                return candidate;
        }
    }
    return QString();
}

QString FindProgramOnPath(const QString& name)
{
    return FindFirstProgramOnPath(QStringList{name});
}
