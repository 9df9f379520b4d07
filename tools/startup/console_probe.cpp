// What a console run of the installer does when it only prints its usage:
// create the application object, put LC_NUMERIC back to "C", print the usage
// text, exit. It links the platform library and the ZIP layer as a console
// program does; the calls behind "--zip" and "--unzip" keep them linked.
#include "platform/app/AppEnvironment.h"
#include "platform/archive/ZipHelpers.h"
#include "platform/files/FilePath.h"

#include <QCoreApplication>

#include <clocale>
#include <cstdio>
#include <cstring>

namespace
{
const char kUsage[] = "Usage: console_probe [--zip FOLDER ARCHIVE | --unzip ARCHIVE FOLDER]\n"
                      "  --zip     packs the folder into a new archive\n"
                      "  --unzip   extracts every entry of the archive into the folder\n";
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    setlocale(LC_NUMERIC, "C");
    if (argc == 4 && strcmp(argv[1], "--zip") == 0)
    {
        CApplicationEnvironment::Instance();
        return ZipFolder(CVeltraDirectoryPath(CAtlString(argv[2])), CVeltraFilePath(CAtlString(argv[3]))) ? 0
                                                                                                          : 1;
    }
    if (argc == 4 && strcmp(argv[1], "--unzip") == 0)
    {
        CApplicationEnvironment::Instance();
        const CVeltraFilePath archive{CAtlString(argv[2])};
        return ExtractZipToFolder(archive, CVeltraDirectoryPath(CAtlString(argv[3])), ZipUnpackBound(archive))
                   ? 0
                   : 1;
    }
    fputs(kUsage, stdout);
    return 0;
}
