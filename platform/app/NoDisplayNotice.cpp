#include "platform/app/NoDisplayNotice.h"

#include "platform/app/DisplayCheck.h"

#include <QCoreApplication>

#include <cstdio>

bool RequireDisplayInLanguage(int argc, char** argv, const char* sentence,
                              const std::function<void()>& loadTranslation)
{
    if (CanOpenDisplay(argc, argv))
        return true;
    QString text = QString::fromUtf8(sentence);
    if (!QCoreApplication::instance())
    {
        // Qt keeps the count by reference for the application's lifetime.
        int count = argc;
        QCoreApplication core(count, argv);
        if (loadTranslation)
            loadTranslation();
        text = QCoreApplication::translate("QObject", sentence);
    }
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stderr);
    std::fflush(stderr);
    return false;
}
