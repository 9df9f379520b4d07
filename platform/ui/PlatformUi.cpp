#include "platform/ui/PlatformUi.h"

#include "platform/app/AppEnvironment.h"
#include "platform/core/ErrorText.h"
#include "platform/services/UrlOpener.h"
#include "platform/ui/PasswordDialog.h"
#include "platform/ui/ProxyAuth.h"

#include <QApplication>
#include <QDesktopServices>
#include <QImageReader>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace
{

QMessageBox::Icon IconOf(unsigned type)
{
    if ((type & 0x30) == 0x30)
        return QMessageBox::Warning;
    if (type & 0x40)
        return QMessageBox::Information;
    if (type & 0x20)
        return QMessageBox::Question;
    if (type & 0x10)
        return QMessageBox::Critical;
    return QMessageBox::NoIcon;
}

int ShowBox(const QString& text, const QString& caption, unsigned type)
{
    QMessageBox box(IconOf(type), caption, text, QMessageBox::NoButton, nullptr);
    QPushButton* buttons[3] = {};
    int results[3] = {};
    int count = 0;
    while (count < 3)
    {
        const char* label = MessageBoxButtonLabel(type, count, &results[count]);
        if (!label)
            break;
        buttons[count] = box.addButton(QString::fromLatin1(label), QMessageBox::ActionRole);
        ++count;
    }
    const int defaultButton = MessageBoxDefaultButton(type);
    if (defaultButton < count)
        box.setDefaultButton(buttons[defaultButton]);
    box.exec();
    const auto* clicked = box.clickedButton();
    for (int i = 0; i < count; ++i)
        if (clicked && clicked == buttons[i])
            return results[i];
    return 0;
}

bool PresentBox(const CAtlString& text, const CAtlString& caption, unsigned type, int& result)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return false;
    const QString qtext = text;
    const QString qcaption = caption;
    if (QThread::currentThread() == app->thread())
    {
        result = ShowBox(qtext, qcaption, type);
        return true;
    }
    RunOnGuiThread([&] { result = ShowBox(qtext, qcaption, type); });
    return true;
}

QStringList ReaderImageFormats()
{
    QStringList formats;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        formats << QString::fromLatin1(format);
    return formats;
}

} // namespace

bool RunOnGuiThread(const std::function<void()>& work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    if (QThread::currentThread() == app->thread())
    {
        work();
        return true;
    }
    // Hand the work to the application thread and wait for it. The wait is
    // ours (not a blocking queued call) so that thread checkers see the
    // hand-over.
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    QMetaObject::invokeMethod(
        app,
        [&]
        {
            work();
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
            answered.notify_one();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(mutex);
    answered.wait(lock, [&] { return done; });
    return true;
}

void InstallPlatformUi()
{
    SetMessageBoxPresenter(PresentBox);
    SetProxyPrompt(std::make_shared<CProxyDialogPrompt>());
    SetAuthenticationUiFactory(MakeDialogAuthenticationUi);
    CApplicationEnvironment::SetImageFormatLookup(ReaderImageFormats);
    SetUrlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); });
}

// Linking platform_ui keeps this object (see platform/ui/CMakeLists.txt), so
// its dialogs are in place before main runs.
extern "C" __attribute__((used)) const int vx_platform_ui_installed = []
{
    InstallPlatformUi();
    return 1;
}();
