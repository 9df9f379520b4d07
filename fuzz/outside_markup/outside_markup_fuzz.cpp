// Markup from outside through the safe text document: the plain text of any
// markup is never longer than it but for break opportunities in long words,
// and it and any text as plain text stay within the bounds of plain text;
// markup the bounds let through is rebuilt, parsed, laid out and painted
// within a time budget, and the document Qt built from it holds no length or
// count past the bounds (tables, cells, images, margins, paddings, indents,
// font sizes, spacing); rebuilding the rebuilt markup gives it back
// unchanged. Markup past the bounds is set as plain text with no table left.
//
// The budget is VX_MARKUP_BUDGET_MS milliseconds of the thread's processor
// time (10,000 unless set: the seed run under CTest only catches a stall). A
// campaign for "about a second" runs a libFuzzer build without sanitizers
// with 1,000; under the address sanitizer, whose allocator makes Qt's layout
// 10 to 100 times slower, the budget only stands for a stall. Processor
// time, not the clock's: a busy machine does not stretch it.
#include "drawing/SafeTextDocument.h"
#include "testing/FuzzMaxLen.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextTable>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>

namespace
{

using B = CSafeTextDocument;

[[noreturn]] void Fail(const char* what, double value)
{
    fprintf(stderr, "outside markup: %s (%g)\n", what, value);
    std::abort();
}

void AtMost(const char* what, double value, double maximum)
{
    if (!(std::abs(value) <= maximum))
        Fail(what, value);
}

// A length of Qt's own: pixels, or a percentage up to 100.
void LengthAtMost(const char* what, const QTextLength& length, double maximum)
{
    AtMost(what, length.rawValue(), length.type() == QTextLength::PercentageLength ? 100 : maximum);
}

void CheckCharFormat(const QTextCharFormat& format)
{
    // Headings and <big> scale the font by Qt's own steps, at most 4 times.
    AtMost("font pixel size", format.intProperty(QTextFormat::FontPixelSize), 4 * B::MaximumFontSize);
    AtMost("font point size", format.fontPointSize(), 4 * B::MaximumFontSize);
    if (format.fontLetterSpacingType() == QFont::AbsoluteSpacing)
        AtMost("letter spacing", format.fontLetterSpacing(), B::MaximumLetterSpacing);
    else
        AtMost("letter spacing in percent", format.fontLetterSpacing(), 400);
    AtMost("word spacing", format.fontWordSpacing(), B::MaximumLetterSpacing);
    if (format.isImageFormat())
    {
        AtMost("image width", format.toImageFormat().width(), B::MaximumBoxLength);
        AtMost("image height", format.toImageFormat().height(), B::MaximumBoxLength);
    }
}

void CheckBlockFormat(const QTextBlockFormat& format)
{
    // Qt adds up the margins of nested blocks.
    const double margins = double(B::MaximumSpacing) * (B::MaximumElementDepth + 1);
    AtMost("block margin", format.leftMargin(), margins);
    AtMost("block margin", format.rightMargin(), margins);
    AtMost("block margin", format.topMargin(), margins);
    AtMost("block margin", format.bottomMargin(), margins);
    AtMost("text indent", format.textIndent(), B::MaximumSpacing);
    // Nested lists and block quotes indent a step a level.
    AtMost("indent steps", format.indent(), B::MaximumIndentSteps + B::MaximumElementDepth);
    if (format.lineHeightType() == QTextBlockFormat::ProportionalHeight)
        AtMost("line height in percent", format.lineHeight(), 1000);
    else if (format.lineHeightType() != QTextBlockFormat::SingleHeight)
        AtMost("line height", format.lineHeight(), B::MaximumLineHeight);
}

void CheckFrame(const QTextFrame* frame, int64_t& cells)
{
    const QTextFrameFormat format = frame->frameFormat();
    AtMost("frame border", format.border(), B::MaximumSpacing);
    AtMost("frame padding", format.padding(), B::MaximumSpacing);
    AtMost("frame margin", format.margin(), B::MaximumSpacing);
    LengthAtMost("frame width", format.width(), B::MaximumBoxLength);
    LengthAtMost("frame height", format.height(), B::MaximumBoxLength);
    if (const auto* table = qobject_cast<const QTextTable*>(frame))
    {
        AtMost("table columns", table->columns(), B::MaximumColumns);
        cells += int64_t(table->rows()) * table->columns();
        AtMost("table cells", double(cells), B::MaximumCells);
        const QTextTableFormat tableFormat = table->format();
        AtMost("cell spacing", tableFormat.cellSpacing(), B::MaximumSpacing);
        AtMost("cell padding", tableFormat.cellPadding(), B::MaximumSpacing);
        for (const QTextLength& width : tableFormat.columnWidthConstraints())
            LengthAtMost("column width", width, B::MaximumBoxLength);
    }
    for (const QTextFrame* child : frame->childFrames())
        CheckFrame(child, cells);
}

// Every format of the document within the bounds.
void CheckDocument(const QTextDocument& document)
{
    int64_t cells = 0;
    CheckFrame(document.rootFrame(), cells);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    {
        CheckBlockFormat(block.blockFormat());
        CheckCharFormat(block.charFormat());
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment)
            CheckCharFormat(fragment.fragment().charFormat());
    }
}

double ThreadMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}

// Plain text shown: its paragraphs (as Qt's setPlainText makes them), their
// lengths and its own within the bounds of plain text.
void CheckPlainText(const QString& plain)
{
    QTextDocument document;
    document.setPlainText(plain);
    AtMost("paragraphs of plain text", document.blockCount(), VDOutsideMarkup::MaximumPlainLines + 1);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        AtMost("characters of a paragraph of plain text", double(block.text().size()),
               VDOutsideMarkup::MaximumPlainLineLength);
    AtMost("characters of plain text", double(plain.size()),
           VDOutsideMarkup::MaximumPlainTextLength + 1 +
               QStringView(VDOutsideMarkup::PlainTextCutLine).size());
}

} // namespace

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
    static const qint64 budget = []
    {
        const char* set = getenv("VX_MARKUP_BUDGET_MS");
        return set != nullptr && atoll(set) > 0 ? atoll(set) : 10000LL;
    }();

    const QString markup = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    const QString plain = CSafeTextDocument::PlainTextOfMarkup(markup);
    if (plain.size() > markup.size() + markup.size() / CSafeTextDocument::MaximumWordLength)
        Fail("plain text longer than the markup", double(markup.size()));
    CheckPlainText(plain);
    CheckPlainText(VDOutsideMarkup::BoundedPlainText(markup));

    const double start = ThreadMilliseconds();
    // The bounds themselves are fuzzed: what they let through is laid out
    // here, in process, as the child process that guards a window would lay
    // it out (a child per input would leave the fuzzer nothing to measure).
    CSafeTextDocument document;
    const std::optional<QString> bounded = CSafeTextDocument::BoundedMarkup(markup);
    const bool rich = bounded.has_value();
    if (rich)
        document.setHtml(*bounded);
    else
        document.setPlainText(CSafeTextDocument::PlainTextOfMarkup(markup));
    if (!rich && !document.rootFrame()->childFrames().isEmpty())
        Fail("a table in plain text", 0);
    document.setTextWidth(300);
    document.documentLayout()->documentSize();
    QImage canvas(300, 300, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    document.drawContents(&painter);
    painter.end();
    const double elapsed = ThreadMilliseconds() - start;
    if (elapsed > double(budget))
        Fail("milliseconds to lay out and paint", double(elapsed));

    if (rich)
    {
        const std::optional<QString> kept = CSafeTextDocument::BoundedMarkup(markup);
        if (!kept || CSafeTextDocument::BoundedMarkup(*kept) != kept)
            Fail("rebuilt markup rebuilds to something else", 0);
        CheckDocument(document);
    }
    return 0;
}
