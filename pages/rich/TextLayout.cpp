// Reading the laid-out document back, visual line by visual line and
// character by character, and the layout operations built on it.
#include "pages/rich/TextLayout.h"

#include "drawing/OutsideMarkup.h"
#include "drawing/SafeTextDocument.h"
#include "drawing/VDFont.h"
#include "pages/rich/HiddenTextEditor.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextFragment>
#include <QTextLayout>
#include <QTextList>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace
{

double ClampPointSize(double size)
{
    return size < 0.1 ? 0.1 : size > 2000 ? 2000 : size;
}

// Truncates toward zero and bounds the result to ±1,000,000, while a non-finite value yields the
// fallback; for example 799.7 gives 799, -3.9 gives -3, 2e7 gives 1000000 and infinity gives the
// fallback.
int TruncatedInt(float value, int fallback)
{
    if (!std::isfinite(value))
        return fallback;
    const double v = std::trunc(double(value));
    return v > 1e6 ? 1000000 : v < -1e6 ? -1000000 : int(v);
}

// The code point at the position of the plain text and the units it takes.
uint32_t CodePointAt(const QString& text, int position, int* units)
{
    // Reads a high surrogate followed by a low one as one code point of two units. A lone
    // surrogate, or a high surrogate in the last unit, is taken as one unit with its own value.
    // The position must lie within the text.
    const QChar c = text.at(position);
    if (c.isHighSurrogate() && position + 1 < text.size() && text.at(position + 1).isLowSurrogate())
    {
        *units = 2;
        return QChar::surrogateToUcs4(c, text.at(position + 1));
    }
    *units = 1;
    return c.unicode();
}

// The left bearing of the code point in the fragment's font (of the first
// UTF-16 unit of the code point's text), kept.
float LeftBearing(CHiddenTextEditor::FragmentCache& cache, uint32_t code)
{
    // Codes below 256 use the fixed array, where NaN marks a slot not yet measured. Other codes
    // use the map. ReadFragment refills the array with NaN and empties the map whenever the format
    // changes, so both only ever hold bearings of the current font.
    const auto measure = [&cache, code]
    {
        return float(
            cache.metrics->leftBearing(QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1).at(0)));
    };
    if (code < 256)
    {
        float& bearing = cache.bearings[code];
        if (std::isnan(bearing))
            bearing = measure();
        return bearing;
    }
    const auto kept = cache.otherBearings.find(code);
    if (kept != cache.otherBearings.end())
        return kept->second;
    return cache.otherBearings.emplace(code, measure()).first->second;
}

// Returns a new content, owned by the caller, read from the editor's present layout at the scale.
CTextProperties* ReadBack(CHiddenTextEditor& editor, float scale)
{
    CTextProperties* content = new CTextProperties;
    content->ReadFromEditor(editor, scale);
    return content;
}

