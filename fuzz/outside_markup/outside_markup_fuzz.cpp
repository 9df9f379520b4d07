// Markup from outside through the safe text document's bounds: the scan and
// the plain text of refused markup take any text; markup the scan lets
// through is laid out (a slow layout shows as a time-out); refused markup is
// set as plain text with no table left, never longer than the markup.
#include "drawing/SafeTextDocument.h"
#include "testing/FuzzMaxLen.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QTextFrame>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    return VxFuzzDefaultMaxLen(argc, argv, 8192);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Layout needs the application's font database; one for the run.
    static int argc = (setenv("QT_QPA_PLATFORM", "offscreen", 0), 1);
    static char name[] = "fuzz_outside_markup";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);

    const QString markup = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    if (CSafeTextDocument::PlainTextOfMarkup(markup).size() > markup.size())
        std::abort();
    const bool bounded = CSafeTextDocument::IsBoundedMarkup(markup);
    CSafeTextDocument document;
    if (document.SetOutsideHtml(markup) != bounded)
        std::abort();
    if (!bounded && !document.rootFrame()->childFrames().isEmpty())
        std::abort();
    document.setTextWidth(300);
    document.documentLayout()->documentSize();
    return 0;
}
