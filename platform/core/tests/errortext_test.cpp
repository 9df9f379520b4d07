// Number text, error texts and the message box (shown offscreen and answered
// by clicking its buttons, or answered by the test responder).
#include "platform/core/ErrorText.h"
#include "testing/MessageBoxResponder.h"
#include "testing/Sandbox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <string>
#include <atomic>
#include <thread>

namespace
{

TEST(ErrorText, NumberText)
{
    EXPECT_EQ(_wtol(L"010"), 8);
    EXPECT_EQ(_wtol(L"0x1F"), 31);
    EXPECT_EQ(_wtol(L" -12abc"), -12);
    wchar_t buffer[12];
    struct Case
    {
        int value;
        int radix;
        const wchar_t* expected;
    } cases[] = {
        {255, 16, L"ff"}, {-1, 16, L"ffffffff"}, {-2147483647 - 1, 10, L"-2147483648"}, {8, 8, L"10"}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(_itow(c.value, buffer, c.radix), buffer);
        EXPECT_STREQ(buffer, c.expected);
    }
    EXPECT_EQ(_itow(5, buffer, 2), nullptr);
}

TEST(ErrorText, ErrorTexts)
{
    wchar_t buffer[64];
    GetErrorText(61475, buffer, 5);
    EXPECT_STREQ(buffer, L"Out ");
    GetErrorText(0, buffer, 64);
    EXPECT_STREQ(buffer, L"Unknown error");
    GetErrorText(61477, buffer, 64);
    EXPECT_STREQ(buffer, L"Invalid argument");
    buffer[0] = L'x';
    GetErrorText(61473, buffer, 0);
    EXPECT_EQ(buffer[0], L'x');
}

TEST(ErrorText, AccessUsesUtf8Paths)
{
    vxtest::TempDir dir;
    const std::string path = dir.write("caf\xc3\xa9.txt", "x");
    EXPECT_EQ(_waccess(CAtlString(path.c_str()), 0), 0);
    EXPECT_EQ(_waccess(CAtlString(dir.file("missing").c_str()), 0), -1);
}

TEST(ErrorText, ValidAddressAndTrace)
{
    int x = 0;
    EXPECT_FALSE(IsValidAddress(nullptr, 4, true));
    EXPECT_TRUE(IsValidAddress(&x, 0, false));
    EXPECT_TRUE(AtlIsValidAddress(&x, 4));
    EXPECT_EQ(AtlTrace(L"%d", 1), 0);
    AtlTraceA("%d", 1);
}

TEST(ErrorText, ResponderAnswersAndSeesTextCaptionAndType)
{
    vxtest::ScopedMessageBoxResponder boxes(IDNO);
    EXPECT_EQ(MessageBox(L"Continue?", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(MessageBoxForError(61474, MB_OK, 0), IDNO);
    ASSERT_EQ(boxes.count(), 2);
    const auto calls = boxes.calls();
    EXPECT_EQ(calls[0].text, L"Continue?");
    EXPECT_EQ(calls[0].caption, L"Pagora");
    EXPECT_EQ(calls[0].type, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(calls[1].text, L"Resource not found");
}

// Shows a real box offscreen and presses the button with the given label.
struct Shown
{
    int result = -1;
    QStringList labels;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString caption;
    QString defaultLabel;
};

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
    shown.result = MessageBox(L"Question", type);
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
    for (const auto& c : cases)
    {
        const Shown shown = showAndPress(c.type, QString::fromLatin1(c.press));
        EXPECT_EQ(shown.result, c.expected) << c.type << " " << c.press;
        EXPECT_EQ(shown.labels, c.labels) << c.type;
        EXPECT_EQ(shown.icon, c.icon) << c.type;
        EXPECT_EQ(shown.caption, QStringLiteral("Pagora"));
    }
    EXPECT_EQ(showAndPress(MB_YESNOCANCEL | MB_DEFBUTTON2, "No").defaultLabel, QStringLiteral("No"));
    EXPECT_EQ(showAndPress(MB_YESNOCANCEL | MB_DEFBUTTON3, "No").defaultLabel, QStringLiteral("Cancel"));
}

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
    if (result == -1)
    {
        worker.detach();
        FAIL() << "the box was not shown";
    }
    worker.join();
    EXPECT_EQ(result, IDOK);
}

} // namespace
