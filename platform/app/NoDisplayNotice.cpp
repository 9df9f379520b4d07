#include "platform/app/NoDisplayNotice.h"

#include "platform/app/DisplayCheck.h"
#include "platform/core/TerminalText.h"

#include <QCoreApplication>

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
    // A translation is text from outside too: one line, escaped.
    WriteTerminalLine(TerminalStream::Error, CTerminalLine() << text);
    return false;
}
