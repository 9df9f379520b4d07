#include "pages/rich/HiddenTextEditor.h"

#include "drawing/VDFont.h"
#include "pages/rich/TextLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextOption>
#include <QtGui/private/qtextengine_p.h>

#include <algorithm>
#include <cmath>

// Qt's private classes change between versions: this code is written
// against Qt 6.4.2's (CMakeLists.txt's VX_QT_PRIVATE_VERSION).
static_assert(QT_VERSION == QT_VERSION_CHECK(6, 4, 2), "written against Qt 6.4.2's private text classes");

CHiddenTextEditor::CHiddenTextEditor(Reading reading) : m_reading(reading), m_cursor(&m_document)
{
    m_document.setDocumentMargin(kDocumentMargin);
    m_document.setUndoRedoEnabled(false);
}

void CHiddenTextEditor::SetGeometry(int x, int y, int width, int height)
{
    const QRect geometry(x, y, width, height);
    if (geometry != m_geometry)
        for (const auto& font : m_measuring)
        {
            // Measured in a box of the geometry.
            font->widths.clear();
            font->characterWidths.clear();
        }
    m_geometry = geometry;
}

void CHiddenTextEditor::SetLineWrap(WrapMode mode, int width)
{
    QTextOption option = m_document.defaultTextOption();
    if (mode == NoWrap)
    {
        option.setWrapMode(QTextOption::NoWrap);
        m_document.setDefaultTextOption(option);
        m_document.setTextWidth(-1);
    }
    else
    {
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_document.setDefaultTextOption(option);
        m_document.setTextWidth(width);
    }
}

namespace
{

// QTextLine::cursorToX (leading edge) of every position of one line and of
// the position past it, from one shaping of the line. Qt takes each
// position through the same steps: align (justifying the line first) and
// shape the line, find the position's item (the next grapheme boundary's;
// at a change of direction, the neighbour whose direction is the
// paragraph's), add the items left of it in visual order, then the glyphs
// of its own item up to it and its share of a ligature. Here the line is
// aligned and shaped once, the widths of the items left of each item are
// running sums over the line's visual order and the glyphs within an item
// running sums over its glyphs on the line, so every position costs a few
// lookups; the values are the same fixed-point numbers added in a
// different grouping (integer sums, so equal), clamped as Qt clamps them.
// Where Qt's steps reach outside the line (a neighbour on another line), the
// sum is taken glyph by glyph as Qt takes it.
class LineCaretReader
{
    // Fixed-point values are ints whose sums wrap as Qt's do: unsigned
    // sums modulo 2^32 are the same whatever their grouping.
    using Fixed = quint32;

public:
    LineCaretReader(QTextEngine& engine, int index) : m_engine(engine), m_index(index) {}

    void Read(std::vector<qreal>& xs)
    {
        QTextEngine& e = m_engine;
        const QScriptLine& line = e.lines.at(m_index);
        m_lastLine = m_index >= e.lines.size() - 1;
        m_x0 = line.x + e.alignLine(line) - e.leadingSpaceWidth(line);
        if (e.layoutData == nullptr)
            e.itemize();
        m_from = line.from;
        m_lineEnd = line.from + int(line.length) + int(line.trailingSpaces);
        xs.assign(size_t(std::max(m_lineEnd - m_from + 1, 1)), m_x0.toReal());
        const QCharAttributes* attributes = e.attributes();
        if (e.layoutData->items.isEmpty() || attributes == nullptr)
            return;
        m_wraps = e.option.wrapMode() != QTextOption::NoWrap;
        m_right = line.x + line.width;
        m_rtl = e.isRightToLeft();
        m_visual = e.visualCursorMovement();
        e.shapeLine(line);
        Prepare();
        for (int p = m_from; p <= m_lineEnd; ++p)
            if (p == m_lineEnd || attributes[p].graphemeBoundary)
                xs[size_t(p - m_from)] = At(p).toReal();
        // A position within a grapheme is moved to the next boundary.
        for (int p = m_lineEnd - 1; p >= m_from; --p)
            if (!attributes[p].graphemeBoundary)
                xs[size_t(p - m_from)] = xs[size_t(p + 1 - m_from)];
    }

private:
    const QScriptItem& Item(int i) const { return m_engine.layoutData->items.at(i); }
    int ItemCount() const { return int(m_engine.layoutData->items.size()); }
    bool OnLine(int i) const { return m_first >= 0 && i >= m_first && i <= m_last; }

