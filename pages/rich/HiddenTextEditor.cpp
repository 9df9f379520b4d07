#include "pages/rich/HiddenTextEditor.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextOption>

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
    QRectF r;
    if (line.isValid())
        r = QRectF(m_caretOrigin.x() + line.cursorToX(relative), m_caretOrigin.y() + line.y(), 1,
                   line.height());
    else
        r = QRectF(m_caretOrigin.x(), m_caretOrigin.y(), 1, 10);
    return r.toRect();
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
