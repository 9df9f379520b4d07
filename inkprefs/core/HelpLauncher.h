// The help-centre launcher: opens one topic of the board software's HTML help
// centre in the user's browser, through a small redirect page in the user's
// private temp folder. Keeps no state between calls.
//
// Thread: the GUI thread (the browser start is waited for and the warning is
// a message box).
#pragma once

#include <QString>

namespace inkprefs
{

// The redirect page's file name in the temp folder.
inline constexpr char kHelpRedirectFileName[] = "RoboHelperTemp.html";
// The topic of the preferences dialog's Help button.
inline constexpr unsigned kPreferencesHelpTopic = 100;

// The help page of a topic; empty for a number without a page.
QString HelpPageForTopic(unsigned topic);
// The file:// address (fully percent-encoded) of the help centre in the
// documentation folder ("Documentation" of the install information) for the
// user's language ("LanguageID"; en_US when it is empty, cannot be a folder
// name, or has no help centre), with the page as its fragment when the page
// is not empty. Whatever the folder holds ("#", "?", a leading "//",
// "javascript:"), the address names that local folder.
QString BuildHelpCenterUrl(const QString& page);
// The address as it goes into the page's script string: characters outside
// printable ASCII (as UTF-8 bytes) and " \ < > percent-encoded, so the
// string cannot end early and the page is ASCII. A "%" stays: in the
// address it starts an escape.
QString EscapeHelpAddress(const QString& address);
// The redirect page for the address (escaped with EscapeHelpAddress): seven
// lines joined by line feeds, none after the last.
QString MakeHelpRedirectPage(const QString& address);
// The redirect page's path in the private per-user temp folder; empty when
// there is no temp folder.
QString HelpRedirectPagePath();
// Writes the redirect page for the page name and opens it in a browser; when
// no browser starts, shows ShowHelpLaunchError. True when a browser started.
bool LaunchHelpPage(const QString& page, const QString& errorText);
// The warning box "Error" (in the user's language) with the text ("Failed
// to launch help" when empty) and, on a line of its own, the reason.
void ShowHelpLaunchError(const QString& errorText, const QString& reason = QString());
// LaunchHelpPage for the topic's page.
bool ShowHelpTopic(unsigned topic, const QString& errorText);

} // namespace inkprefs