// Finds the fragment of the position and reads what every character of it
// reads the same, unless the cache holds it already.
CHiddenTextEditor::FragmentCache& ReadFragment(CHiddenTextEditor& editor, int position, float scale)
{
    // This is the fast path: the position lies in the cached fragment's range [start, end) at the
    // same scale, so no fragment is looked up.
    CHiddenTextEditor::FragmentCache& cache = editor.ReadCache();
    if (position >= cache.start && position < cache.end && cache.scale == scale && cache.metrics)
        return cache;
    const QTextBlock block = editor.Document()->findBlock(position);
    QTextCharFormat format;
    bool found = false;
    QTextFragment last;
    // Within the same block, at or after the last fragment found, the walk resumes from that
    // fragment's iterator. Reading a block left to right therefore visits each fragment about once
    // instead of restarting at the block's start for every character.
    const bool resume =
        cache.blockPosition == block.position() && cache.start >= 0 && position >= cache.start;
    for (QTextBlock::iterator it = resume ? cache.resume : block.begin(); !it.atEnd(); ++it)
    {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid())
            continue;
        last = fragment;
        if (fragment.contains(position))
        {
            format = fragment.charFormat();
            found = true;
            cache.start = fragment.position();
            cache.end = fragment.position() + fragment.length();
            cache.blockPosition = block.position();
            cache.resume = it;
            break;
        }
    }
    // A position no fragment contains, such as the block separator, takes the format of the
    // block's last fragment. Setting start and end to -1 makes the next call miss the fast path.
    if (!found)
    {
        if (last.isValid())
            format = last.charFormat();
        cache.start = cache.end = -1; // separators are read afresh
    }
    // Paragraphs in one format read it once.
    if (cache.metrics && cache.scale == scale && format == cache.format)
        return cache;
    cache.scale = scale;
    cache.format = format;
    cache.font = format.font();
    // Sizes are divided by the scale, so a document read at scale 2 gives back sizes at scale 1;
    // for example 24 pt at scale 2 gives 12 pt. A format without a point size gives 0 here, and
    // the font keeps its own size.
    const double pointSize = format.fontPointSize() / double(scale);
    if (pointSize > 0)
        cache.font.setPointSizeF(ClampPointSize(pointSize));
    cache.metrics = std::make_unique<QFontMetricsF>(cache.font);
    const QFont& font = cache.font;
    const QFontMetricsF& metrics = *cache.metrics;
    CTextCharFormat& f = cache.runFormat;
    // m_size keeps the divided size without clamping, so it is 0 when the format sets no point
    // size.
    f.m_size = float(format.fontPointSize() / double(scale));
    f.m_italic = font.style() != QFont::StyleNormal;
    f.m_underline = font.underline();
    f.m_strikeOut = font.strikeOut();
    // DemiBold and any heavier weight read as bold.
    f.m_bold = font.weight() >= QFont::DemiBold;
    const int vertical = format.intProperty(QTextFormat::TextVerticalAlignment);
    f.m_superscript = vertical == QTextCharFormat::AlignSuperScript;
    f.m_subscript = vertical == QTextCharFormat::AlignSubScript;
    f.m_charSet = 0;
    const QStringList families = format.fontFamilies().toStringList();
    f.m_faceName = families.isEmpty() ? format.stringProperty(QTextFormat::FontFamily) : families.value(0);
    const QColor c =
        format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color() : QColor(0, 0, 0);
    // The colour is packed with red in the low byte and blue in bits 16-23, the order RunColor
    // unpacks when drawing; for example pure red gives 0x0000FF.
    f.m_color = uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16;
    f.m_mask = TextFormatMask::All;
    f.m_scriptSize = 0;
    f.m_baselineOffset = 0;
    // Scripts take two thirds of the font's integer point size and shift the baseline by a share
    // of ascent plus descent. For example, an extent of 18 px gives -9 (up) for superscript and +3
    // (down) for subscript.
    const float extent = float(metrics.ascent() + metrics.descent());
    if (f.m_superscript)
    {
        f.m_scriptSize = 2.0f * float(font.pointSize()) / 3.0f;
        f.m_baselineOffset = -0.5f * extent;
    }
    else if (f.m_subscript)
    {
        f.m_scriptSize = 2.0f * float(font.pointSize()) / 3.0f;
        f.m_baselineOffset = extent / 6.0f;
    }
    // formatCount rises with every new format, so ReadLineInOnePass can detect a format change
    // without comparing whole formats.
    ++cache.formatCount;
    // This value is subtracted from a caret's bottom to find the baseline.
    cache.belowBaseline = float(metrics.descent() + metrics.leading());
    std::fill(std::begin(cache.bearings), std::end(cache.bearings), std::nanf(""));
    cache.otherBearings.clear();
    return cache;
}

// Appends the items to the array as Add would one by one, its room made
// once (an array grows by a bounded step, so a line of a million runs
// would be moved a thousand times); an item it cannot take is deleted.
template <typename T> void AddAll(CAtlArray<T*>& array, std::vector<std::unique_ptr<T>>& items)
{
    array.GrowBuffer(array.GetCount() + items.size());
    for (std::unique_ptr<T>& item : items)
        if (array.Add(item.get()))
            item.release();
    items.clear();
}

