// The installer's numbered message catalogue. Every message shown to the
// user comes from here: its English text, its translation, and the showing:
// a critical box (through the hook a front-end with widgets installs; the
// core has none) and, always, the untranslated text on standard error
// (through the terminal's door, platform/core/TerminalText.h), so that a
// console run prints the words the wizard shows.
//
// Arguments (%1) are UTF-8 in both the translated and the untranslated text.
// On standard error an argument is text from outside: its line ends and
// controls show as escapes, while the catalogue's own line ends stay.
#pragma once

#include "platform/core/AtlString.h"
#include "platform/core/TerminalText.h"
#include "platform/files/HeldFolder.h"

#include <QString>

#include <functional>
#include <map>

namespace quorvane
{

enum MessageCatalogueId
{
    kMsgCouldNotLoadConfiguration = 0,
    kMsgNoWritePermission = 1,
    kMsgCaption = 2,
    kMsgSelectAnotherDirectory = 3,
    kMsgCouldNotReadPreferences = 4,
    kMsgCouldNotSavePreferences = 5,
    kMsgCouldNotCopyConfiguration = 6,
    kMsgCouldNotDownload = 7,
    kMsgCouldNotRegisterAssociations = 8,
    kMsgCannotFindSource = 9,
    kMsgUpdateAvailable = 10,
    kMsgCouldNotDownloadUpdate = 11,
    kMsgUninstallComplete = 12,
    kMsgAnotherInstance = 13,
};

class Output
{
public:
    // Shows a critical box with the caption and the text and waits for OK.
    using MessageBoxHook = std::function<void(const QString& caption, const QString& text)>;

    Output() = delete;

    // Fills the table once; later calls do nothing.
    static void InitializeStringTable();
    // The translated text (context "QObject"); empty for an unknown id.
    static QString GetText(int id);
    static QString GetText(int id, const CAtlStringA& argument);
    // The English text; every "%1" replaced by the argument.
    static CAtlStringA GetRawText(int id);
    static CAtlStringA GetRawText(int id, const CAtlStringA& argument);
    // The box first when asked for and a hook is installed, then the line
    // on standard error.
    static void Display(const QString& text, const CTerminalLine& line, bool showBox);
    static void ShowMessage(int id, bool showBox);
    static void ShowMessage(int id, const CAtlStringA& argument, bool showBox);
    // The message with the reason as a second line of the box (which file,
    // what went wrong); standard error gets the message alone, the caller
    // reports the reason on its own line as the console does.
    static void ShowMessageWithReason(int id, const CAtlString& reason, bool showBox);

    // Why a folder could not be made: "cannot create the folder %1: %2",
    // the first folder that could not be made and the system's reason for
    // it. As written for standard error (in English, like every line there),
    // or translated for a box, with the system's reason as the C library
    // gives it in the user's language.
    static CAtlString FolderNotMadeReason(const FolderNotMade& notMade, bool translated);

    // Installed by the wizard; an empty hook shows no box.
    static void SetMessageBoxHook(MessageBoxHook hook);

private:
    static CAtlStringA Lookup(int id);

    static std::map<int, CAtlStringA> stringTable;
    static bool s_Initialized;
};

} // namespace quorvane
