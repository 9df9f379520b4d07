// Without a GUI application object the message box is not shown: the
// default button's result comes back at once.
#include "platform/core/ErrorText.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace
{

TEST(MessageBoxWithoutGui, ReturnsTheDefaultButtonsResult)
{
    struct Case
    {
        UINT type;
        int expected;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_YESNO | MB_ICONQUESTION, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
        {MB_RETRYCANCEL | MB_DEFBUTTON3, IDRETRY}, // no third button: the first
        {MB_YESNOCANCEL, IDYES},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MessageBox(L"text", c.type), c.expected) << c.type;

    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    EXPECT_EQ(MessageBox(L"text", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
}

} // namespace
