// The Qt Widgets side of the platform library. Installs, for the whole
// process, what the libraries below ask the user through:
//   MessageBox               a QMessageBox (platform/core/ErrorText.h)
//   the proxy prompt         ProxyAuth (platform/ui/ProxyAuth.h)
//   CAuthentication          CPasswordDialog (platform/ui/PasswordDialog.h)
//   image formats            Qt's image readers (platform/app/AppEnvironment.h)
//   web pages                Qt's desktop services (platform/services/UrlOpener.h)
// Nothing is installed by linking the library: each program whose front-end
// has widgets calls InstallPlatformUi in its main (or its wizard or ui start),
// after creating its QApplication; console paths never call it, and keep
// the libraries' own answers (no prompt: "Cancel"; boxes on standard error).
// The dialogs decline (as "Cancel") when the process has no QApplication.
#pragma once

#include <functional>

void InstallPlatformUi();

// Whether the process has a QApplication, which every dialog needs.
bool HasWidgetApplication();

// Runs work on the application's GUI thread: at once when called there,
// otherwise queued to it while the caller waits (the GUI thread must keep
// processing its events). False, with nothing run, without an application.
bool RunOnGuiThread(const std::function<void()>& work);
