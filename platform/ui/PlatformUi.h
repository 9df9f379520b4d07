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

void InstallPlatformUi();
