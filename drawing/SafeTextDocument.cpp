#include "drawing/SafeTextDocument.h"

#include "drawing/MarkupLayoutCheck.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QThread>
#include <QUrl>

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

bool CSafeTextDocument::ChildLaidOut(const QString& kept, int width, const QFont& font)
{
    MarkupLayoutJob job;
    job.markup = kept;
    job.width = width;
    job.font = font;
    return LaidOutWithinLimits({job}).front();
}

void CSafeTextDocument::CheckOutsideTextAhead(const QString& text, int readingWidth, const QFont& font)
{
    if (!Qt::mightBeRichText(text))
        return;
    if (const std::optional<QString> kept = BoundedMarkup(text))
        ChildLaidOut(*kept, readingWidth > 0 ? readingWidth : DefaultNarrowestWidth, font);
}

bool CSafeTextDocument::SetOutsideHtml(const QString& markup, int readingWidth)
{
    if (const std::optional<QString> kept = BoundedMarkup(markup))
    {
        const int width = readingWidth > 0  ? readingWidth
                          : textWidth() > 0 ? int(textWidth())
                                            : DefaultNarrowestWidth;
        if (ChildLaidOut(*kept, width, defaultFont()))
        {
            setHtml(*kept);
            return true;
        }
    }
    setPlainText(PlainTextOfMarkup(markup));
    return false;
}

bool CSafeTextDocument::SetOutsideText(const QString& text, int readingWidth)
{
    if (Qt::mightBeRichText(text))
        return SetOutsideHtml(text, readingWidth);
    setPlainText(VDOutsideMarkup::BoundedPlainText(text));
    return false;
}
