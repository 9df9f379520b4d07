/*
 * Keeps the English message table, keyed by the catalogue ids, and shows a message both as a
 * translated box and as an English line on standard error. GetText translates the looked-up text
 * through Qt, while GetRawText keeps it untranslated. The ShowMessage calls pass both forms to
 * Display. InitializeStringTable must run first, because until then every lookup finds an empty
 * text.
 */
#include "installer/core/Output.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <cstring>

namespace quorvane
{

std::map<int, CAtlStringA> Output::stringTable;
bool Output::s_Initialized = false;

namespace
{
Output::MessageBoxHook& BoxHook()
{
    // The hook is created on the first call, whatever the order in which statics in other files
    // are initialised.
    static Output::MessageBoxHook hook;
    return hook;
}

QString Translate(const CAtlStringA& text)
{
    return QCoreApplication::translate("QObject", text.GetString());
}
} // namespace

void Output::InitializeStringTable()
{
    if (s_Initialized)
        return;
    // QT_TRANSLATE_NOOP only marks each text for the translation tools; the table holds the
    // English text, and translation happens at lookup. Each index must equal its
    // MessageCatalogueId value.
    stringTable[0] = QT_TRANSLATE_NOOP("QObject", "Could not load the configuration.");
    stringTable[1] =
        QT_TRANSLATE_NOOP("QObject", "You must have write permissions for the destination directory:\n%1");
    stringTable[2] = QT_TRANSLATE_NOOP("QObject", "Quorvane");
    stringTable[3] = QT_TRANSLATE_NOOP("QObject", "Please select another directory.");
    stringTable[4] = QT_TRANSLATE_NOOP("QObject", "Could not read preferences.");
    stringTable[5] = QT_TRANSLATE_NOOP("QObject", "Could not save preferences.");
    stringTable[6] = QT_TRANSLATE_NOOP("QObject", "Could not copy the configuration files.");
    stringTable[7] = QT_TRANSLATE_NOOP(
        "QObject",
        "Could not download the file:\n%1\nMake sure the computer has an active Internet connection.");
    stringTable[8] = QT_TRANSLATE_NOOP("QObject", "Could not register file associations.");
    stringTable[9] = QT_TRANSLATE_NOOP("QObject", "Cannot find the source for this Gallery.");
    stringTable[10] =
        QT_TRANSLATE_NOOP("QObject", "There is an update for the application. Click OK to start.");
    stringTable[11] = QT_TRANSLATE_NOOP("QObject", "Could not download the update for Quorvane.");
    stringTable[12] = QT_TRANSLATE_NOOP("QObject", "Uninstall complete.");
    stringTable[13] = QT_TRANSLATE_NOOP(
        "QObject", "Another instance of this application is running. Please use it instead.");
    s_Initialized = true;
}

CAtlStringA Output::Lookup(int id)
{
    // operator[] inserts an empty entry for an id that is not in the table, so an unknown id
    // yields an empty text instead of failing.
    return stringTable[id];
}

QString Output::GetText(int id)
{
    return Translate(Lookup(id));
}

QString Output::GetText(int id, const CAtlStringA& argument)
{
    // QString::arg fills the lowest-numbered marker, so every "%1" in the translated text receives
    // the argument.
    return Translate(Lookup(id)).arg(QString::fromUtf8(argument.GetString()));
}

CAtlStringA Output::GetRawText(int id)
{
    return Lookup(id);
}

CAtlStringA Output::GetRawText(int id, const CAtlStringA& argument)
{
    CAtlStringA text = Lookup(id);
    text.Replace("%1", argument.GetString());
    return text;
}

void Output::Display(const QString& text, const CTerminalLine& line, bool showBox)
{
    if (showBox && BoxHook())
        BoxHook()(Translate(Lookup(kMsgCaption)), text);
    WriteTerminalLine(TerminalStream::Error, line);
}

void Output::ShowMessage(int id, bool showBox)
{
    Display(GetText(id), CTerminalLine().Own(GetRawText(id).GetString()), showBox);
}

void Output::ShowMessage(int id, const CAtlStringA& argument, bool showBox)
{
    // The raw text with the argument escaped in place of every "%1".
    const std::string shown = TerminalSafeText(std::string(argument.GetString(), argument.GetLength()));
    // The box shows the argument as given; only the line on standard error gets the escaped form.
    Display(GetText(id, argument),
            CTerminalLine().Own(GetRawText(id, CAtlStringA(shown.c_str())).GetString()), showBox);
}

void Output::SetMessageBoxHook(MessageBoxHook hook)
{
    BoxHook() = std::move(hook);
}

CAtlString Output::FolderNotMadeReason(const FolderNotMade& notMade, bool translated)
{
    const char* text = QT_TRANSLATE_NOOP("QObject", "cannot create the folder %1: %2");
    // For standard error, strerrordesc_np gives the English description whatever the locale, and
    // an errno it does not know shows as, for example, "error 9999". For a box, strerror gives the
    // reason in the user's language, decoded from the local 8-bit encoding.
    QString reason;
    if (translated)
        reason = QString::fromLocal8Bit(strerror(notMade.error));
    else if (const char* english = strerrordesc_np(notMade.error))
        reason = QString::fromUtf8(english);
    else
        reason = QStringLiteral("error %1").arg(notMade.error);
    // For a box only the template is translated; the folder and the reason fill %1 and %2 in both
    // forms.
    return CAtlString((translated ? QCoreApplication::translate("QObject", text) : QString::fromUtf8(text))
                          .arg(QString(notMade.folder.GetString()), reason));
}

void Output::ShowMessageWithReason(int id, const CAtlString& reason, bool showBox)
{
    QString text = GetText(id);
    if (!reason.IsEmpty())
        text += QStringLiteral("\n") + QString(reason);
    Display(text, CTerminalLine().Own(GetRawText(id).GetString()), showBox);
}

} // namespace quorvane
