#include "platform/ui/PlatformUi.h"

#include "platform/app/AppEnvironment.h"
#include "platform/core/ErrorText.h"
#include "platform/services/UrlOpener.h"
#include "platform/ui/PasswordDialog.h"
#include "platform/ui/ProxyAuth.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QImageReader>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

// Every window as it is shown, off unless QT_LOGGING_RULES has
// "vx.windows.debug=true": one line per top-level widget, "shown: <title> |
// buttons: <text> | <text> ..." (the texts of its visible buttons and check
// boxes), so that a test of a program started without a window system
// (offscreen) can tell which window came up, and in which language. A
// visible window that takes a language change gets a second line,
// "retranslated: <title> | buttons: ...", once the change has run through
// it: the last line of a window is what it shows now.
Q_LOGGING_CATEGORY(lcWindows, "vx.windows", QtInfoMsg)

namespace
{

class WindowTrace : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Show && type != QEvent::LanguageChange) || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow())
            return false;
        if (type == QEvent::Show)
            Trace("shown: ", widget);
        else if (widget->isVisible())
        {
            // The filter sees the change before the window does: the line
            // comes once the window and its children have taken it.
            const QPointer<QWidget> window(widget);
            QMetaObject::invokeMethod(
                this,
                [window]()
                {
                    if (window && window->isVisible())
                        Trace("retranslated: ", window);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    static void Trace(const char* what, const QWidget* window)
    {
        QStringList buttons;
        for (const QAbstractButton* button : window->findChildren<QAbstractButton*>())
            if (button->isVisibleTo(window) && !button->text().isEmpty())
                buttons << button->text();
        qCDebug(lcWindows).noquote().nospace()
            << what << window->windowTitle() << " | buttons: " << buttons.join(QLatin1String(" | "));
    }
};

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
    // Messages carry names, paths and texts from outside: shown as written.
    box.setTextFormat(Qt::PlainText);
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
    if (!HasWidgetApplication())
        return false;
    QCoreApplication* app = QCoreApplication::instance();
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

namespace
{

// Work handed to the GUI thread, waiting there in order.
struct GuiJob
{
    const std::function<void()>* work;
    bool done = false;
};
std::mutex g_guiMutex;
std::condition_variable g_guiDone;
std::deque<GuiJob*> g_guiJobs;

// On the GUI thread: runs every waiting job.
void RunGuiJobs()
{
    std::unique_lock<std::mutex> lock(g_guiMutex);
    while (!g_guiJobs.empty())
    {
        GuiJob* job = g_guiJobs.front();
        g_guiJobs.pop_front();
        lock.unlock();
        (*job->work)();
        lock.lock();
        job->done = true;
        g_guiDone.notify_all();
    }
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
    // The job goes through our own queue and wait (not a blocking queued
    // call, nor data carried by the posted call), so that thread checkers see
    // the hand-over: the call is posted with the lock held, and the GUI
    // thread takes the lock only once this thread waits.
    GuiJob job{&work};
    std::unique_lock<std::mutex> lock(g_guiMutex);
    g_guiJobs.push_back(&job);
    QMetaObject::invokeMethod(
        app, [] { RunGuiJobs(); }, Qt::QueuedConnection);
    g_guiDone.wait(lock, [&job] { return job.done; });
    return true;
}

bool HasWidgetApplication()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

void InstallPlatformUi()
{
    SetMessageBoxPresenter(PresentBox);
    SetProxyPrompt(std::make_shared<CProxyDialogPrompt>());
    SetAuthenticationUiFactory(MakeDialogAuthenticationUi);
    CApplicationEnvironment::SetImageFormatLookup(ReaderImageFormats);
    SetUrlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); });
    // Owned by the application; a later application gets its own.
    static QPointer<WindowTrace> trace;
    if (!trace && lcWindows().isDebugEnabled() && QCoreApplication::instance())
    {
        trace = new WindowTrace(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(trace);
    }
}
