#include "pages/rich/HiddenTextEditor.h"

#include "drawing/VDFont.h"
#include "pages/rich/TextLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextFragment>
#include <QTextOption>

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

// Asking the block layout for a caret shapes the line from the start of its
// script item, which in a long paragraph lies many lines back. So the
// block's text is laid out once more, line for line as the block layout
// broke it, with its formats cut at every line start: every line then
// starts an item of its own, and a caret within it costs only the line.
// The carets of a line are those of its own line shifted to where the block
// layout puts the line.
const QTextLayout* CHiddenTextEditor::OwnLines(const QTextBlock& block)
{
    if (m_ownBlock == block.blockNumber() && m_ownRevision == m_document.revision())
        return m_ownLines.get();
    m_ownBlock = block.blockNumber();
    m_ownRevision = m_document.revision();
    m_ownLines.reset();
    m_ownLineStarts.clear();
    const QTextLayout* layout = block.layout();
    if (layout->lineCount() < 2 || !IsPlainLeftToRight(block))
        return nullptr;

    // A caret asked of the block layout costs a step per character from
    // the start of its item (at most the line's start) to the caret; the
    // copy costs a layout of the block. Short blocks are asked directly.
    std::vector<int> starts;
    long long direct = 0;
    for (int i = 0; i < layout->lineCount(); ++i)
    {
        const QTextLine l = layout->lineAt(i);
        starts.push_back(l.textStart());
        direct += (long long)(l.textLength()) * (l.textStart() + l.textLength() / 2);
    }
    if (direct < kOwnLinesFixedCost + kOwnLinesCostPerChar * (long long)(block.length()))
        return nullptr;
    QList<QTextLayout::FormatRange> ranges;
    int line = 0;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it)
    {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid())
            continue;
        int start = fragment.position() - block.position();
        const int end = start + fragment.length();
        while (start < end)
        {
            while (line + 1 < layout->lineCount() && layout->lineAt(line + 1).textStart() <= start)
                ++line;
            const QTextLine l = layout->lineAt(line);
            const int pieceEnd = std::min(end, l.textStart() + l.textLength());
            if (pieceEnd <= start)
                break;
            ranges.append(QTextLayout::FormatRange{start, pieceEnd - start, fragment.charFormat()});
            start = pieceEnd;
        }
    }
    auto own = std::make_unique<QTextLayout>(block.text(), m_document.defaultFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAnywhere);
    option.setTextDirection(Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft);
    own->setTextOption(option);
    own->setFormats(ranges);
    own->setCacheEnabled(true);
    own->beginLayout();
    for (int i = 0; i < layout->lineCount(); ++i)
    {
        QTextLine l = own->createLine();
        if (!l.isValid())
            break;
        l.setNumColumns(layout->lineAt(i).textLength());
    }
    own->endLayout();
    if (own->lineCount() != layout->lineCount())
        return nullptr;
    m_ownLines = std::move(own);
    m_ownLineStarts = std::move(starts);
    return m_ownLines.get();
}

void CHiddenTextEditor::FillLineCarets(const QTextBlock& block, const QTextLine& line)
{
    m_lineCarets.block = block.blockNumber();
    m_lineCarets.line = line.lineNumber();
    m_lineCarets.revision = m_document.revision();
    m_lineCarets.from = line.textStart();
    m_lineCarets.xs.clear();
    const int length = line.textLength();
    const QTextLayout* own = OwnLines(block);
    if (own == nullptr || length < 1)
        return;
    const QTextLine ownLine = own->lineAt(line.lineNumber());
    const int start = m_ownLineStarts[size_t(line.lineNumber())];
    // The same glyphs give the same width; a line whose shaping depends on
    // the lines around it is asked position by position.
    if (ownLine.textStart() != start || ownLine.textLength() != length ||
        ownLine.naturalTextWidth() != line.naturalTextWidth())
        return;
    const bool wraps = block.layout()->textOption().wrapMode() != QTextOption::NoWrap;
    const bool left = (block.layout()->textOption().alignment() & (Qt::AlignRight | Qt::AlignHCenter)) == 0;
    const qreal base = left ? line.x() : line.cursorToX(line.textStart());
    const qreal right = line.x() + line.width();
    m_lineCarets.xs.resize(size_t(length));
    for (int k = 0; k < length; ++k)
    {
        qreal x = base + ownLine.cursorToX(start + k);
        if (wraps && x > right)
            x = right;
        if (wraps && x < 0)
            x = 0;
        m_lineCarets.xs[size_t(k)] = x;
    }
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

bool CHiddenTextEditor::OwnLineAdvance(int from, int to, qreal* advance)
{
    if (!m_measuring.metrics || from >= to)
        return false;
    const QTextBlock block = m_document.findBlock(from);
    if (!block.isValid() || block.blockNumber() != m_ownBlock || m_ownRevision != m_document.revision() ||
        !m_ownLines)
        return false;
    const int start = from - block.position();
    const QTextLine line = block.layout()->lineForTextPosition(start);
    // The line's carets came from its own copy: the copy broke it alike.
    if (!line.isValid() || line.textStart() != start ||
        line.textStart() + line.textLength() != to - block.position() || m_lineCarets.block != m_ownBlock ||
        m_lineCarets.line != line.lineNumber() || m_lineCarets.revision != m_ownRevision ||
        m_lineCarets.xs.size() != size_t(line.textLength()))
        return false;
    const QString& plain = PlainText();
    if (to > plain.size() || plain.at(from).script() != QChar::Script_Latin)
        return false;
    if (!IsPlainMeasureText(QStringView(plain).mid(from, to - from)))
        return false;
    // The copy shapes the line as an item of its own in the fragment's
    // font resolved against the copy's font.
    QTextBlock::iterator it = block.begin();
    for (; !it.atEnd(); ++it)
        if (it.fragment().isValid() && it.fragment().contains(from))
            break;
    if (it.atEnd() || it.fragment().position() + it.fragment().length() < to)
        return false;
    const QTextCharFormat format = it.fragment().charFormat();
    if (format.verticalAlignment() != QTextCharFormat::AlignNormal)
        return false;
    if (!(format.font().resolve(m_document.defaultFont()) == m_measuring.font))
        return false;
    const qreal x = m_ownLines->lineAt(line.lineNumber())
                        .cursorToX(m_ownLineStarts[size_t(line.lineNumber())] + line.textLength());
    if (!(x > 0))
        return false;
    *advance = x;
    return true;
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
