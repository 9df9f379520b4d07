// The message box shown offscreen and answered by clicking its buttons.
#include "platform/core/ErrorText.h"
#include "testing/Sandbox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace
{

// Shows a real box offscreen and presses the button with the given label.
struct Shown
{
    int result = -1;
    QStringList labels;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString caption;
    QString defaultLabel;
};

// Queues a zero-delay callback before the blocking MessageBox call, so the callback runs inside
// the box's modal loop. It finds the box as the active modal widget, records its icon, caption,
// default label and every button label, then clicks the button whose text equals label. With no
// match, as for an empty label, it rejects the box instead.
Shown showAndPress(UINT type, const QString& label)
{
    Shown shown;
    QTimer::singleShot(0,
                       [&]
                       {
                           auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                           if (!box)
                               return;
                           shown.icon = box->icon();
                           shown.caption = box->windowTitle();
                           if (box->defaultButton())
                               shown.defaultLabel = box->defaultButton()->text();
                           QAbstractButton* press = nullptr;
                           for (QAbstractButton* b : box->buttons())
                           {
                               shown.labels << b->text();
                               if (b->text() == label)
                                   press = b;
                           }
                           if (press)
                               press->click();
                           else
                               box->reject();
                       });
    // Blocks until the box closes, so the callback has to be queued before this call; the
    // by-reference capture of shown stays valid until then.
    shown.result = MessageBox(L"Question", type);
    // Sorting makes the label comparison independent of the order the buttons are laid out in.
    shown.labels.sort();
    return shown;
}

TEST(ErrorText, ShownBoxMapsButtonsToResults)
{
    struct Case
    {
        UINT type;
        const char* press;
        int expected;
        QStringList labels;
        QMessageBox::Icon icon;
    } cases[] = {
        {MB_ABORTRETRYIGNORE | MB_ICONHAND,
         "Abort",
         IDABORT,
         {"Abort", "Ignore", "Retry"},
         QMessageBox::Critical},
        {MB_ABORTRETRYIGNORE | MB_ICONHAND,
         "Ignore",
         IDIGNORE,
         {"Abort", "Ignore", "Retry"},
         QMessageBox::Critical},
        {MB_YESNO | MB_ICONQUESTION, "Yes", IDYES, {"No", "Yes"}, QMessageBox::Question},
        {MB_YESNOCANCEL | MB_ICONWARNING, "Cancel", IDCANCEL, {"Cancel", "No", "Yes"}, QMessageBox::Warning},
        {MB_RETRYCANCEL | MB_ICONINFORMATION,
         "Retry",
         IDRETRY,
         {"Cancel", "Retry"},
         QMessageBox::Information},
        {MB_OKCANCEL, "OK", IDOK, {"Cancel", "OK"}, QMessageBox::NoIcon}, // no icon bit: a box without icon
        {MB_YESNO, "", 0, {"No", "Yes"}, QMessageBox::NoIcon},            // closed without a button
    };
    // Each case presses one label and checks the returned ID, the sorted labels, the icon and the
    // fixed caption; the last case rejects the box and expects 0.
    for (const auto& c : cases)
    {
        const Shown shown = showAndPress(c.type, QString::fromLatin1(c.press));
        EXPECT_EQ(shown.result, c.expected) << c.type << " " << c.press;
        EXPECT_EQ(shown.labels, c.labels) << c.type;
        EXPECT_EQ(shown.icon, c.icon) << c.type;
        EXPECT_EQ(shown.caption, QStringLiteral("Pagora"));
    }
    // In Yes/No/Cancel order, MB_DEFBUTTON2 picks the second button ("No") and MB_DEFBUTTON3 the
    // third ("Cancel").
    EXPECT_EQ(showAndPress(MB_YESNOCANCEL | MB_DEFBUTTON2, "No").defaultLabel, QStringLiteral("No"));
    EXPECT_EQ(showAndPress(MB_YESNOCANCEL | MB_DEFBUTTON3, "No").defaultLabel, QStringLiteral("Cancel"));
}

// MessageBox is called from a worker thread while the main thread pumps events in 10 ms slices for
// up to 20 seconds. A repeating 10 ms timer clicks OK on whatever box is modal at the time. result
// is atomic because the worker writes it while the main thread reads it.
TEST(ErrorText, BoxFromAnotherThreadIsShownByTheApplicationThread)
{
    QTimer pressLater;
    QObject::connect(&pressLater, &QTimer::timeout,
                     [&]
                     {
                         if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                             for (QAbstractButton* b : box->buttons())
                                 if (b->text() == QLatin1String("OK"))
                                     b->click();
                     });
    pressLater.start(10);
    std::atomic<int> result{-1};
    std::thread worker([&] { result = MessageBox(L"From a worker", MB_OK); });
    QElapsedTimer clock;
    clock.start();
    while (result == -1 && clock.elapsed() < 20000)
    {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    // On a timeout the worker is still blocked inside MessageBox, so joining it would hang the
    // test; it is detached instead.
    if (result == -1)
    {
        worker.detach();
        FAIL() << "the box was not shown";
    }
    worker.join();
    EXPECT_EQ(result, IDOK);
}

} // namespace
