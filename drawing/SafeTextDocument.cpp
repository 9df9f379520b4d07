#include "drawing/SafeTextDocument.h"

#include "drawing/MarkupLayoutCheck.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTextBlock>
#include <QTextLayout>
#include <QThread>
#include <QUrl>
#include <QtGui/private/qtextdocumentlayout_p.h>

// Qt's private classes change between versions: this code is written
// against Qt 6.4.2's (CMakeLists.txt's VX_QT_PRIVATE_VERSION).
static_assert(QT_VERSION == QT_VERSION_CHECK(6, 4, 2), "written against Qt 6.4.2's private text classes");

namespace
{

// The resource path (":/…") a name stands for; empty when it names none.
QString ResourcePath(const QUrl& name)
{
    const QString path = name.path();
    if (name.scheme().compare(QLatin1String("qrc"), Qt::CaseInsensitive) == 0 && name.host().isEmpty())
        return path.startsWith(QLatin1Char('/')) ? QLatin1Char(':') + path : QString();
    if (name.scheme().isEmpty() && name.host().isEmpty() && path.startsWith(QLatin1String(":/")))
        return path;
    return QString();
}

bool OnGuiThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && application->thread() == QThread::currentThread();
}

// What a refused image becomes: one transparent point. Qt reads the image's
// name as a file of its own when the document answers nothing.
QVariant RefusedImage()
{
    QImage point(1, 1, QImage::Format_ARGB32);
    point.fill(Qt::transparent);
    if (OnGuiThread())
        return QPixmap::fromImage(point);
    return point;
}

// Qt's own layout of the document, but while held it lays nothing out: what
// it was asked to lay out is done once, whole, when it is released. (A
// document's layout is told of every change of content, width or options
// through documentChanged, and lays out from there.)
class CHeldTextLayout : public QTextDocumentLayout
{
public:
    explicit CHeldTextLayout(QTextDocument* document) : QTextDocumentLayout(document) {}

    bool Held() const { return m_held; }
    void Release()
    {
        if (!m_held)
            return;
        m_held = false;
        // A long paragraph keeps the glyphs its layout shaped: painting it
        // would otherwise shape the whole of it again for every paint, the
        // first one included.
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
            if (block.length() > KeptGlyphsFrom && block.layout() != nullptr)
                block.layout()->setCacheEnabled(true);
        if (m_asked)
            QTextDocumentLayout::documentChanged(0, 0, document()->characterCount());
    }

protected:
    void documentChanged(int from, int oldLength, int length) override
    {
        if (m_held)
            m_asked = true;
        else
            QTextDocumentLayout::documentChanged(from, oldLength, length);
    }

private:
    // Paragraphs longer than this (four times the longest of plain text)
    // keep their glyphs.
    static constexpr int KeptGlyphsFrom = 4 * VDOutsideMarkup::MaximumPlainLineLength;
    bool m_held = true;
    bool m_asked = false;
};

} // namespace

CSafeTextDocument::CSafeTextDocument(QObject* parent) : QTextDocument(parent) {}

CSafeTextDocument::~CSafeTextDocument() = default;

bool CSafeTextDocument::IsOwnResource(const QUrl& name)
{
    return !ResourcePath(name).isEmpty();
}

QVariant CSafeTextDocument::loadResource(int type, const QUrl& name)
{
    const QString path = ResourcePath(name);
    // Images are pixmaps on the GUI thread, images elsewhere: the kind of
    // answer is part of its key.
    const QString kind = QString::number(type) + (OnGuiThread() ? QLatin1Char('g') : QLatin1Char('t'));
    const auto known = m_answers.constFind(kind + path);
    if (known != m_answers.constEnd())
        return *known;

    QVariant result;
    if (!path.isEmpty())
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
        {
            const QByteArray data = file.readAll();
            if (type == ImageResource)
            {
                if (OnGuiThread())
                {
                    QPixmap image;
                    if (image.loadFromData(data))
                        result = image;
                }
                else
                {
                    QImage image;
                    if (image.loadFromData(data))
                        result = image;
                }
            }
            else if (type == StyleSheetResource || type == HtmlResource || type == MarkdownResource)
                result = QString::fromUtf8(data);
            else
                result = data;
        }
    }
    if (!result.isNull())
    {
        m_answers.insert(kind + path, result);
        return result;
    }
    if (type != ImageResource)
        return QString(); // a valid empty answer: nothing else is asked
    // One refused point for every refused name (the empty path's key).
    const auto refused = m_answers.constFind(kind);
    if (refused != m_answers.constEnd())
        return *refused;
    result = RefusedImage();
    m_answers.insert(kind, result);
    return result;
}

MarkupLayoutAnswer CSafeTextDocument::ChildAnswer(const QString& kept, int width, const QFont& font,
                                                  IMarkupLayoutCheck* check)
{
    MarkupLayoutJob job;
    job.markup = kept;
    job.width = width;
    job.font = font;
    const std::vector<MarkupLayoutAnswer> answers =
        (check != nullptr ? *check : static_cast<IMarkupLayoutCheck&>(CMarkupLayoutCheck::OfThisRun()))
            .Answers({job});
    return answers.empty() ? MarkupLayoutAnswer() : answers.front();
}

void CSafeTextDocument::CheckOutsideTextAhead(const QString& text, int readingWidth, const QFont& font,
                                              IMarkupLayoutCheck* check)
{
    if (!Qt::mightBeRichText(text))
        return;
    if (const std::optional<QString> kept = BoundedMarkup(text))
        ChildAnswer(*kept, readingWidth > 0 ? readingWidth : DefaultNarrowestWidth, font, check);
}

bool CSafeTextDocument::SetOutsideHtml(const QString& markup, int readingWidth, IMarkupLayoutCheck* check)
{
    m_checkedHeight = -1;
    m_childNotice.clear();
    if (const std::optional<QString> kept = BoundedMarkup(markup))
    {
        const int width = readingWidth > 0  ? readingWidth
                          : textWidth() > 0 ? int(textWidth())
                                            : DefaultNarrowestWidth;
        const MarkupLayoutAnswer answer = ChildAnswer(*kept, width, defaultFont(), check);
        if (answer.laidOut)
        {
            setHtml(*kept);
            m_checkedHeight = answer.height;
            return true;
        }
        m_childNotice = answer.notice;
    }
    setPlainText(PlainTextOfMarkup(markup));
    return false;
}

bool CSafeTextDocument::SetOutsideText(const QString& text, int readingWidth, IMarkupLayoutCheck* check)
{
    if (Qt::mightBeRichText(text))
        return SetOutsideHtml(text, readingWidth, check);
    m_checkedHeight = -1;
    m_childNotice.clear();
    setPlainText(VDOutsideMarkup::BoundedPlainText(text));
    return false;
}

// The held layout is known by its pointer: asking the document for its
// layout would make it one and lay the whole text out at no width.
void CSafeTextDocument::HoldLayout()
{
    if (LayoutHeld())
        return;
    auto* held = new CHeldTextLayout(this);
    m_heldLayout = held;
    setDocumentLayout(held);
}

void CSafeTextDocument::ReleaseLayout()
{
    if (auto* held = static_cast<CHeldTextLayout*>(m_heldLayout.data()))
        held->Release();
}

bool CSafeTextDocument::LayoutHeld() const
{
    const auto* held = static_cast<const CHeldTextLayout*>(m_heldLayout.data());
    return held != nullptr && held->Held();
}
