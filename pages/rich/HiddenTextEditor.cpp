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
    const QPointF layoutPos = m_document.documentLayout()->blockBoundingRect(block).topLeft();
    const QTextLayout* layout = block.layout();
    const int relative = position - block.position();
    const QTextLine line = layout->lineForTextPosition(relative);
    QRectF r;
    if (line.isValid())
        r = QRectF(layoutPos.x() + line.cursorToX(relative), layoutPos.y() + line.y(), 1, line.height());
    else
        r = QRectF(layoutPos.x(), layoutPos.y(), 1, 10);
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