    // What stays the same for every position: the items of the line, their
    // visual order, the width each adds left of the items after it, and
    // the running sums of the glyphs of each on the line.
    void Prepare()
    {
        QTextEngine& e = m_engine;
        m_first = e.findItem(m_from);
        m_last = e.findItem(m_lineEnd - 1);
        m_count = m_first >= 0 && m_last >= m_first ? m_last - m_first + 1 : 0;
        m_item = m_first;
        // Qt shapes a tab whenever a caret passes it: that sets its log
        // cluster to the one before it, which a caret near it may read. The
        // layout shaped each tab already, unless its glyphs were dropped.
        for (int i = 0; i < m_count; ++i)
        {
            const QScriptItem& si = Item(m_first + i);
            const unsigned short* cluster = e.logClusters(&si);
            const unsigned short before = cluster != e.layoutData->logClustersPtr ? cluster[-1] : 0;
            if (si.analysis.flags == QScriptAnalysis::Tab && cluster[0] != before)
                e.shape(m_first + i);
        }
        m_windows.assign(size_t(m_count), Window());
        m_sums.clear();
        for (int i = 0; i < m_count; ++i)
        {
            const QScriptItem& si = Item(m_first + i);
            if (si.analysis.flags >= QScriptAnalysis::TabOrObject)
                continue;
            const int length = e.length(m_first + i);
            const int start = std::max(m_from - si.position, 0);
            const int end = std::min(m_lineEnd, si.position + length) - si.position;
            const unsigned short* clusters = e.logClusters(&si);
            Window& window = m_windows[size_t(i)];
            window.first = std::clamp(int(clusters[start]), 0, int(si.num_glyphs));
            window.end = std::clamp(end == length ? si.num_glyphs : int(clusters[end]), window.first,
                                    int(si.num_glyphs));
            window.offset = m_sums.size();
            const QGlyphLayout glyphs = e.shapedGlyphs(&si);
            Fixed sum = 0;
            m_sums.push_back(0);
            for (int g = window.first; g < window.end; ++g)
                m_sums.push_back(sum += Fixed(glyphs.effectiveAdvance(g).value()));
        }
        m_order = VisualOrder(m_last);
        m_visualIndex.assign(size_t(m_count), 0);
        m_before.assign(size_t(m_count) + 1, 0);
        for (int k = 0; k < m_count; ++k)
        {
            m_visualIndex[size_t(m_order[size_t(k)])] = k;
            m_before[size_t(k) + 1] = m_before[size_t(k)] + Contribution(m_first + m_order[size_t(k)]);
        }
    }

    std::vector<int> VisualOrder(int lastItem) const
    {
        const int n = m_first >= 0 && lastItem >= m_first ? lastItem - m_first + 1 : 0;
        std::vector<quint8> levels(size_t(n) + 1);
        std::vector<int> order(size_t(n) + 1);
        for (int i = 0; i < n; ++i)
            levels[size_t(i)] = quint8(Item(m_first + i).analysis.bidiLevel);
        QTextEngine::bidiReorder(n, levels.data(), order.data());
        order.resize(size_t(n));
        return order;
    }

    // The width an item of the line adds left of the items after it.
    Fixed Contribution(int item)
    {
        const QScriptItem& si = Item(item);
        if (si.analysis.flags >= QScriptAnalysis::TabOrObject)
            return Fixed(si.width.value());
        const int length = m_engine.length(item);
        const int start = std::max(m_from, si.position);
        const int end = std::min(m_lineEnd, si.position + length);
        const unsigned short* clusters = m_engine.logClusters(&si);
        const int first = clusters[start - si.position];
        const int last = end == si.position + length ? si.num_glyphs - 1 : clusters[end - si.position - 1];
        return Sum(item, first, last);
    }

