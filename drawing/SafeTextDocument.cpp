#include "drawing/SafeTextDocument.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QThread>
#include <QUrl>

#include <vector>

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

// Markup split into tags the way Qt's HTML parser splits it: every "<"
// starts a tag; quotes count only where Qt reads attributes; "<!--" runs to
// "-->"; other "<!" declarations to the next ">". What is not a tag is text.
class MarkupTokens
{
public:
    enum Kind
    {
        Text,
        Open,
        Close,
        Other // comments, declarations, a tag without name
    };

    struct Token
    {
        Kind kind = Text;
        QStringView name;
        bool selfClosed = false;
        qsizetype begin = 0;
        qsizetype end = 0;
    };

    explicit MarkupTokens(QStringView text) : m_text(text) {}

    bool Next(Token& token)
    {
        if (m_pos >= m_text.size())
            return false;
        token = Token();
        token.begin = m_pos;
        if (m_text[m_pos] != u'<')
        {
            const qsizetype next = m_text.indexOf(u'<', m_pos);
            m_pos = next < 0 ? m_text.size() : next;
            token.kind = Text;
        }
        else
        {
            ++m_pos;
            ReadTag(token);
        }
        token.end = m_pos;
        return true;
    }

private:
    bool At(qsizetype at, char16_t c) const { return at < m_text.size() && m_text[at] == c; }

    void EatSpace()
    {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace() && m_text[m_pos] != QChar::ParagraphSeparator)
            ++m_pos;
    }

    void SkipPast(char16_t c)
    {
        while (m_pos < m_text.size())
            if (m_text[m_pos++] == c)
                return;
    }

    // A name or value: quoted, or up to a delimiter. Entities never reach
    // past a delimiter (Qt takes only known names and numbers).
    QStringView Word()
    {
        const qsizetype start = m_pos;
        if (At(m_pos, u'"') || At(m_pos, u'\''))
        {
            const char16_t quote = m_text[m_pos++].unicode();
            SkipPast(quote);
            return m_text.mid(start, m_pos - start);
        }
        while (m_pos < m_text.size())
        {
            const QChar c = m_text[m_pos];
            if (c == u'>' || (c == u'/' && At(m_pos + 1, u'>')) || c == u'<' || c == u'=' || c.isSpace())
                break;
            ++m_pos;
        }
        return m_text.mid(start, m_pos - start);
    }

    void ReadTag(Token& token)
    {
        EatSpace();
        if (At(m_pos, u'!'))
        {
            token.kind = Other;
            if (At(m_pos + 1, u'-') && At(m_pos + 2, u'-'))
            {
                const qsizetype end = m_text.indexOf(u"-->", m_pos + 3);
                m_pos = end < 0 ? m_text.size() : end + 3;
            }
            else
                SkipPast(u'>');
            return;
        }
        if (At(m_pos, u'/'))
        {
            ++m_pos;
            token.kind = Close;
            token.name = Word().trimmed();
            SkipPast(u'>');
            return;
        }
        token.kind = Open;
        token.name = Word();
        if (m_pos < m_text.size() && m_text[m_pos].isSpace())
        {
            while (m_pos < m_text.size())
            {
                EatSpace();
                if (At(m_pos, u'>') || At(m_pos, u'/'))
                    break;
                if (Word().isEmpty())
                    break;
                EatSpace();
                if (At(m_pos, u'='))
                {
                    ++m_pos;
                    EatSpace();
                    Word();
                }
            }
        }
        while (m_pos < m_text.size() && m_text[m_pos] != u'>')
        {
            if (m_text[m_pos] == u'/')
                token.selfClosed = true;
            ++m_pos;
        }
        if (m_pos < m_text.size())
            ++m_pos;
        if (token.name.isEmpty())
            token.kind = Other;
    }

    QStringView m_text;
    qsizetype m_pos = 0;
};

bool Is(QStringView name, const char* tag)
{
    return name.compare(QLatin1String(tag), Qt::CaseInsensitive) == 0;
}

bool IsOneOf(QStringView name, std::initializer_list<const char*> tags)
{
    for (const char* tag : tags)
        if (Is(name, tag))
            return true;
    return false;
}

// The elements open at a point of the markup, as Qt's parser nests them
// where that is known, deeper where it is not (an element Qt would close by
// itself and this does not only makes the count larger).
class OpenElements
{
public:
    int Depth() const { return int(m_open.size()); }
    int Tables() const { return m_tables; }

    void Open(QStringView name)
    {
        // Qt never nests a paragraph or list item directly in its own kind,
        // and puts cells, rows and table parts under the nearest element
        // that may hold them.
        if (!m_open.empty() && IsOneOf(name, {"p", "li"}) &&
            m_open.back().compare(name, Qt::CaseInsensitive) == 0)
            PopTo(int(m_open.size()) - 1);
        else if (IsOneOf(name, {"td", "th"}))
            PopAbove({"tr"});
        else if (Is(name, "tr"))
            PopAbove({"table", "thead", "tbody", "tfoot"});
        else if (IsOneOf(name, {"thead", "tbody", "tfoot", "caption"}))
            PopAbove({"table"});
        else if (Is(name, "dt"))
            PopAbove({"dl"});
        else if (Is(name, "dd"))
            PopAbove({"dt", "dl"});
        m_open.push_back(name);
        if (Is(name, "table"))
            ++m_tables;
    }

