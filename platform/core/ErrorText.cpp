/*
 * Supplies number-to-text helpers, fixed texts for the library's error codes, and a message box
 * whose answer comes from an installed responder, else from an installed presenter, else from the
 * type word's default button. The responder and the presenter share one mutex.
 * MessageBoxWithCaption copies both out under that mutex and calls them only after releasing it,
 * so a callback may replace either one without deadlock. A table maps the low four bits of a type
 * word to labels and results, which presenters read through MessageBoxButtonLabel and
 * MessageBoxDefaultButton.
 */
#include "platform/core/ErrorText.h"

#include <cstdlib>
#include <cwchar>
#include <mutex>
#include <unistd.h>

long _wtol(const wchar_t* text)
{
    return std::wcstol(text, nullptr, 0);
}

wchar_t* _itow(int value, wchar_t* buffer, int radix)
{
    // Twelve covers the longest outputs plus the terminator: "-2147483648" in decimal and
    // "37777777777" in octal are eleven characters each.
    const size_t size = 12;
    switch (radix)
    {
    case 10:
        std::swprintf(buffer, size, L"%d", value);
        return buffer;
    case 16:
        std::swprintf(buffer, size, L"%x", static_cast<unsigned>(value));
        return buffer;
    case 8:
        std::swprintf(buffer, size, L"%o", static_cast<unsigned>(value));
        return buffer;
    default:
        return nullptr;
    }
}

int _waccess(const CAtlString& path, int mode)
{
    const CAtlStringA bytes(path);
    return access(bytes, mode);
}

void GetErrorText(int code, wchar_t* buffer, UINT bufferLength)
{
    const wchar_t* text;
    switch (code)
    {
    case VX_ERROR_NOT_SUPPORTED:
        text = L"Operation not supported";
        break;
    case VX_ERROR_RESOURCE_NOT_FOUND:
        text = L"Resource not found";
        break;
    case VX_ERROR_OUT_OF_MEMORY:
        text = L"Out of memory";
        break;
    case VX_ERROR_USER_CANNOT:
        text = L"User cannot perform operation";
        break;
    case VX_ERROR_INVALID_ARGUMENT:
        text = L"Invalid argument";
        break;
    default:
        text = L"Unknown error";
    }
    // The text is chosen first, but nothing is written to a null or zero-length buffer.
    if (!buffer || bufferLength == 0)
        return;
    size_t n = std::wcslen(text);
    // Room is kept for the terminator: with bufferLength 5, "Out of memory" becomes "Out "
    // followed by 0.
    if (n > bufferLength - 1)
        n = bufferLength - 1;
    std::wmemcpy(buffer, text, n);
    buffer[n] = 0;
}

namespace
{

std::mutex g_responderMutex;
MessageBoxResponder g_responder;
// Set by the UI library while statics are initialised: made on first use.
MessageBoxPresenter& Presenter()
{
    static MessageBoxPresenter presenter;
    return presenter;
}

struct ButtonSet
{
    int count;
    const char* labels[3];
    int results[3];
};

// By the low four bits of the type; other values show one OK button.
const ButtonSet kButtonSets[] = {
    {1, {"OK"}, {IDOK}},
    {2, {"OK", "Cancel"}, {IDOK, IDCANCEL}},
    {3, {"Abort", "Retry", "Ignore"}, {IDABORT, IDRETRY, IDIGNORE}},
    {3, {"Yes", "No", "Cancel"}, {IDYES, IDNO, IDCANCEL}},
    {2, {"Yes", "No"}, {IDYES, IDNO}},
    {2, {"Retry", "Cancel"}, {IDRETRY, IDCANCEL}},
};

const ButtonSet& buttonSetOf(UINT type)
{
    // Indices 6 to 15 have no entry and fall back to the single OK button.
    const UINT index = type & 0xF;
    return index < sizeof kButtonSets / sizeof kButtonSets[0] ? kButtonSets[index] : kButtonSets[0];
}

int defaultButtonOf(UINT type)
{
    // MB_DEFBUTTON2 is tested first, so a type with both default bits (0x300) picks button 1.
    if (type & MB_DEFBUTTON2)
        return 1;
    if (type & MB_DEFBUTTON3)
        return 2;
    return 0;
}

} // namespace

void SetMessageBoxPresenter(MessageBoxPresenter presenter)
{
    std::lock_guard<std::mutex> lock(g_responderMutex);
    Presenter() = std::move(presenter);
}

const char* MessageBoxButtonLabel(UINT type, int button, int* result)
{
    const ButtonSet& set = buttonSetOf(type);
    if (button < 0 || button >= set.count)
        return nullptr;
    if (result)
        *result = set.results[button];
    return set.labels[button];
}

int MessageBoxDefaultButton(UINT type)
{
    const int defaultButton = defaultButtonOf(type);
    // A default past the last button falls back to the first: MB_OK | MB_DEFBUTTON3 asks for index
    // 2, but that set has one button, so the result is 0.
    return defaultButton < buttonSetOf(type).count ? defaultButton : 0;
}

void SetMessageBoxResponder(MessageBoxResponder responder)
{
    std::lock_guard<std::mutex> lock(g_responderMutex);
    g_responder = std::move(responder);
}

int MessageBox(const wchar_t* text, UINT type)
{
    return MessageBoxWithCaption(text, nullptr, type);
}

int MessageBoxWithCaption(const wchar_t* text, const wchar_t* captionText, UINT type)
{
    const CAtlString caption(captionText ? captionText : L"Pagora");
    const CAtlString body(text ? text : L"");
    MessageBoxResponder responder;
    MessageBoxPresenter presenter;
    {
        std::lock_guard<std::mutex> lock(g_responderMutex);
        responder = g_responder;
        presenter = Presenter();
    }
    // A responder answers before any presenter is consulted, so with a responder set no box
    // appears even when a presenter is installed.
    if (responder)
        return responder(body, caption, type);

    int result = 0;
    // A presenter that returns false falls through to the default button's result, the same as
    // when no presenter is set.
    if (presenter && presenter(body, caption, type, result))
        return result;
    return buttonSetOf(type).results[MessageBoxDefaultButton(type)];
}

int MessageBoxForError(int code, UINT type, int /*helpId*/)
{
    // The longest fixed text, "User cannot perform operation", is 29 characters, so none is cut
    // here.
    wchar_t buffer[255];
    GetErrorText(code, buffer, 255);
    return MessageBox(buffer, type);
}

void AtlTraceA(const char* /*format*/, ...) {}

int AtlTrace(const wchar_t* /*format*/, ...)
{
    return 0;
}

bool IsValidAddress(const void* p, UINT /*size*/, bool /*writable*/)
{
    return p != nullptr;
}

bool AtlIsValidAddress(const void* p, UINT size, bool writable)
{
    return IsValidAddress(p, size, writable);
}
