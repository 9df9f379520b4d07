/*
 * Runs the display check and, when no display is found, writes the one-line notice in the user's
 * language: a QCoreApplication made for the moment lets the program's catalogue be loaded and the
 * sentences translated.
 */
#include "platform/app/NoDisplayNotice.h"

#include "platform/core/TerminalText.h"

#include <QCoreApplication>

CheckedDisplay RequireDisplayInLanguage(int argc, char** argv, const char* sentence,
                                        const std::function<void()>& loadTranslation)
{
    CheckedDisplay checked = CheckDisplay(argc, argv);
    if (checked)
        return checked;
    // Untranslated fallbacks: these stay as they are when an application already exists.
    QString text = QString::fromUtf8(sentence);
    QString refused = QString::fromUtf8(kDisplayRefusedSentence);
    if (!QCoreApplication::instance())
    {
        // Qt keeps the count by reference for the application's lifetime.
        int count = argc;
        // Lives only for this block, so both translate calls must stay inside it.
        QCoreApplication core(count, argv);
        if (loadTranslation)
            loadTranslation();
        text = QCoreApplication::translate("QObject", sentence);
        refused = QCoreApplication::translate("QObject", kDisplayRefusedSentence);
    }
    // A translation is text from outside too: one line, escaped.
    WriteTerminalLine(TerminalStream::Error,
                      CTerminalLine() << NoDisplayLine(checked, text.toStdString(), refused.toStdString()));
    // Returned whatever was found; the caller tests it and exits.
    return checked;
}
