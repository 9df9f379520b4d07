// The Qt Widgets side of the platform library. Installs, for the whole
// process, what the libraries below ask the user through:
//   MessageBox               a QMessageBox (platform/core/ErrorText.h)
//   the proxy prompt         ProxyAuth (platform/ui/ProxyAuth.h)
//   CAuthentication          CPasswordDialog (platform/ui/PasswordDialog.h)
//   image formats            Qt's image readers (platform/app/AppEnvironment.h)
//   web pages                Qt's desktop services (platform/services/UrlOpener.h)
// A program that links platform_ui gets them installed before main runs;
// InstallPlatformUi does it again (after a test replaced one, say).
#pragma once

#include <functional>

void InstallPlatformUi();

// Runs work on the application's GUI thread: at once when called there,
// otherwise queued to it while the caller waits (the GUI thread must keep
// processing its events). False, with nothing run, without an application.
bool RunOnGuiThread(const std::function<void()>& work);