    // The effective advances of the item's glyphs first..last.
    Fixed Sum(int item, int first, int last) const
    {
        if (first > last)
            return 0;
        if (OnLine(item))
        {
            const Window& window = m_windows[size_t(item - m_first)];
            if (first >= window.first && last < window.end)
                return m_sums[window.offset + size_t(last + 1 - window.first)] -
                       m_sums[window.offset + size_t(first - window.first)];
        }
        const QGlyphLayout glyphs = m_engine.shapedGlyphs(&Item(item));
        Fixed sum = 0;
        for (int g = first; g <= last; ++g)
            sum += Fixed(glyphs.effectiveAdvance(g).value());
        return sum;
    }

    // The widths of the items left of the item in the visual order of the
    // line's items up to lastItem (all of them when the item is not one).
    Fixed Before(int item, int lastItem)
    {
        if (lastItem == m_last)
            return OnLine(item) ? m_before[size_t(m_visualIndex[size_t(item - m_first)])] : m_before.back();
        // The item after the line's last: an order of one more item.
        Fixed sum = 0;
        for (const int k : VisualOrder(lastItem))
        {
            if (m_first + k == item)
                break;
            sum += Contribution(m_first + k);
        }
        return sum;
    }

    // QTextEngine::findItem, going forward with the positions.
    int ItemAt(int position)
    {
        if (position < 0 || position >= m_engine.layoutData->string.size())
            return -1;
        if (m_item < 0 || Item(m_item).position > position)
            m_item = m_engine.findItem(position);
        else
            while (m_item + 1 < ItemCount() && Item(m_item + 1).position <= position)
                ++m_item;
        return m_item;
    }

    void ShapeIfNeeded(int item)
    {
        const QScriptItem& si = Item(item);
        // Tabs and objects of the line were shaped with it.
        if (si.num_glyphs == 0 && !(OnLine(item) && si.analysis.flags >= QScriptAnalysis::TabOrObject))
            m_engine.shape(item);
    }

    // QTextEngine::offsetInLigature, with the cluster around the position
    // found once for all positions within it.
    Fixed OffsetInLigature(int item, int pos, int max, int glyphPos)
    {
        const QScriptItem& si = Item(item);
        const unsigned short* clusters = m_engine.logClusters(&si);
        if (pos < 1 || clusters[pos - 1] != glyphPos)
            return 0;
        Ligature& l = m_ligature;
        if (!(l.item == item && l.glyph == glyphPos && l.max == max && pos - 1 >= l.start &&
              pos - 1 < l.equalEnd))
        {
            int start = pos - 1;
            while (start > 0 && clusters[start - 1] == glyphPos)
                --start;
            int end = start;
            while (end < max && clusters[end] == glyphPos)
                ++end;
            l = {item, glyphPos, max, start, std::max(end, pos), end - start};
        }
        if (l.length == 0)
            return 0;
        const QGlyphLayout glyphs = m_engine.shapedGlyphs(&si);
        return Fixed((glyphs.advances[glyphPos] * (pos - l.start) / l.length).value());
    }