// A line read as CTextLine::ReadFromEditor reads it character by character
// (each run from one character, CTextRun::ReadFromEditor, merged with the
// run before it when CanMergeWith allows and the direction stays), with the
// carets of the line taken in one pass, the run's format compared only when
// the fragment changes, and each run's text gathered before it is stored.
void ReadLineInOnePass(CHiddenTextEditor& editor, int position, int e, bool& paragraphEnds, float scale,
                       std::vector<std::unique_ptr<CTextRun>>& runs)
{
    const QString& plain = editor.PlainText();
    // One caret rectangle gives the bottom for every run of the line; Measure later levels the
    // runs' baselines anyway.
    const int bottom = editor.CursorRect(position).bottom();
    // This holds one caret x per UTF-16 unit of the line, indexed by the unit's offset i -
    // position.
    const std::vector<int>& lefts = editor.CaretLefts(position, e);
    std::wstring text;
    std::unique_ptr<CTextRun> current;
    bool currentIsTabs = false;
    bool sameFormat = true;
    unsigned comparedFormat = 0;
    uint32_t previousCode = 0;
    int units = 1;
    for (int i = position; i < e; i += units)
    {
        CHiddenTextEditor::FragmentCache& cache = ReadFragment(editor, i, scale);
        const uint32_t code = CodePointAt(plain, i, &units);
        const float x = float(lefts[size_t(i - position)]) / scale + LeftBearing(cache, code);
        // A newline in the line's last unit ends the paragraph and is left out of the run, but
        // only when a run is already open. A line holding only the newline keeps it as its run and
        // is handled after the loop.
        if (current && i == e - 1 && code == u'\n')
        {
            paragraphEnds = true;
            continue;
        }
        const bool isTab = code == u'\t';
        bool merge = false;
        // Runs split wherever the text switches between right-to-left characters (the
        // U+0590..U+06FF range) and other characters, judged against the previous code point.
        if (current && IsRightToLeftChar(int(previousCode)) == IsRightToLeftChar(int(code)))
        {
            // Formats are compared only when the fragment's format has changed since the last
            // comparison; within one fragment, sameFormat keeps its earlier answer.
            if (comparedFormat != cache.formatCount)
            {
                sameFormat = current->m_format.Equals(cache.runFormat);
                comparedFormat = cache.formatCount;
            }
            // A run of tabs takes tabs only, a run of other text no tab.
            merge = sameFormat && currentIsTabs == isTab;
        }
        if (merge)
        {
            text.push_back(wchar_t(code));
            // A run's x is the leftmost caret among its characters, so a right-to-left run, whose
            // carets move leftward, starts at its visual left edge.
            current->m_x = std::fmin(current->m_x, x);
        }
        else
        {
            // The finished run receives its gathered text before it is stored. A new run then
            // starts at this character with its own caret, baseline and format.
            if (current)
            {
                current->m_text = CAtlString(text.data(), int(text.size()));
                runs.push_back(std::move(current));
            }
            current = std::make_unique<CTextRun>();
            current->m_docPosition = i;
            current->m_x = x;
            // For example, a caret bottom of 29 at scale 1 with belowBaseline 5 gives a baseline
            // at 25.
            current->m_y = float(bottom + 1) / scale - cache.belowBaseline;
            current->m_format = cache.runFormat;
            text.assign(1, wchar_t(code));
            currentIsTabs = isTab;
            sameFormat = true;
            comparedFormat = cache.formatCount;
        }
        previousCode = code;
    }
    // A line holding only the newline ends its paragraph with an empty run, which keeps that empty
    // line's position and format.
    if (text == L"\n")
    {
        paragraphEnds = true;
        text.clear();
    }
    current->m_text = CAtlString(text.data(), int(text.size()));
    runs.push_back(std::move(current));
}

} // namespace

// Only the Hebrew and Arabic blocks, U+0590..U+06FF, count as right-to-left.
bool IsRightToLeftChar(int code)
{
    return code >= 0x0590 && code <= 0x06FF;
}

// Returns the document position just past the visual line holding the position, or -1 past the
// text or when the block has no layout. For example, a line at offset 10 of length 5 in a block at
// 0 gives 15. An end equal to the position, as at a block separator, moves one on so the reader
// always advances.
int FindLineEnd(CHiddenTextEditor& editor, int position)
{
    if (position >= editor.PlainText().size())
        return -1;
    const QTextBlock block = editor.Document()->findBlock(position);
    if (!block.isValid() || block.layout() == nullptr)
        return -1;
    const QTextLine line =
        CHiddenTextEditor::LineForTextPosition(*block.layout(), position - block.position());
    if (!line.isValid())
        return -1;
    const int e = block.position() + line.textStart() + line.textLength();
    return e == position ? position + 1 : e;
}

