// Opening a web page in the desktop's browser. The UI library installs Qt's
// desktop services as the opener (platform/ui/PlatformUi.h); without one a
// page is not opened and the call gives false.
#pragma once

#include <QUrl>

#include <functional>

using UrlOpener = std::function<bool(const QUrl& url)>;
void SetUrlOpener(UrlOpener opener);
// The installed opener's answer; false when none is installed.
bool OpenUrlInBrowser(const QUrl& url);