    QFixed At(int p)
    {
        QTextEngine& e = m_engine;
        int itm = ItemAt(p == m_lineEnd ? p - 1 : p);
        if (itm < 0)
            return m_x0;
        ShapeIfNeeded(itm);
        const QScriptItem* si = &Item(itm);
        if (si->analysis.bidiLevel % 2 != int(m_rtl) && !m_visual)
        {
            int neighbour = itm;
            if (neighbour > 0 && si->position == p)
                --neighbour;
            else if (neighbour < ItemCount() - 1 && si->position + si->num_glyphs == p)
                ++neighbour;
            if (neighbour != itm && si->analysis.bidiLevel != Item(neighbour).analysis.bidiLevel)
            {
                itm = neighbour;
                ShapeIfNeeded(itm);
                si = &Item(itm);
            }
        }
        const int length = e.length(itm);
        const int pos = std::clamp(p - si->position, 0, length);
        const unsigned short* clusters = e.logClusters(si);
        const int glyphPos = pos == length ? si->num_glyphs : clusters[pos];
        const bool reverse = si->analysis.bidiLevel % 2;
        const int lastItem = m_last < 0 ? -1 : std::max(itm, m_last);
        Fixed x = Fixed(m_x0.value()) + Before(itm, lastItem);
        if (si->analysis.flags >= QScriptAnalysis::TabOrObject)
        {
            if (pos == (reverse ? 0 : length))
                x += Fixed(si->width.value());
        }
        else
        {
            const int end = std::min(m_lineEnd, si->position + length) - si->position;
            if (reverse)
            {
                const int glyphEnd = end == length ? si->num_glyphs : clusters[end];
                int glyphStart = glyphPos;
                if (m_visual && !m_rtl && !(m_lastLine && itm == VisualEnd(lastItem, false)))
                    ++glyphStart;
                x += Sum(itm, glyphStart, glyphEnd - 1);
                x -= OffsetInLigature(itm, pos, end, glyphPos);
            }
            else
            {
                const int glyphStart = clusters[std::max(m_from - si->position, 0)];
                int glyphEnd = glyphPos;
                if (!m_visual || !m_rtl || (m_lastLine && itm == VisualEnd(lastItem, true)))
                    --glyphEnd;
                x += Sum(itm, glyphStart, glyphEnd);
                x += OffsetInLigature(itm, pos, end, glyphPos);
            }
        }
        QFixed result = QFixed::fromFixed(int(x));
        if (m_wraps && result > m_right)
            result = m_right;
        if (m_wraps && result < 0)
            result = 0;
        return result;
    }

    // The first or last item in visual order (visual cursor movement only).
    int VisualEnd(int lastItem, bool first) const
    {
        const std::vector<int> extended = lastItem == m_last ? std::vector<int>() : VisualOrder(lastItem);
        const std::vector<int>& order = lastItem == m_last ? m_order : extended;
        if (order.empty())
            return -1;
        return m_first + (first ? order.front() : order.back());
    }

    struct Window
    {
        int first = 0;
        int end = 0;
        size_t offset = 0;
    };
    struct Ligature
    {
        int item = -1;
        int glyph = -1;
        int max = 0;
        int start = 0;
        int equalEnd = 0;
        int length = 0;
    };

    QTextEngine& m_engine;
    const int m_index;
    bool m_lastLine = false;
    bool m_wraps = false;
    bool m_rtl = false;
    bool m_visual = false;
    QFixed m_x0;
    QFixed m_right;
    int m_from = 0;
    int m_lineEnd = 0;
    int m_first = -1;
    int m_last = -1;
    int m_count = 0;
    int m_item = -1;
    std::vector<Window> m_windows;
    std::vector<Fixed> m_sums;
    std::vector<int> m_order;
    std::vector<int> m_visualIndex;
    std::vector<Fixed> m_before;
    Ligature m_ligature;
};

} // namespace

QTextLine CHiddenTextEditor::LineForTextPosition(const QTextLayout& layout, int position)
{
    QTextEngine* engine = layout.engine();
    if (engine->layoutData == nullptr)
        engine->itemize();
    const int count = int(engine->lines.size());
    if (position == engine->layoutData->string.size() && count > 0)
        return layout.lineAt(count - 1);
    // Lines follow one another: the first that ends past the position.
    int low = 0;
    int high = count;
    while (low < high)
    {
        const int middle = low + (high - low) / 2;
        const QScriptLine& line = engine->lines.at(middle);
        if (line.from + int(line.length) + int(line.trailingSpaces) > position)
            high = middle;
        else
            low = middle + 1;
    }
    return low < count ? layout.lineAt(low) : QTextLine();
}

