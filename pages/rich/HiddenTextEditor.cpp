#include "pages/rich/HiddenTextEditor.h"

#include "drawing/VDFont.h"
#include "pages/rich/TextLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextFragment>
#include <QTextOption>
#include <QtGui/private/qtextengine_p.h>

#include <algorithm>

#include <cmath>

CHiddenTextEditor::CHiddenTextEditor() : m_cursor(&m_document)
{
    m_document.setDocumentMargin(kDocumentMargin);
    m_document.setUndoRedoEnabled(false);
}

void CHiddenTextEditor::SetGeometry(int x, int y, int width, int height)
{
    m_geometry = QRect(x, y, width, height);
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

bool IsLeftToRightSafe(QChar c)
{
    switch (c.direction())
    {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirPDF:
    case QChar::DirRLI:
    case QChar::DirLRI:
    case QChar::DirFSI:
    case QChar::DirPDI:
    case QChar::DirNSM: // marks may form clusters across a line start
        return false;
    default:
        break;
    }
    const char16_t u = c.unicode();
    return u != u'\t' && u != QChar::ObjectReplacementCharacter && u != QChar::LineSeparator &&
           u != QChar::ParagraphSeparator && !c.isSurrogate();
}

} // namespace

bool CHiddenTextEditor::IsPlainLeftToRight(const QTextBlock& block)
{
    const QTextOption option = block.layout()->textOption();
    if (block.textDirection() != Qt::LeftToRight || (option.alignment() & Qt::AlignJustify) != 0 ||
        (option.flags() & (QTextOption::ShowTabsAndSpaces | QTextOption::ShowLineAndParagraphSeparators |
                           QTextOption::IncludeTrailingSpaces | QTextOption::ShowDocumentTerminator)) != 0)
        return false;
    const QString text = block.text();
    for (QChar c : text)
        if (!IsLeftToRightSafe(c))
            return false;
    return true;
}

namespace
{

// The x QTextLine::cursorToX gives every position of the line, in one pass
// over the line's glyphs instead of a pass per position: the same sums of
// the same advances in the same fixed-point steps, with the same clamps.
// Only for lines of left-to-right items of text (no tabs or objects) whose
// every position is a grapheme boundary, on a layout that kept its glyphs;
// false, with nothing to use, for any other line.
bool LineCaretXs(const QTextLayout& layout, int lineIndex, std::vector<qreal>& xs)
{
    QTextEngine* engine = layout.engine();
    if (engine == nullptr || engine->layoutData == nullptr || lineIndex < 0 ||
        lineIndex >= int(engine->lines.size()) || engine->isRightToLeft() || engine->visualCursorMovement())
        return false;
    const QScriptLine& line = engine->lines.at(lineIndex);
    const int lineEnd = line.from + int(line.length) + int(line.trailingSpaces);
    if (lineEnd <= line.from)
        return false;
    const QCharAttributes* attributes = engine->attributes();
    if (attributes == nullptr)
        return false;
    for (int p = line.from; p < lineEnd; ++p)
        if (!attributes[p].graphemeBoundary)
            return false;
    const int firstItem = engine->findItem(line.from);
    const int lastItem = engine->findItem(lineEnd - 1, firstItem);
    if (firstItem < 0 || lastItem < firstItem)
        return false;
    for (int i = firstItem; i <= lastItem; ++i)
    {
        const QScriptItem& item = engine->layoutData->items.at(i);
        if (item.analysis.bidiLevel != 0 || item.analysis.flags >= QScriptAnalysis::TabOrObject)
            return false;
        if (item.num_glyphs == 0)
            engine->shape(i);
    }
    QFixed x = line.x + engine->alignLine(line) - engine->leadingSpaceWidth(line);
    const bool wraps = engine->option.wrapMode() != QTextOption::NoWrap;
    const QFixed right = line.x + line.width;
    xs.resize(size_t(lineEnd - line.from));
    for (int i = firstItem; i <= lastItem; ++i)
    {
        const QScriptItem& item = engine->layoutData->items.at(i);
        const int length = engine->length(i);
        const unsigned short* clusters = engine->logClusters(&item);
        const QGlyphLayout glyphs = engine->shapedGlyphs(&item);
        const int start = std::max(line.from - item.position, 0);
        const int end = std::min(lineEnd, item.position + length) - item.position;
        int glyph = clusters[start];
        for (int p = start; p < end; ++p)
        {
            const int at = clusters[p];
            while (glyph < at)
                x += glyphs.effectiveAdvance(glyph++);
            QFixed caret = x + engine->offsetInLigature(&item, p, end, at);
            if (wraps && caret > right)
                caret = right;
            if (wraps && caret < 0)
                caret = 0;
            xs[size_t(item.position + p - line.from)] = caret.toReal();
        }
        // An item left of the caret counts with all its glyphs from the
        // line's start on.
        while (glyph < item.num_glyphs)
            x += glyphs.effectiveAdvance(glyph++);
    }
    return true;
}

} // namespace