void ReadParagraphFormat(CHiddenTextEditor& editor, int position, int32_t& justification, bool& bullet)
{
    const QTextBlock block = editor.Document()->findBlock(position);
    // A block with no alignment set reads as left. Any other value, such as combined flags, leaves
    // justification as the caller had it.
    int alignment = block.blockFormat().intProperty(QTextFormat::BlockAlignment);
    if (alignment == 0)
        alignment = Qt::AlignLeft;
    switch (alignment)
    {
    case Qt::AlignLeft:
        justification = TextJustification::Left;
        break;
    case Qt::AlignRight:
        justification = TextJustification::Right;
        break;
    case Qt::AlignHCenter:
        justification = TextJustification::Center;
        break;
    case Qt::AlignJustify:
        justification = TextJustification::Full;
        break;
    default:
        break;
    }
    // The list the editor's cursor would report at the position (moving the
    // cursor would lay the block out once more to place it).
    bullet = block.textList() != nullptr;
}

// Reads one character as a one-character run. Its x is the caret's left plus the glyph's left
// bearing, its y is the caret's bottom less descent and leading, and it takes the fragment's
// format. Returns the UTF-16 units taken (2 for a surrogate pair), so callers step past the whole
// character.
int CTextRun::ReadFromEditor(CHiddenTextEditor& editor, int position, float scale)
{
    CHiddenTextEditor::FragmentCache& cache = ReadFragment(editor, position, scale);
    const QString& plain = editor.PlainText();
    int units = 1;
    const uint32_t code = CodePointAt(plain, position, &units);
    m_docPosition = position;
    m_text = CAtlString(wchar_t(code));

    // The caret rectangle of the position; the editor's own cursor need not
    // move for it (moving it would lay the line out once more).
    const QRect caret = editor.CursorRect(position);
    m_x = float(caret.left()) / scale;
    m_y = float(caret.bottom() + 1) / scale;

    m_x += LeftBearing(cache, code);
    m_y -= cache.belowBaseline;
    m_format = cache.runFormat;
    return units;
}

// Returns the line's end, or -1 when the position is past the text, setting paragraphEnds when a
// closing newline ends the paragraph. In OnePassPerLine mode the whole line is read in one pass;
// otherwise it is read character by character and merged through CanMergeWith.
int CTextLine::ReadFromEditor(CHiddenTextEditor& editor, int position, bool& paragraphEnds, float scale)
{
    paragraphEnds = false;
    const int e = FindLineEnd(editor, position);
    if (e == -1)
        return -1;
    if (editor.ReadingMode() == CHiddenTextEditor::Reading::OnePassPerLine)
    {
        std::vector<std::unique_ptr<CTextRun>> runs;
        ReadLineInOnePass(editor, position, e, paragraphEnds, scale, runs);
        AddAll(m_runs, runs);
        Measure(editor);
        return e;
    }
    CTextRun* current = new CTextRun;
    int units = current->ReadFromEditor(editor, position, scale);
    uint32_t previousCode = uint32_t(current->m_text[0]);
    // next is reused for every character; a run that cannot merge is copied into a new heap run,
    // so next itself is never stored.
    CTextRun next; // read into, then merged or kept as a copy
    for (int i = position + units; i < e; i += units)
    {
        units = next.ReadFromEditor(editor, i, scale);
        const uint32_t code = uint32_t(next.m_text[0]);
        if (i == e - 1 && next.m_text == L"\n")
        {
            paragraphEnds = true;
            continue;
        }
        if (IsRightToLeftChar(int(previousCode)) == IsRightToLeftChar(int(code)) &&
            current->CanMergeWith(next))
        {
            current->m_text += next.m_text;
            current->m_x = std::fmin(current->m_x, next.m_x);
        }
        else
        {
            // A run the array refuses is deleted here rather than kept.
            if (!m_runs.Add(current))
                delete current;
            current = new CTextRun(next);
        }
        previousCode = code;
    }
    if (current->m_text == L"\n")
    {
        paragraphEnds = true;
        current->m_text.Empty();
    }
    if (!m_runs.Add(current))
        delete current;
    // Measure comes after every run is added, because it levels all runs of the line to one
    // baseline.
    Measure(editor);
    return e;
}

// Accepts printable ASCII and U+00A0..U+024F except the soft hyphen; for example "Café" passes,
// while a tab or U+20AC fails. Empty text passes.
bool IsPlainMeasureText(QStringView text)
{
    for (const QChar c : text)
    {
        const char16_t u = c.unicode();
        if (!((u >= 0x20 && u < 0x7F) || (u >= 0xA0 && u < 0x250 && u != 0xAD)))
            return false;
    }
    return true;
}