void CHiddenTextEditor::FillLineCarets(const QTextBlock& block, const QTextLine& line)
{
    m_lineCarets.block = block.blockNumber();
    m_lineCarets.line = line.lineNumber();
    m_lineCarets.revision = m_document.revision();
    m_lineCarets.from = line.textStart();
    LineCaretReader(*block.layout()->engine(), line.lineNumber()).Read(m_lineCarets.xs);
}

QRect CHiddenTextEditor::CursorRect(int position)
{
    if (m_reading == Reading::PositionByPosition)
        return CursorRectDirect(position);
    const int revision = m_document.revision();
    const bool sameBlock = m_caretRevision == revision && m_caretTextBlock.isValid() &&
                           position >= m_caretTextBlock.position() &&
                           position < m_caretTextBlock.position() + m_caretTextBlock.length();
    const QTextBlock block = sameBlock ? m_caretTextBlock : m_document.findBlock(position);
    if (!block.isValid())
        return QRect();
    const QTextLayout* layout = block.layout();
    const int relative = position - block.position();
    if (!sameBlock)
    {
        m_caretOrigin = m_document.documentLayout()->blockBoundingRect(block).topLeft();
        m_caretTextBlock = block;
        m_caretBlock = block.blockNumber();
        m_caretRevision = revision;
        m_caretLine = -1;
    }
    QTextLine line;
    if (m_caretLine >= 0 && m_caretLine < layout->lineCount())
    {
        const QTextLine cached = layout->lineAt(m_caretLine);
        if (relative >= cached.textStart() && relative < cached.textStart() + cached.textLength())
            line = cached;
    }
    if (!line.isValid())
    {
        line = LineForTextPosition(*layout, relative);
        m_caretLine = line.isValid() ? line.lineNumber() : -1;
    }
    if (!line.isValid())
        return QRectF(m_caretOrigin.x(), m_caretOrigin.y(), 1, 10).toRect();
    if (m_lineCarets.block != m_caretBlock || m_lineCarets.line != line.lineNumber() ||
        m_lineCarets.revision != revision)
        FillLineCarets(block, line);
    const int index = relative - m_lineCarets.from;
    const qreal x = index >= 0 && size_t(index) < m_lineCarets.xs.size() ? m_lineCarets.xs[size_t(index)]
                                                                         : line.cursorToX(relative);
    return QRectF(m_caretOrigin.x() + x, m_caretOrigin.y() + line.y(), 1, line.height()).toRect();
}

std::vector<int>& CHiddenTextEditor::CaretLefts(int from, int to)
{
    m_caretLefts.clear();
    if (from >= to)
        return m_caretLefts;
    // The first caret places the block, its origin, the line and the
    // line's carets as CursorRect does; the others are read from them.
    m_caretLefts.push_back(CursorRect(from).left());
    QTextLine line;
    if (m_reading == Reading::OnePassPerLine && m_caretTextBlock.isValid() && m_caretLine >= 0 &&
        m_caretLine < m_caretTextBlock.layout()->lineCount())
        line = m_caretTextBlock.layout()->lineAt(m_caretLine);
    const int blockStart = m_caretTextBlock.position();
    const bool carets = line.isValid() && m_lineCarets.block == m_caretBlock &&
                        m_lineCarets.line == m_caretLine && m_lineCarets.revision == m_document.revision();
    for (int p = from + 1; p < to; ++p)
    {
        const int index = p - blockStart - m_lineCarets.from;
        if (!carets || p - blockStart >= line.textStart() + line.textLength() || index < 0 ||
            size_t(index) >= m_lineCarets.xs.size())
        {
            m_caretLefts.push_back(CursorRect(p).left());
            continue;
        }
        m_caretLefts.push_back(QRectF(m_caretOrigin.x() + m_lineCarets.xs[size_t(index)],
                                      m_caretOrigin.y() + line.y(), 1, line.height())
                                   .toRect()
                                   .left());
    }
    return m_caretLefts;
}

