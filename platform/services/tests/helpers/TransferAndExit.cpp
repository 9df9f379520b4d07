// Test helper: fetches one address into a file the way the programs do and
// then ends as they end. With "main" the transfer runs on the main thread
// (its network manager goes with the application object, as in the update
// tool); with "worker" on a thread of its own (whose manager goes when that
// thread ends, as in the installer's jobs). Exit code 0 when the file
// arrived, 3 when the transfer failed (its reason on standard error).
#include "platform/services/HttpTransfer.h"

#include <QCoreApplication>
#include <QString>
#include <QThread>

#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char** argv)
{
    if (argc != 5 || (std::strcmp(argv[1], "main") != 0 && std::strcmp(argv[1], "worker") != 0))
    {
        std::fprintf(stderr, "usage: %s main|worker CA-FILE URL FILE\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    if (!CHttpTransfer::AddTrustedCaCertificates(QString::fromLocal8Bit(argv[2])))
    {
        std::fprintf(stderr, "no certificate in %s\n", argv[2]);
        return 2;
    }
    long result = -1;
    CAtlString why;
    const auto fetch = [&]()
    {
        CHttpTransfer transfer;
        result = transfer.Get(CAtlString(argv[3]), CAtlString(argv[4]));
        why = transfer.GetErrorText();
    };
    if (std::strcmp(argv[1], "main") == 0)
        fetch();
    else
    {
        std::unique_ptr<QThread> worker(QThread::create(fetch));
        worker->start();
        worker->wait();
    }
    if (result != S_OK)
    {
        std::fprintf(stderr, "%s\n", QString(why).toLocal8Bit().constData());
        return 3;
    }
    return 0;
}
