// The peer of the console probe: a bare Qt console program doing the same
// --help work (application object, LC_NUMERIC, usage text, exit) with
// nothing of ours linked.
#include <QCoreApplication>

#include <clocale>
#include <cstdio>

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
    fputs(kUsage, stdout);
    return 0;
}