void CHiddenTextEditor::FillLineCarets(const QTextBlock& block, const QTextLine& line)
{
    m_lineCarets.block = block.blockNumber();
    m_lineCarets.line = line.lineNumber();
    m_lineCarets.revision = m_document.revision();
    m_lineCarets.from = line.textStart();
    m_lineCarets.xs.clear();
    if (line.textLength() < 1)
        return;
    if (m_plainBlock != block.blockNumber() || m_plainBlockRevision != m_document.revision())
    {
        m_plainBlock = block.blockNumber();
        m_plainBlockRevision = m_document.revision();
        m_plainBlockIsPlain = IsPlainLeftToRight(block);
    }
    if (!m_plainBlockIsPlain || !LineCaretXs(*block.layout(), line.lineNumber(), m_lineCarets.xs))
        m_lineCarets.xs.clear();
}

QRect CHiddenTextEditor::CursorRect(int position)
{
    const QTextBlock block = m_document.findBlock(position);
    if (!block.isValid())
        return QRect();
    const QTextLayout* layout = block.layout();
    const int relative = position - block.position();
    const bool sameBlock = block.blockNumber() == m_caretBlock && m_caretRevision == m_document.revision();
    if (!sameBlock)
    {
        m_caretOrigin = m_document.documentLayout()->blockBoundingRect(block).topLeft();
        m_caretBlock = block.blockNumber();
        m_caretRevision = m_document.revision();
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
        line = layout->lineForTextPosition(relative);
        m_caretLine = line.isValid() ? line.lineNumber() : -1;
    }
    if (!line.isValid())
        return QRectF(m_caretOrigin.x(), m_caretOrigin.y(), 1, 10).toRect();
    if (m_lineCarets.block != block.blockNumber() || m_lineCarets.line != line.lineNumber() ||
        m_lineCarets.revision != m_document.revision())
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
    const QTextBlock block = m_document.findBlock(from);
    const QTextLayout* layout = block.isValid() ? block.layout() : nullptr;
    QTextLine line;
    if (layout != nullptr && m_caretBlock == block.blockNumber() && m_caretLine >= 0 &&
        m_caretLine < layout->lineCount())
        line = layout->lineAt(m_caretLine);
    const int blockStart = block.position();
    const bool carets = line.isValid() && m_lineCarets.block == m_caretBlock &&
                        m_lineCarets.line == m_caretLine && m_lineCarets.revision == m_document.revision();
    for (int p = from + 1; p < to; ++p)
    {
        const int relative = p - blockStart;
        if (!carets || relative < line.textStart() || relative >= line.textStart() + line.textLength())
        {
            m_caretLefts.push_back(CursorRect(p).left());
            continue;
        }
        const int index = relative - m_lineCarets.from;
        const qreal x = index >= 0 && size_t(index) < m_lineCarets.xs.size() ? m_lineCarets.xs[size_t(index)]
                                                                             : line.cursorToX(relative);
        m_caretLefts.push_back(
            QRectF(m_caretOrigin.x() + x, m_caretOrigin.y() + line.y(), 1, line.height()).toRect().left());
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
    if (!m_measuring.metrics || m_measuring.style != style || !(m_measuring.pointSize == pointSize) ||
        m_measuring.face != face)
    {
        const VDFont font(face, pointSize, style);
        m_measuring.font = font.GetQFont();
        m_measuring.metrics = std::make_unique<QFontMetricsF>(m_measuring.font);
        m_measuring.face = face;
        m_measuring.pointSize = pointSize;
        m_measuring.style = style;
    }
    return *m_measuring.metrics;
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