qreal MeasureRunText(const QFontMetricsF& metrics, const QRectF& layout, const QString& text)
{
    // One line of plain left-to-right text without tabs, line breaks or
    // invisible characters is as wide as its glyphs' advances: the box
    // lays it out on one line and adds its trailing spaces.
    if (IsPlainMeasureText(text))
        return metrics.horizontalAdvance(text);
    // Any other text is measured as the layout box would lay it out.
    return metrics.boundingRect(layout, Qt::TextExpandTabs | Qt::TextIncludeTrailingSpaces, text).width();
}

// Sets each run's advance width in the font it is measured with, using its script size when set.
// Every run then gets the line's largest y, so mixed sizes share one baseline. Because lowest
// starts at 0, runs lying wholly above 0 are moved down to 0. In OnePassPerLine mode the editor's
// MeasuredWidth supplies the widths.
void CTextLine::Measure(CHiddenTextEditor& editor)
{
    const QRectF layout(editor.Geometry());
    const bool keptWidths = editor.ReadingMode() == CHiddenTextEditor::Reading::OnePassPerLine;
    float lowest = 0;
    for (CTextRun* run : m_runs)
    {
        const float effective =
            run->m_format.m_scriptSize != 0 ? run->m_format.m_scriptSize : run->m_format.m_size;
        const QFontMetricsF& metrics = editor.MeasuringMetrics(
            run->m_format.m_faceName, float(ClampPointSize(effective)), run->GetFontStyle());
        run->m_advanceWidth = float(keptWidths ? editor.MeasuredWidth(run->m_text)
                                               : MeasureRunText(metrics, layout, QString(run->m_text)));
        if (run->m_y > lowest)
            lowest = run->m_y;
    }
    for (CTextRun* run : m_runs)
        run->m_y = lowest;
}

// Reads lines until one ends its paragraph or the text ends. Returns the position after the
// paragraph, or -1 when not even one line could be read, which ends the loop in
// CTextProperties::ReadFromEditor. For a bullet paragraph, the bullet goes into the first line
// when that line has runs.
int CTextParagraph::ReadFromEditor(CHiddenTextEditor& editor, int position, float scale)
{
    ReadParagraphFormat(editor, position, m_justification, m_bullet);
    bool ended = false;
    for (;;)
    {
        CTextLine* line = new CTextLine;
        bool paragraphEnds = false;
        const int r = line->ReadFromEditor(editor, position, paragraphEnds, scale);
        if (r == -1)
        {
            delete line;
            if (m_lines.IsEmpty())
                return -1;
            ended = true;
            break;
        }
        if (!m_lines.Add(line))
            delete line;
        position = r;
        if (paragraphEnds)
        {
            ended = true;
            break;
        }
    }
    if (ended && m_bullet && !m_lines.IsEmpty() && !m_lines[0]->m_runs.IsEmpty())
        m_lines[0]->InsertBullet(m_justification, false);
    return position;
}

// The layout comes first. The read cache's range and block are then cleared, so no fragment from
// an earlier read is resumed. The edit width is the widget width less both frame borders, divided
// by the scale. Always returns 0.
int CTextProperties::ReadFromEditor(CHiddenTextEditor& editor, float scale)
{
    editor.EnsureLayout();
    editor.ReadCache().start = editor.ReadCache().end = -1;
    editor.ReadCache().blockPosition = -1;
    m_editWidth = float(editor.Width() - 2 * editor.FrameWidth()) / scale;
    int position = 0;
    std::vector<std::unique_ptr<CTextParagraph>> paragraphs;
    for (;;)
    {
        auto paragraph = std::make_unique<CTextParagraph>();
        const int r = paragraph->ReadFromEditor(editor, position, scale);
        if (r == -1)
            break;
        paragraphs.push_back(std::move(paragraph));
        position = r;
    }
    AddAll(m_paragraphs, paragraphs);
    FitWidth();
    FitHeight();
    UpdateCommonFormat();
    return 0;
}

// Rounds half up, so 199.5 gives 200. A non-finite width gives a 0-pixel editor, and the result is
// not marked fixed.
CTextProperties* WrapParagraphs(const CTextProperties& content, float width)
{
    const int w = TruncatedInt(width + 0.5f, 0);
    CHiddenTextEditor editor;
    editor.SetGeometry(0, 0, w, 400);
    content.InsertIntoEditor(editor, 1);
    editor.SetLineWrap(CHiddenTextEditor::FixedPixelWidth, w);
    CTextProperties* result = new CTextProperties;
    if (std::isfinite(width))
        result->SetFixedWidth(width);
    result->ReadFromEditor(editor, 1);
    return result;
}

