#include "platform/app/NoDisplayNotice.h"

#include <QCoreApplication>

#include <cstdio>

CheckedDisplay RequireDisplayInLanguage(int argc, char** argv, const char* sentence,
                                        const std::function<void()>& loadTranslation)
{
    CheckedDisplay checked = CheckDisplay(argc, argv);
    if (checked)
        return checked;
    QString text = QString::fromUtf8(sentence);
    QString refused = QString::fromUtf8(kDisplayRefusedSentence);
    if (!QCoreApplication::instance())
    {
        // Qt keeps the count by reference for the application's lifetime.
        int count = argc;
        QCoreApplication core(count, argv);
        if (loadTranslation)
            loadTranslation();
        text = QCoreApplication::translate("QObject", sentence);
        refused = QCoreApplication::translate("QObject", kDisplayRefusedSentence);
    }
    const std::string line = NoDisplayLine(checked, text.toStdString(), refused.toStdString());
    std::fputs((line + '\n').c_str(), stderr);
    std::fflush(stderr);
    return checked;
}