QRect CHiddenTextEditor::CursorRectDirect(int position)
{
    const QTextBlock block = m_document.findBlock(position);
    if (!block.isValid())
        return QRect();
    const QPointF origin = m_document.documentLayout()->blockBoundingRect(block).topLeft();
    const int relative = position - block.position();
    const QTextLine line = block.layout()->lineForTextPosition(relative);
    if (!line.isValid())
        return QRectF(origin.x(), origin.y(), 1, 10).toRect();
    return QRectF(origin.x() + line.cursorToX(relative), origin.y() + line.y(), 1, line.height()).toRect();
}

const QFontMetricsF& CHiddenTextEditor::MeasuringMetrics(const CAtlString& face, float pointSize, int style)
{
    const auto same = [&](const std::unique_ptr<MeasuringFont>& font)
    { return font->style == style && font->pointSize == pointSize && font->face == face; };
    if (m_measuring.empty() || !same(m_measuring.front()))
    {
        auto found = std::find_if(m_measuring.begin(), m_measuring.end(), same);
        if (found == m_measuring.end())
        {
            // A few fonts are kept: rich text changes between a handful.
            if (m_measuring.size() >= 8)
                m_measuring.pop_back();
            auto font = std::make_unique<MeasuringFont>();
            const VDFont measuring(face, pointSize, style);
            font->font = measuring.GetQFont();
            font->metrics = std::make_unique<QFontMetricsF>(font->font);
            font->face = face;
            font->pointSize = pointSize;
            font->style = style;
            m_measuring.insert(m_measuring.begin(), std::move(font));
        }
        else
        {
            std::rotate(m_measuring.begin(), found, found + 1);
        }
    }
    return *m_measuring.front()->metrics;
}

qreal CHiddenTextEditor::MeasuredWidth(const CAtlString& text)
{
    MeasuringFont& font = *m_measuring.front();
    const auto measure = [&](const QString& string)
    { return MeasureRunText(*font.metrics, QRectF(m_geometry), string); };
    // Runs of a character or a word recur (a tab, a letter between tabs):
    // their widths are kept, up to a bound.
    constexpr int kKeptLength = 64;
    constexpr size_t kKeptWidths = 1 << 16;
    if (text.GetLength() == 1)
    {
        const uint32_t code = uint32_t(text[0]);
        const auto kept = font.characterWidths.find(code);
        if (kept != font.characterWidths.end())
            return kept->second;
        const qreal width = measure(QString(text));
        if (font.characterWidths.size() < kKeptWidths)
            font.characterWidths.emplace(code, width);
        return width;
    }
    const QString string(text);
    if (string.size() > kKeptLength)
        return measure(string);
    const auto kept = font.widths.constFind(string);
    if (kept != font.widths.constEnd())
        return kept.value();
    const qreal width = measure(string);
    if (size_t(font.widths.size()) < kKeptWidths)
        font.widths.insert(string, width);
    return width;
}

void CHiddenTextEditor::MergeFormatToAll(const QTextCharFormat& format)
{
    QTextCursor all(&m_document);
    all.select(QTextCursor::Document);
    all.mergeCharFormat(format);
    m_cursor.mergeCharFormat(format);
}

void CHiddenTextEditor::EnsureLayout()
{
    // Keep the glyphs the layout shaped: carets asked of a block layout
    // would otherwise shape its text once more.
    for (QTextBlock block = m_document.begin(); block.isValid(); block = block.next())
        if (block.layout() != nullptr)
            block.layout()->setCacheEnabled(true);
    m_document.size();
}

const QString& CHiddenTextEditor::PlainText()
{
    if (m_plainRevision != m_document.revision() || m_plainRevision < 0)
    {
        m_plain = m_document.toPlainText();
        m_plainRevision = m_document.revision();
    }
    return m_plain;
}