CTextProperties* ApplyCharFormatToAll(const CTextProperties& content, const CTextCharFormat& format)
{
    const bool fixed = content.HasFixedWidth();
    // The editor is at least 800 wide unless the content has a fixed width, and at least 5000
    // high. A non-finite stored size falls back to those values.
    int w = TruncatedInt(content.m_editWidth, 800);
    if (!fixed && w < 800)
        w = 800;
    int h = TruncatedInt(content.m_editHeight, 5000);
    if (h < 5000)
        h = 5000;
    CHiddenTextEditor editor;
    editor.SetGeometry(0, 0, w, h);
    content.InsertIntoEditor(editor, 1);
    editor.SetLineWrap(CHiddenTextEditor::FixedPixelWidth, w);

    const QTextCharFormat qt = format.ToQTextCharFormat();
    const uint32_t mask = format.m_mask;
    QTextCharFormat apply;
    if (mask & TextFormatMask::Color)
        apply.setForeground(QBrush(qt.foreground().color()));
    // Only attributes whose mask bit is set go into apply, so merging leaves every other attribute
    // of the text as it was. A size must be positive and finite, and is then clamped.
    if (mask & (TextFormatMask::Face | TextFormatMask::CharSet))
        apply.setFontFamilies(QStringList{QString(format.m_faceName)});
    if (mask & TextFormatMask::Size)
    {
        const double size = double(format.m_size);
        if (size > 0 && std::isfinite(size))
            apply.setFontPointSize(ClampPointSize(size));
    }
    if (mask & TextFormatMask::Bold)
        apply.setFontWeight(format.m_bold ? QFont::Bold : QFont::Normal);
    if (mask & TextFormatMask::Underline)
        apply.setFontUnderline(format.m_underline);
    if (mask & TextFormatMask::Italic)
        apply.setFontItalic(format.m_italic);
    editor.MergeFormatToAll(apply);

    CTextProperties* result = ReadBack(editor, 1);
    // The result's edit width is the editor width, refitted unless the content is fixed.
    result->m_editWidth = float(w);
    if (!fixed)
        result->FitWidth();
    return result;
}

CTextProperties* LayoutParagraphsInRect(const CTextProperties& content, const QRect& rect, float scale)
{
    CHiddenTextEditor editor;
    editor.SetGeometry(rect.x(), rect.y(), rect.width(), rect.height());
    content.InsertIntoEditor(editor, 1);
    editor.SetLineWrap(CHiddenTextEditor::FixedPixelWidth, rect.width());
    // A non-positive or non-finite scale reads back at 1.
    return ReadBack(editor, std::isfinite(scale) && scale > 0 ? scale : 1);
}

CTextProperties* LayoutPlainText(const CAtlString& text, const CTextCharFormat& format, int width, int height,
                                 bool wrap)
{
    if (width == 0)
        width = 800;
    CTextRun run;
    run.m_format = format;
    run.m_text = text;
    CHiddenTextEditor editor;
    run.InsertIntoEditor(editor, 0, 1);
    editor.SetGeometry(0, 0, width, height);
    if (wrap)
        editor.SetLineWrap(CHiddenTextEditor::FixedPixelWidth, width);
    else
        editor.SetLineWrap(CHiddenTextEditor::NoWrap);
    CTextProperties* result = ReadBack(editor, 1);
    result->FitWidth();
    return result;
}

CTextProperties* LayoutHtml(const CAtlString& html, int width, IMarkupLayoutCheck* check)
{
    if (width == 0)
        width = 800;
    CHiddenTextEditor editor;
    editor.SetGeometry(0, 0, width, 400);
    // Gallery HTML: laid out as rich text only within the document's bounds
    // and when the child laid it out at this width within its limits.
    CSafeTextDocument* document = editor.Document();
    // When the document refuses the markup as rich text, the plain text is replaced only when
    // PlainPageText shortened it; otherwise the document stays as it is.
    if (!document->SetOutsideHtml(QString(html), width, check))
    {
        // Shown plain: read back line by line below, so cut shorter than a
        // window's plain text.
        const QString shown = document->toPlainText();
        const QString kept = VDOutsideMarkup::PlainPageText(shown);
        if (kept.size() != shown.size())
            document->setPlainText(kept);
    }
    editor.SetLineWrap(CHiddenTextEditor::FixedPixelWidth, width);
    CTextProperties* result = ReadBack(editor, 1);
    result->FitWidth();
    return result;
}
