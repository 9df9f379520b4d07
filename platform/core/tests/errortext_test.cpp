// Number text, error texts and the message box answered by the test
// responder (the box itself is tested with the UI library).
#include "platform/core/ErrorText.h"
#include "testing/MessageBoxResponder.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

TEST(ErrorText, NumberText)
{
    // The prefix selects the base: a leading 0 means octal and 0x means hex. Leading spaces are
    // skipped and trailing text is ignored.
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
    // Radix 2 returns nullptr.
    EXPECT_EQ(_itow(5, buffer, 2), nullptr);
}

TEST(ErrorText, ErrorTexts)
{
    wchar_t buffer[64];
    // A size of 5 holds four characters plus the terminator.
    GetErrorText(61475, buffer, 5);
    EXPECT_STREQ(buffer, L"Out ");
    // Code 0 has no entry and gives the generic text.
    GetErrorText(0, buffer, 64);
    EXPECT_STREQ(buffer, L"Unknown error");
    GetErrorText(61477, buffer, 64);
    EXPECT_STREQ(buffer, L"Invalid argument");
    buffer[0] = L'x';
    // A size of 0 writes nothing, not even a terminator.
    GetErrorText(61473, buffer, 0);
    EXPECT_EQ(buffer[0], L'x');
}

TEST(ErrorText, AccessUsesUtf8Paths)
{
    vxtest::TempDir dir;
    // A wide path with non-ASCII characters must reach the file system as UTF-8; a missing file
    // gives -1.
    const std::string path = dir.write("caf\xc3\xa9.txt", "x");
    EXPECT_EQ(_waccess(CAtlString(path.c_str()), 0), 0);
    EXPECT_EQ(_waccess(CAtlString(dir.file("missing").c_str()), 0), -1);
}

TEST(ErrorText, ValidAddressAndTrace)
{
    int x = 0;
    // Null is rejected, while a zero-length range counts as valid.
    EXPECT_FALSE(IsValidAddress(nullptr, 4, true));
    EXPECT_TRUE(IsValidAddress(&x, 0, false));
    EXPECT_TRUE(AtlIsValidAddress(&x, 4));
    EXPECT_EQ(AtlTrace(L"%d", 1), 0);
    AtlTraceA("%d", 1);
}

TEST(ErrorText, ResponderAnswersAndSeesTextCaptionAndType)
{
    // The responder answers every box with IDNO and records its text, caption and type.
    vxtest::ScopedMessageBoxResponder boxes(IDNO);
    EXPECT_EQ(MessageBox(L"Continue?", MB_YESNO | MB_ICONQUESTION), IDNO);
    // MessageBoxForError shows the text for the code and returns the responder's answer.
    EXPECT_EQ(MessageBoxForError(61474, MB_OK, 0), IDNO);
    ASSERT_EQ(boxes.count(), 2);
    const auto calls = boxes.calls();
    EXPECT_EQ(calls[0].text, L"Continue?");
    // The caption is the default one, applied when the call names none.
    EXPECT_EQ(calls[0].caption, L"Pagora");
    EXPECT_EQ(calls[0].type, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(calls[1].text, L"Resource not found");
}

} // namespace
