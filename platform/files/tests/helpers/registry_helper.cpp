// Runs one settings call and prints its result; the settings tests start it
// as an unprivileged user.
//   registry_helper ORG APP write ROOT KEY VALUE TEXT   -> "<result>"
//   registry_helper ORG APP read ROOT KEY VALUE         -> "<status> <text>"
//   registry_helper ORG APP file ROOT                   -> the file writes go to
#include "platform/files/Registry.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 5)
        return 2;
    const RegistryStore store{CAtlString(argv[1]), CAtlString(argv[2])};
    const char* op = argv[3];
    const int root = atoi(argv[4]);
    const CAtlString id(L"com.veltrasoft.Registry");
    if (strcmp(op, "write") == 0 && argc == 8)
    {
        printf("%d\n", RegistryWriteString(store, root, CAtlString(argv[5]), CAtlString(argv[6]),
                                           CAtlString(argv[7]), id));
        return 0;
    }
    if (strcmp(op, "read") == 0 && argc == 7)
    {
        int status = -1;
        CAtlString text = RegistryReadString(store, root, CAtlString(argv[5]), CAtlString(argv[6]),
                                             CAtlString(), status, id);
        printf("%d %s\n", status, QString(text).toUtf8().constData());
        return 0;
    }
    if (strcmp(op, "file") == 0)
    {
        printf("%s\n", QString(RegistryStoreFile(store, root)).toUtf8().constData());
        return 0;
    }
    return 2;
}
