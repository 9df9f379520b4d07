// Number text, the library's error texts, the modal message box and the
// debug-trace entry points.
#pragma once

#include "platform/core/AtlString.h"
#include "platform/core/WinTypes.h"

#include <functional>

// Message box type word: the low four bits choose the buttons, 0x10..0x40
// the icon, 0x100 / 0x200 make the second / third button the default.
#ifndef MB_OK
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_ICONHAND 0x00000010u
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
#endif

// Message box results.
#ifndef IDOK
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#endif

// The library's own error codes.
#define VX_ERROR_NOT_SUPPORTED 61473      // "Operation not supported"
#define VX_ERROR_RESOURCE_NOT_FOUND 61474 // "Resource not found"
#define VX_ERROR_OUT_OF_MEMORY 61475      // "Out of memory"
#define VX_ERROR_USER_CANNOT 61476        // "User cannot perform operation"
#define VX_ERROR_INVALID_ARGUMENT 61477   // "Invalid argument"

// wcstol with base 0 ("0x" hexadecimal, leading 0 octal, else decimal).
long _wtol(const wchar_t* text);
// Radix 10, 16 (lower case, the value as unsigned) or 8 into buffer (at
// least 12 characters); returns buffer, or null for any other radix.
wchar_t* _itow(int value, wchar_t* buffer, int radix);
// access() on the UTF-8 form of the path; 0 or -1.
int _waccess(const CAtlString& path, int mode);
// The code's text ("Unknown error" for other codes), cut to bufferLength - 1
// characters and terminated. A buffer length of 0 writes nothing.
void GetErrorText(int code, wchar_t* buffer, UINT bufferLength);

// Shows a modal box with the fixed caption "Pagora" and returns the result
// of the button pressed (0 when closed without one). A responder set with
// SetMessageBoxResponder answers instead. The box itself is drawn by the
// presenter the UI library installs (platform/ui/PlatformUi.h); without one,
// or without a GUI application object, no box is shown and the default
// button's result is returned. Called from another thread, the box is shown
// by the application's thread.
int MessageBox(const wchar_t* text, UINT type);
// The same box with the given caption (null: "Pagora").
int MessageBoxWithCaption(const wchar_t* text, const wchar_t* caption, UINT type);
// GetErrorText into a 255-character buffer, then MessageBox; helpId is ignored.
int MessageBoxForError(int code, UINT type, int helpId);

// Answers every MessageBox of the process instead of showing it (for tests
// and unattended runs); an empty function clears it.
using MessageBoxResponder =
    std::function<int(const CAtlString& text, const CAtlString& caption, unsigned type)>;
void SetMessageBoxResponder(MessageBoxResponder responder);

// Draws a box for MessageBox: sets result and returns true, or returns false
// when it cannot show one (no GUI application object).
using MessageBoxPresenter =
    std::function<bool(const CAtlString& text, const CAtlString& caption, unsigned type, int& result)>;
void SetMessageBoxPresenter(MessageBoxPresenter presenter);
// The buttons of a type word, for presenters: the label of button 0, 1 or 2
// (null past the last) and its result; the index of the default button.
const char* MessageBoxButtonLabel(UINT type, int button, int* result);
int MessageBoxDefaultButton(UINT type);

// Debug-trace entry points; they write nothing.
void AtlTraceA(const char* format, ...);
int AtlTrace(const wchar_t* format, ...);

// True for any non-null p; size and writable are not examined.
bool IsValidAddress(const void* p, UINT size, bool writable = true);
bool AtlIsValidAddress(const void* p, UINT size, bool writable = true);