    // Closes the nearest open element of that name and all inside it; a
    // close without an open element of its name is ignored, as Qt does.
    void Close(QStringView name)
    {
        for (int i = int(m_open.size()) - 1; i >= 0; --i)
            if (m_open[size_t(i)].compare(name, Qt::CaseInsensitive) == 0)
                return PopTo(i);
    }

private:
    void PopTo(int size)
    {
        while (int(m_open.size()) > size)
        {
            if (Is(m_open.back(), "table"))
                --m_tables;
            m_open.pop_back();
        }
    }

    // Closes what lies inside the nearest element of one of these names;
    // without one nothing is closed.
    void PopAbove(std::initializer_list<const char*> parents)
    {
        for (int i = int(m_open.size()) - 1; i >= 0; --i)
            if (IsOneOf(m_open[size_t(i)], parents))
                return PopTo(i + 1);
    }

    std::vector<QStringView> m_open;
    int m_tables = 0;
};

// Elements Qt never gives children.
bool IsEmptyElement(QStringView name)
{
    return IsOneOf(name, {"br", "img", "hr", "meta"});
}

// What one tag adds to the estimated layout work beyond its characters.
constexpr int64_t kTagWork = 64;

bool IsBlockElement(QStringView name)
{
    return IsOneOf(name, {"p",  "div", "br",         "tr",      "li",     "h1",      "h2",   "h3",
                          "h4", "h5",  "h6",         "table",   "ul",     "ol",      "dl",   "dt",
                          "dd", "pre", "blockquote", "caption", "center", "address", "body", "hr"});
}

// An entity at text[at] ("&..."): its character and length, or 0.
int DecodeEntity(QStringView text, qsizetype at, QString& out)
{
    const qsizetype semicolon = text.indexOf(u';', at);
    if (semicolon < 0 || semicolon - at > 10)
        return 0;
    const QStringView name = text.mid(at + 1, semicolon - at - 1);
    static const struct
    {
        const char* name;
        char16_t character;
    } named[] = {{"amp", u'&'},  {"lt", u'<'},    {"gt", u'>'},
                 {"quot", u'"'}, {"apos", u'\''}, {"nbsp", u'\u00a0'}};
    for (const auto& entity : named)
        if (name == QLatin1String(entity.name))
        {
            out += QChar(entity.character);
            return int(semicolon - at + 1);
        }
    if (name.startsWith(u'#') && name.size() > 1)
    {
        bool ok = false;
        const uint code =
            (name[1] == u'x' || name[1] == u'X') ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok);
        if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF))
        {
            const char32_t character = code;
            out += QString::fromUcs4(&character, 1);
            return int(semicolon - at + 1);
        }
    }
    return 0;
}

} // namespace

bool CSafeTextDocument::IsBoundedMarkup(QStringView markup)
{
    MarkupTokens tokens(markup);
    MarkupTokens::Token token;
    OpenElements open;
    int64_t work = 0;
    while (tokens.Next(token))
    {
        const int64_t length = token.end - token.begin;
        const int64_t weight = int64_t(1) << open.Tables();
        if (token.kind == MarkupTokens::Open)
        {
            work += (length + kTagWork) * weight;
            if (!token.selfClosed && !IsEmptyElement(token.name))
                open.Open(token.name);
            if (open.Tables() > MaximumTableDepth || open.Depth() > MaximumElementDepth)
                return false;
        }
        else
        {
            work += length * weight;
            if (token.kind == MarkupTokens::Close)
                open.Close(token.name);
        }
        if (work > MaximumLayoutWork)
            return false;
    }
    return true;
}

QString CSafeTextDocument::PlainTextOfMarkup(QStringView markup)
{
    QString text;
    text.reserve(std::min<qsizetype>(markup.size(), 1 << 20));
    bool space = false; // white space pending before the next word
    QStringView hidden; // the element whose content is not text (style, script, title)
    const auto endLine = [&text, &space]
    {
        space = false;
        if (!text.isEmpty() && !text.endsWith(u'\n'))
            text += u'\n';
    };
    MarkupTokens tokens(markup);
    MarkupTokens::Token token;
    while (tokens.Next(token))
    {
        if (token.kind == MarkupTokens::Open)
        {
            if (hidden.isEmpty() && !token.selfClosed && IsOneOf(token.name, {"style", "script", "title"}))
                hidden = token.name;
            if (IsBlockElement(token.name))
                endLine();
            else if (IsOneOf(token.name, {"td", "th"}))
                space = !text.isEmpty() && !text.endsWith(u'\n');
        }
        else if (token.kind == MarkupTokens::Close)
        {
            if (!hidden.isEmpty() && token.name.compare(hidden, Qt::CaseInsensitive) == 0)
                hidden = QStringView();
            else if (IsBlockElement(token.name))
                endLine();
        }
        else if (token.kind == MarkupTokens::Text && hidden.isEmpty())
        {
            for (qsizetype i = token.begin; i < token.end; ++i)
            {
                const QChar c = markup[i];
                if (c.isSpace())
                {
                    space = true;
                    continue;
                }
                if (space && !text.isEmpty() && !text.endsWith(u'\n'))
                    text += u' ';
                space = false;
                const int used = c == u'&' ? DecodeEntity(markup.left(token.end), i, text) : 0;
                if (used > 0)
                    i += used - 1;
                else
                    text += c;
            }
        }
    }
    while (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

bool CSafeTextDocument::SetOutsideHtml(const QString& markup)
{
    if (IsBoundedMarkup(markup))
    {
        setHtml(markup);
        return true;
    }
    setPlainText(PlainTextOfMarkup(markup));
    return false;
}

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
    result = RefusedImage();
    m_answers.insert(kind, result);
    return result;
}
