// Markup from outside before Qt sees it: split into tags the way Qt's parser
// splits them, rebuilt from a short list of what is kept with every length
// and count clamped, and measured against the document's bounds; or, past
// them, its text without the tags.
#include "drawing/SafeTextDocument.h"

#include <QSet>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace
{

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

    // An attribute of the last open tag: its name and its value as written
    // (quoted or not, entities not decoded).
    struct Attribute
    {
        QStringView name;
        QStringView value;
    };

    explicit MarkupTokens(QStringView text) : m_text(text) {}

    // The attributes of the tag Next read last (none for other tokens).
    const std::vector<Attribute>& Attributes() const { return m_attributes; }

    bool Next(Token& token)
    {
        if (m_pos >= m_text.size())
            return false;
        token = Token();
        m_attributes.clear();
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
                const QStringView name = Word();
                if (name.isEmpty())
                    break;
                EatSpace();
                QStringView value;
                if (At(m_pos, u'='))
                {
                    ++m_pos;
                    EatSpace();
                    value = Word();
                }
                if (m_attributes.size() < kMaximumAttributes)
                    m_attributes.push_back({name, value});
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

    // More attributes of one tag are read past and not kept.
    static constexpr size_t kMaximumAttributes = 32;

    QStringView m_text;
    qsizetype m_pos = 0;
    std::vector<Attribute> m_attributes;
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

    // Whether an element of that name is open.
    bool IsOpen(QStringView name) const
    {
        for (const QStringView open : m_open)
            if (open.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }

    // Whether an element of that name is open inside the innermost open table
    // (or anywhere, without one): rebuilt markup closes nothing across a
    // table's edge but the table itself.
    bool IsOpenWithinTable(QStringView name) const
    {
        for (auto open = m_open.rbegin(); open != m_open.rend(); ++open)
        {
            if (open->compare(name, Qt::CaseInsensitive) == 0)
                return true;
            if (Is(*open, "table"))
                return false;
        }
        return false;
    }

    // The name of the nearest open element among these; empty without one.
    QStringView Nearest(std::initializer_list<const char*> names) const
    {
        for (auto open = m_open.rbegin(); open != m_open.rend(); ++open)
            if (IsOneOf(*open, names))
                return *open;
        return QStringView();
    }

    // Whether the nearest open table element (table, its parts, rows) is a row.
    bool InRow() const
    {
        for (auto open = m_open.rbegin(); open != m_open.rend(); ++open)
            if (IsOneOf(*open, {"tr", "table", "thead", "tbody", "tfoot", "caption"}))
                return Is(*open, "tr");
        return false;
    }
    int Tables() const { return m_tables; }
    int Lists() const { return m_lists; }

    // Closes what opening an element of that name closes first: Qt never
    // nests a paragraph or list item directly in its own kind, and puts
    // cells, rows and table parts under the nearest element that may hold
    // them.
    void PopFor(QStringView name)
    {
        if (!m_open.empty() && IsOneOf(name, {"p", "li"}) &&
            m_open.back().compare(name, Qt::CaseInsensitive) == 0)
            PopTo(int(m_open.size()) - 1);
        else if (IsOneOf(name, {"td", "th"}))
            PopAbove({"tr"});
        else if (Is(name, "tr"))
            PopAbove({"table", "thead", "tbody", "tfoot"});
        else if (IsOneOf(name, {"thead", "tbody", "tfoot", "caption"}))
            PopAbove({"table"});
        else if (Is(name, "table"))
        {
            // A table closes the paragraph and the text elements it would
            // stand in (Qt lays a table in a paragraph out as rows of the
            // table around it).
            const QStringView holder =
                Nearest({"td", "th", "caption", "li", "dd", "dt", "div", "blockquote", "center"});
            if (holder.isEmpty())
                PopTo(0);
            else
                PopAbove({"td", "th", "caption", "li", "dd", "dt", "div", "blockquote", "center"});
        }
        else if (Is(name, "dt"))
            PopAbove({"dl"});
        else if (Is(name, "dd"))
            PopAbove({"dt", "dl"});
    }

    void Push(QStringView name)
    {
        m_open.push_back(name);
        if (Is(name, "table"))
            ++m_tables;
        else if (IsOneOf(name, {"ul", "ol"}))
            ++m_lists;
    }

    // Closes every open element.
    void CloseAll() { PopTo(0); }

    // The elements closed since the last call, innermost first.
    std::vector<QStringView> TakeClosed() { return std::exchange(m_closed, {}); }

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
            else if (IsOneOf(m_open.back(), {"ul", "ol"}))
                --m_lists;
            m_closed.push_back(m_open.back());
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
    int m_lists = 0;
    std::vector<QStringView> m_closed;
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

// ---- What is kept of markup from outside ----------------------------------
//
// The elements, attributes and style properties below are all that a licence,
// an about text or a lesson page's text needs; everything else is dropped
// (its text stays). Every number that Qt turns into layout work or memory is
// clamped on the way through.

// Elements kept as they are (the name is written in lower case).
const char* const kKeptElements[] = {
    "a",  "address", "b",     "big",  "blockquote", "body", "br",   "caption", "center", "cite", "code",
    "dd", "dfn",     "div",   "dl",   "dt",         "em",   "font", "h1",      "h2",     "h3",   "h4",
    "h5", "h6",      "hr",    "i",    "img",        "kbd",  "li",   "nobr",    "ol",     "p",    "pre",
    "s",  "samp",    "small", "span", "strong",     "sub",  "sup",  "table",   "tbody",  "td",   "tfoot",
    "th", "thead",   "tr",    "tt",   "u",          "ul",   "var"};

const char* KeptElement(QStringView name)
{
    for (const char* kept : kKeptElements)
        if (Is(name, kept))
            return kept;
    return nullptr;
}

// How a kept attribute's value is read.
enum class ValueKind
{
    Keyword,   // a word: align, valign, dir, type
    Colour,    // "#" and hex digits, or a colour's name
    FontNames, // font names separated by commas
    Text,      // any text (links, anchors, image names), escaped again
    Names,     // class and id: names separated by spaces
    BoxLength, // pixels up to MaximumBoxLength, or a percentage up to 100
    Spacing,   // pixels up to MaximumSpacing
    Span,      // a count of columns or rows, 1 to MaximumColumns
    FontSize,  // a font size step, -7 to 7, relative when signed
    Number,    // a list's start or an item's number
    Style      // style declarations, each kept by KeptDeclarations
};

const struct
{
    const char* name;
    ValueKind kind;
} kKeptAttributes[] = {{"align", ValueKind::Keyword},       {"valign", ValueKind::Keyword},
                       {"dir", ValueKind::Keyword},         {"type", ValueKind::Keyword},
                       {"bgcolor", ValueKind::Colour},      {"color", ValueKind::Colour},
                       {"face", ValueKind::FontNames},      {"href", ValueKind::Text},
                       {"name", ValueKind::Text},           {"src", ValueKind::Text},
                       {"class", ValueKind::Names},         {"id", ValueKind::Names},
                       {"width", ValueKind::BoxLength},     {"height", ValueKind::BoxLength},
                       {"border", ValueKind::Spacing},      {"cellspacing", ValueKind::Spacing},
                       {"cellpadding", ValueKind::Spacing}, {"colspan", ValueKind::Span},
                       {"rowspan", ValueKind::Span},        {"size", ValueKind::FontSize},
                       {"start", ValueKind::Number},        {"value", ValueKind::Number},
                       {"style", ValueKind::Style}};

// A list's numbers are kept within this.
constexpr double kMaximumListNumber = 1e6;
// Links, anchors and image names longer than this are dropped.
constexpr qsizetype kMaximumTextValue = 2048;

bool IsNameCharacter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
           c == u'_';
}

bool IsWord(QStringView text, qsizetype maximum)
{
    return !text.isEmpty() && text.size() <= maximum &&
           std::all_of(text.begin(), text.end(), IsNameCharacter);
}

bool IsColour(QStringView text)
{
    if (text.startsWith(u'#'))
        return text.size() >= 4 && text.size() <= 9 &&
               std::all_of(text.begin() + 1, text.end(), [](QChar c) { return isxdigit(c.unicode()) != 0; });
    return IsWord(text, 32);
}

// A plain decimal number ("12", "-3.5", ".5"); nothing after it but what
// rest receives.
std::optional<double> ReadNumber(QStringView text, QStringView* rest = nullptr)
{
    qsizetype at = 0;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-'))
        ++at;
    const qsizetype digits = at;
    while (at < text.size() && text[at].isDigit() && text[at].unicode() < 128)
        ++at;
    bool any = at > digits;
    if (at < text.size() && text[at] == u'.')
    {
        const qsizetype fraction = ++at;
        while (at < text.size() && text[at].isDigit() && text[at].unicode() < 128)
            ++at;
        any = any || at > fraction;
    }
    if (!any)
        return std::nullopt;
    if (rest != nullptr)
        *rest = text.mid(at);
    else if (at != text.size())
        return std::nullopt;
    bool ok = false;
    const double value = text.left(at).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A number as markup writes it: at most two decimals, no exponent.
QString NumberText(double value)
{
    QString text = QString::number(std::round(value * 100) / 100, 'f', 2);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

QString Clamped(double value, double low, double high)
{
    return NumberText(std::clamp(value, low, high));
}

// ---- Style declarations ----------------------------------------------------

// How a kept style property's value is read: which lengths it takes and how
// far.
enum class PropertyKind
{
    Colour,        // colours and words, no numbers
    Keyword,       // words and quoted strings, no numbers
    FontFamily,    // font names and quoted strings
    FontWeight,    // a word or a number up to 1000
    FontSize,      // pixels or points up to MaximumFontSize pixels, or a word
    Margin,        // a length up to MaximumSpacing either way
    Padding,       // a length from 0 to MaximumSpacing, with colours and words (borders)
    Box,           // a length up to MaximumBoxLength, or up to 100 %
    LineHeight,    // a length up to MaximumLineHeight, up to 1000 %, or a factor up to 10
    LetterSpacing, // pixels or points up to MaximumLetterSpacing either way, or up to 400 %
    IndentSteps    // a count from 0 to MaximumIndentSteps
};

const struct
{
    const char* name;
    PropertyKind kind;
} kKeptProperties[] = {
    {"color", PropertyKind::Colour},
    {"background-color", PropertyKind::Colour},
    {"background", PropertyKind::Colour},
    {"border-color", PropertyKind::Colour},
    {"font-style", PropertyKind::Keyword},
    {"font-variant", PropertyKind::Keyword},
    {"text-decoration", PropertyKind::Keyword},
    {"text-align", PropertyKind::Keyword},
    {"vertical-align", PropertyKind::Keyword},
    {"white-space", PropertyKind::Keyword},
    {"text-transform", PropertyKind::Keyword},
    {"list-style", PropertyKind::Keyword},
    {"list-style-type", PropertyKind::Keyword},
    {"border-style", PropertyKind::Keyword},
    {"border-collapse", PropertyKind::Keyword},
    {"-qt-paragraph-type", PropertyKind::Keyword},
    {"-qt-list-number-prefix", PropertyKind::Keyword},
    {"-qt-list-number-suffix", PropertyKind::Keyword},
    {"font-family", PropertyKind::FontFamily},
    {"font-weight", PropertyKind::FontWeight},
    {"font-size", PropertyKind::FontSize},
    {"margin", PropertyKind::Margin},
    {"margin-top", PropertyKind::Margin},
    {"margin-bottom", PropertyKind::Margin},
    {"margin-left", PropertyKind::Margin},
    {"margin-right", PropertyKind::Margin},
    {"text-indent", PropertyKind::Margin},
    {"padding", PropertyKind::Padding},
    {"padding-top", PropertyKind::Padding},
    {"padding-bottom", PropertyKind::Padding},
    {"padding-left", PropertyKind::Padding},
    {"padding-right", PropertyKind::Padding},
    {"border", PropertyKind::Padding},
    {"border-width", PropertyKind::Padding},
    {"width", PropertyKind::Box},
    {"height", PropertyKind::Box},
    {"line-height", PropertyKind::LineHeight},
    {"letter-spacing", PropertyKind::LetterSpacing},
    {"word-spacing", PropertyKind::LetterSpacing},
    {"-qt-block-indent", PropertyKind::IndentSteps},
    {"-qt-list-indent", PropertyKind::IndentSteps},
};

// A number with its unit in a property of that kind, clamped; empty when the
// kind does not take it.
QString KeptLength(PropertyKind kind, double value, QStringView unit)
{
    // Pixels per unit; em and ex as at an ordinary font size (any font size
    // is bounded too, so a length in em stays bounded).
    double pixels = 0;
    if (unit.isEmpty() || unit.compare(QLatin1String("px"), Qt::CaseInsensitive) == 0)
        pixels = 1;
    else if (unit.compare(QLatin1String("pt"), Qt::CaseInsensitive) == 0)
        pixels = 4.0 / 3.0;
    else if (unit.compare(QLatin1String("em"), Qt::CaseInsensitive) == 0)
        pixels = 16;
    else if (unit.compare(QLatin1String("ex"), Qt::CaseInsensitive) == 0)
        pixels = 8;
    const bool percent = unit == u"%";
    const QString suffix = unit.toString().toLower();
    const auto length = [&](double low, double high) -> QString
    {
        if (pixels == 0)
            return QString();
        return Clamped(value, low / pixels, high / pixels) + suffix;
    };
    using B = CSafeTextDocument;
    switch (kind)
    {
    case PropertyKind::Colour:
    case PropertyKind::Keyword:
    case PropertyKind::FontFamily:
        return QString();
    case PropertyKind::FontWeight:
        return unit.isEmpty() ? Clamped(value, 1, 1000) : QString();
    case PropertyKind::FontSize:
        // Only absolute sizes: em and percentages multiply through nested
        // elements.
        if (pixels != 1 && pixels != 4.0 / 3.0)
            return QString();
        return unit.isEmpty() ? QString() : length(0, B::MaximumFontSize);
    case PropertyKind::Margin:
        return length(-B::MaximumSpacing, B::MaximumSpacing);
    case PropertyKind::Padding:
        return length(0, B::MaximumSpacing);
    case PropertyKind::Box:
        return percent ? Clamped(value, 0, 100) + suffix : length(0, B::MaximumBoxLength);
    case PropertyKind::LineHeight:
        // Without a unit, a factor of the font's height.
        if (unit.isEmpty())
            return Clamped(value, 0, 10);
        return percent ? Clamped(value, 0, 1000) + suffix : length(0, B::MaximumLineHeight);
    case PropertyKind::LetterSpacing:
        // Qt takes em and ex here as percentages of its own.
        if (pixels == 16 || pixels == 8)
            return QString();
        return percent ? Clamped(value, 0, 400) + suffix
                       : length(-B::MaximumLetterSpacing, B::MaximumLetterSpacing);
    case PropertyKind::IndentSteps:
        return unit.isEmpty() ? Clamped(std::round(value), 0, B::MaximumIndentSteps) : QString();
    }
    return QString();
}

// A declaration's value as kept for a property of that kind: words, colours,
// quoted names, rgb() colours and clamped numbers; empty when anything else
// is in it. "!important" and what follows are dropped.
QString KeptValue(PropertyKind kind, QStringView value)
{
    QString kept;
    qsizetype at = 0;
    const auto separate = [&kept]
    {
        if (!kept.isEmpty() && !kept.endsWith(u' ') && !kept.endsWith(u','))
            kept += u' ';
    };
    while (at < value.size())
    {
        const QChar c = value[at];
        if (c.isSpace())
        {
            ++at;
            separate();
            continue;
        }
        if (c == u',')
        {
            while (kept.endsWith(u' '))
                kept.chop(1);
            kept += c;
            ++at;
            continue;
        }
        if (c == u'!')
            break;
        // Every word, number, name and colour stands apart from the one
        // before it.
        if (!kept.isEmpty() && !kept.endsWith(u' ') && !kept.endsWith(u','))
            return QString();
        if (c == u'"' || c == u'\'')
        {
            const qsizetype end = value.indexOf(c, at + 1);
            if (end < 0 || end - at > 64 ||
                (kind != PropertyKind::FontFamily && kind != PropertyKind::Keyword))
                return QString();
            const QStringView inside = value.mid(at + 1, end - at - 1);
            for (const QChar i : inside)
                if (i == u'\\' || i == u'"' || i == u'\'' || i == u'<' || i == u'&' ||
                    i.category() == QChar::Other_Control)
                    return QString();
            kept += QLatin1Char('\'');
            kept += inside;
            kept += QLatin1Char('\'');
            at = end + 1;
            continue;
        }
        if (c == u'#')
        {
            qsizetype end = at + 1;
            while (end < value.size() && IsNameCharacter(value[end]))
                ++end;
            if (!IsColour(value.mid(at, end - at)))
                return QString();
            kept += value.mid(at, end - at);
            at = end;
            continue;
        }
        const bool numeric = c.isDigit() || c == u'.' ||
                             ((c == u'-' || c == u'+') && at + 1 < value.size() &&
                              (value[at + 1].isDigit() || value[at + 1] == u'.'));
        if (!numeric)
        {
            qsizetype end = at;
            while (end < value.size() && IsNameCharacter(value[end]))
                ++end;
            const QStringView word = value.mid(at, end - at);
            if (!IsWord(word, 32))
                return QString();
            if (end < value.size() && value[end] == u'(')
            {
                // Only colours are functions here: rgb(…), rgba(…).
                const qsizetype close = value.indexOf(u')', end);
                if (close < 0 || close - end > 64 ||
                    !(word.compare(QLatin1String("rgb"), Qt::CaseInsensitive) == 0 ||
                      word.compare(QLatin1String("rgba"), Qt::CaseInsensitive) == 0))
                    return QString();
                for (const QChar i : value.mid(end + 1, close - end - 1))
                    if (!(i.isDigit() || i == u'.' || i == u',' || i == u'%' || i == u' ' || i == u'-'))
                        return QString();
                kept += value.mid(at, close + 1 - at);
                at = close + 1;
                continue;
            }
            kept += word;
            at = end;
            continue;
        }
        QStringView rest;
        const std::optional<double> number = ReadNumber(value.mid(at), &rest);
        if (!number)
            return QString();
        qsizetype unit = 0;
        if (!rest.isEmpty() && rest[0] == u'%')
            unit = 1;
        else
            while (unit < rest.size() && IsNameCharacter(rest[unit]))
                ++unit;
        const QString length = KeptLength(kind, *number, rest.left(unit));
        if (length.isEmpty())
            return QString();
        kept += length;
        at = value.size() - rest.size() + unit;
    }
    while (kept.endsWith(u' ') || kept.endsWith(u','))
        kept.chop(1);
    return kept;
}

// The fonts a document names: every distinct family, size, weight and
// spacing is a font Qt looks up and sets up (a family it does not know costs
// a millisecond and more; 20,000 of them take half a minute). Past
// MaximumFontVariants distinct values in all, a new one is dropped and the
// text keeps the font around it.
class FontVariants
{
public:
    // Whether the declaration (or attribute) with this value may stay.
    bool Keep(const QString& name, const QString& value)
    {
        const QString key = name + u':' + value;
        if (m_seen.contains(key))
            return true;
        if (m_seen.size() >= CSafeTextDocument::MaximumFontVariants)
            return false;
        m_seen.insert(key);
        return true;
    }

private:
    QSet<QString> m_seen;
};

bool NamesAFont(PropertyKind kind)
{
    return kind == PropertyKind::FontFamily || kind == PropertyKind::FontSize ||
           kind == PropertyKind::FontWeight || kind == PropertyKind::LetterSpacing;
}

// Style declarations ("name: value; …") with only the kept properties, their
// values kept by KeptValue.
QString KeptDeclarations(QStringView declarations, FontVariants& fonts)
{
    QString kept;
    for (const QStringView declaration : declarations.split(u';'))
    {
        const qsizetype colon = declaration.indexOf(u':');
        if (colon < 0)
            continue;
        const QStringView name = declaration.left(colon).trimmed();
        for (const auto& property : kKeptProperties)
            if (Is(name, property.name))
            {
                const QString value = KeptValue(property.kind, declaration.mid(colon + 1).trimmed());
                if (!value.isEmpty() &&
                    (!NamesAFont(property.kind) || fonts.Keep(QString::fromLatin1(property.name), value)))
                    kept += QLatin1String(property.name) + u':' + value + u';';
                break;
            }
    }
    return kept;
}

// A style sheet with only rules whose selectors name elements, classes and
// ids, each with its kept declarations; at-rules (imports among them) and
// comments are dropped. At most MaximumStyleRules rules are kept; rules
// counts them.
QString KeptStyleSheet(QStringView sheet, int& rules, FontVariants& fonts)
{
    QString text;
    // Comments out first.
    for (qsizetype at = 0; at < sheet.size();)
    {
        const qsizetype open = sheet.indexOf(u"/*", at);
        if (open < 0)
        {
            text += sheet.mid(at);
            break;
        }
        text += sheet.mid(at, open - at);
        text += u' ';
        const qsizetype close = sheet.indexOf(u"*/", open + 2);
        at = close < 0 ? sheet.size() : close + 2;
    }
    QString kept;
    const QStringView css(text);
    qsizetype at = 0;
    while (at < css.size())
    {
        const qsizetype open = css.indexOf(u'{', at);
        if (open < 0)
            break;
        // The block's end, counting nested blocks (those of at-rules).
        qsizetype close = open + 1;
        for (int depth = 1; close < css.size() && depth > 0; ++close)
            depth += css[close] == u'{' ? 1 : css[close] == u'}' ? -1 : 0;
        QStringView selector = css.mid(at, open - at).trimmed();
        // An at-rule without a block ("@import …;") before the selector.
        while (selector.startsWith(u'@') && selector.contains(u';'))
            selector = selector.mid(selector.indexOf(u';') + 1).trimmed();
        const QStringView block = css.mid(open + 1, std::max<qsizetype>(0, close - open - 2));
        at = close;
        const bool plain = !selector.isEmpty() && selector.size() <= 256 && !selector.startsWith(u'@') &&
                           std::all_of(selector.begin(), selector.end(),
                                       [](QChar c)
                                       {
                                           return IsNameCharacter(c) || c.isSpace() || c == u',' ||
                                                  c == u'.' || c == u'#' || c == u':' || c == u'*' ||
                                                  c == u'>' || c == u'+';
                                       });
        if (!plain || block.contains(u'{'))
            continue;
        if (rules >= CSafeTextDocument::MaximumStyleRules)
            break;
        const QString declarations = KeptDeclarations(block, fonts);
        if (declarations.isEmpty())
            continue;
        ++rules;
        kept += selector.toString().simplified() + u'{' + declarations + u'}';
    }
    return kept;
}

// ---- Markup rebuilt --------------------------------------------------------

// An attribute's value as written (quoted or not) with its entities decoded.
QString AttributeValue(QStringView written)
{
    if (!written.isEmpty() && (written[0] == u'"' || written[0] == u'\''))
    {
        const QChar quote = written[0];
        written = written.mid(1);
        if (written.endsWith(quote))
            written.chop(1);
    }
    QString value;
    for (qsizetype i = 0; i < written.size(); ++i)
    {
        const int used = written[i] == u'&' ? DecodeEntity(written, i, value) : 0;
        if (used > 0)
            i += used - 1;
        else
            value += written[i];
    }
    return value;
}

// What a kept attribute's value becomes; empty to drop it.
QString KeptAttributeValue(ValueKind kind, const QString& value, FontVariants& fonts)
{
    using B = CSafeTextDocument;
    const QStringView trimmed = QStringView(value).trimmed();
    switch (kind)
    {
    case ValueKind::Keyword:
        return IsWord(trimmed, 32) ? trimmed.toString() : QString();
    case ValueKind::Colour:
        return IsColour(trimmed) ? trimmed.toString() : QString();
    case ValueKind::FontNames:
        return trimmed.size() <= 128 &&
                       std::all_of(trimmed.begin(), trimmed.end(),
                                   [](QChar c) { return IsNameCharacter(c) || c == u' ' || c == u','; }) &&
                       fonts.Keep(QStringLiteral("face"), trimmed.toString())
                   ? trimmed.toString()
                   : QString();
    case ValueKind::Text:
        return value.size() <= kMaximumTextValue ? value : QString();
    case ValueKind::Names:
        return trimmed.size() <= 128 && std::all_of(trimmed.begin(), trimmed.end(),
                                                    [](QChar c) { return IsNameCharacter(c) || c == u' '; })
                   ? trimmed.toString()
                   : QString();
    case ValueKind::BoxLength:
    {
        const bool percent = trimmed.endsWith(u'%');
        const std::optional<double> number = ReadNumber(percent ? trimmed.chopped(1) : trimmed);
        if (!number)
            return QString();
        return percent ? Clamped(*number, 0, 100) + u'%' : Clamped(*number, 0, B::MaximumBoxLength);
    }
    case ValueKind::Spacing:
    {
        const std::optional<double> number = ReadNumber(trimmed);
        return number ? Clamped(*number, 0, B::MaximumSpacing) : QString();
    }
    case ValueKind::Span:
    {
        const std::optional<double> number = ReadNumber(trimmed);
        return number ? Clamped(std::floor(*number), 1, B::MaximumColumns) : QString();
    }
    case ValueKind::FontSize:
    {
        const std::optional<double> number = ReadNumber(trimmed);
        if (!number)
            return QString();
        const QString size = Clamped(std::floor(std::abs(*number)), 0, 7);
        return trimmed.startsWith(u'+') ? u'+' + size : trimmed.startsWith(u'-') ? u'-' + size : size;
    }
    case ValueKind::Number:
    {
        const std::optional<double> number = ReadNumber(trimmed);
        return number ? Clamped(std::floor(*number), -kMaximumListNumber, kMaximumListNumber) : QString();
    }
    case ValueKind::Style:
        return KeptDeclarations(value, fonts);
    }
    return QString();
}

// Qt lays out a word in time by the square of its length (a word of 100,000
// characters takes more than half a second, one of a few megabytes minutes),
// and more with formats changing inside it. A word longer than
// MaximumWordLength gets a zero-width space, a break opportunity that shows
// nothing, after every MaximumWordLength characters.
class WordBreaker
{
public:
    // Before c is written to out.
    void Before(QChar c, QString& out)
    {
        if (c.isSpace() || c == QChar(0x200B))
        {
            m_length = 0;
            return;
        }
        if (m_length >= CSafeTextDocument::MaximumWordLength && !c.isLowSurrogate() && !c.isMark())
        {
            out += QChar(0x200B);
            m_length = 0;
        }
        ++m_length;
    }

    void End() { m_length = 0; }

private:
    int m_length = 0;
};

// Rebuilt markup with a break opportunity in every word of its text longer
// than MaximumWordLength: a word runs on through inline tags and ends at
// white space and at the tags of blocks and cells; entities count as one
// character and are kept whole; style sheets are copied as they are. A pass
// over its own result changes nothing.
QString BreakableMarkup(const QString& markup, int64_t& inserted)
{
    QString out;
    out.reserve(markup.size() + markup.size() / CSafeTextDocument::MaximumWordLength);
    WordBreaker word;
    const QStringView text(markup);
    for (qsizetype i = 0; i < text.size();)
    {
        if (text[i] == u'<')
        {
            const qsizetype end = text.indexOf(u'>', i);
            qsizetype stop = end < 0 ? text.size() : end + 1;
            qsizetype name = i + 1;
            if (name < text.size() && text[name] == u'/')
                ++name;
            qsizetype nameEnd = name;
            while (nameEnd < stop && IsNameCharacter(text[nameEnd]))
                ++nameEnd;
            const QStringView tag = text.mid(name, nameEnd - name);
            if (IsBlockElement(tag) || IsOneOf(tag, {"td", "th"}))
                word.End();
            if (Is(tag, "style") && text[i + 1] != u'/')
            {
                const qsizetype close = text.indexOf(u"</style>", stop);
                stop = close < 0 ? text.size() : close;
            }
            out += text.mid(i, stop - i);
            i = stop;
            continue;
        }
        qsizetype length = 1;
        if (text[i] == u'&')
        {
            const qsizetype semicolon = text.indexOf(u';', i);
            const qsizetype tag = text.indexOf(u'<', i);
            if (semicolon > i && semicolon - i <= 10 && (tag < 0 || tag > semicolon))
                length = semicolon - i + 1;
        }
        const qsizetype before = out.size();
        word.Before(text[i], out);
        inserted += out.size() - before;
        out += text.mid(i, length);
        i += length;
    }
    return out;
}

// What one table cell (a position of the table's grid) adds to the estimated
// layout work: Qt gives every position of the grid a cell of its own.
constexpr int64_t kCellWork = 256;
// What each pair of an element and a style rule adds: Qt matches every rule
// against every element.
constexpr int64_t kRuleWork = 8;

// Markup from outside rebuilt from what is kept, with the bounds of
// CSafeTextDocument counted over what is written: nesting, tables and their
// cells, the estimated layout work.
class MarkupRebuilder
{
public:
    explicit MarkupRebuilder(QStringView markup) : m_markup(markup) {}

    std::optional<QString> Rebuilt()
    {
        m_out.reserve(std::min<qsizetype>(m_markup.size() + 64, 1 << 20));
        MarkupTokens tokens(m_markup);
        MarkupTokens::Token token;
        while (!m_failed && tokens.Next(token))
        {
            const QStringView written = m_markup.mid(token.begin, token.end - token.begin);
            if (!m_hidden.isEmpty())
            {
                if (token.kind == MarkupTokens::Close &&
                    token.name.compare(m_hidden, Qt::CaseInsensitive) == 0)
                    m_hidden = QStringView();
                continue;
            }
            if (m_inStyle)
            {
                if (token.kind == MarkupTokens::Close && Is(token.name, "style"))
                    EndStyleSheet();
                else
                    m_styleSheet += written;
                continue;
            }
            if (token.kind == MarkupTokens::Text)
                Write(written, 0);
            else if (token.kind == MarkupTokens::Open)
                OpenTag(token, tokens.Attributes());
            else if (token.kind == MarkupTokens::Close)
                CloseTag(token.name);
        }
        if (m_inStyle)
            EndStyleSheet();
        m_open.CloseAll();
        WriteClosed();
        AddWork(m_elements * m_rules * kRuleWork);
        int64_t inserted = 0;
        QString breakable = BreakableMarkup(m_out, inserted);
        // The break opportunities count as text at the deepest weight: the
        // markup rebuilt again counts no more than this.
        AddWork(inserted << CSafeTextDocument::MaximumTableDepth);
        if (m_failed)
            return std::nullopt;
        return breakable;
    }

private:
    // A table as Qt builds it: a grid as wide as its widest row and as long
    // as its rows and the cells reaching down past them.
    struct Table
    {
        int64_t rows = 0;
        int64_t reach = 0;
        int64_t columns = 0;
        int64_t rowColumns = 0;     // positions taken in the current row
        int64_t grid = 0;           // positions counted so far
        bool droppingCells = false; // the current row's cells past the bound are dropped
        // Cells of earlier rows reaching into later ones: rows still to
        // cover, columns.
        std::vector<std::pair<int64_t, int64_t>> spans;
    };

    int64_t Weight() const { return int64_t(1) << m_open.Tables(); }

    void AddWork(int64_t work)
    {
        m_work += work;
        if (m_work > CSafeTextDocument::MaximumLayoutWork)
            m_failed = true;
    }

    void Write(QStringView text, int64_t extra)
    {
        m_out += text;
        AddWork((int64_t(text.size()) + extra) * Weight());
    }

    // Grows the innermost table's grid to its rows and columns.
    void CountGrid()
    {
        Table& table = m_tables.back();
        table.columns = std::max(table.columns, table.rowColumns);
        const int64_t grid = std::max(table.rows, table.reach) * table.columns;
        m_cells += grid - table.grid;
        AddWork((grid - table.grid) * kCellWork * Weight());
        table.grid = grid;
        if (m_cells > CSafeTextDocument::MaximumCells)
            m_failed = true;
    }

    void StartRow()
    {
        Table& table = m_tables.back();
        ++table.rows;
        table.droppingCells = false;
        table.rowColumns = 0;
        for (auto& span : table.spans)
            if (span.first > 0)
            {
                table.rowColumns += span.second;
                --span.first;
            }
        table.spans.erase(std::remove_if(table.spans.begin(), table.spans.end(),
                                         [](const auto& span) { return span.first == 0; }),
                          table.spans.end());
        CountGrid();
    }

    // Whether one more item fits into the innermost open list (Qt's lists
    // take time by the square of their items).
    bool ListItemFits() { return ++m_lists.back() <= CSafeTextDocument::MaximumListItems; }

    // Writes the end of every element the model closed: rebuilt markup
    // closes all it opens, so that Qt nests it as counted here.
    void WriteClosed()
    {
        const std::vector<QStringView> closed = m_open.TakeClosed();
        // Each end weighs as the tables still open after it, as when it is
        // read closing one element.
        int tables = m_open.Tables();
        for (const QStringView name : closed)
            tables += Is(name, "table") ? 1 : 0;
        for (const QStringView name : closed)
        {
            tables -= Is(name, "table") ? 1 : 0;
            const QString tag = QLatin1String("</") + QLatin1String(KeptElement(name)) + u'>';
            m_out += tag;
            AddWork(int64_t(tag.size()) << tables);
        }
        m_tables.resize(size_t(m_open.Tables()));
        m_lists.resize(size_t(m_open.Lists()));
    }

    // Writes an element's tag, closing first what it closes.
    void WriteOpen(QStringView name, const QString& tag)
    {
        m_open.PopFor(name);
        WriteClosed();
        ++m_elements;
        Write(tag, kTagWork);
        m_open.Push(name);
        m_tables.resize(size_t(m_open.Tables()));
        m_lists.resize(size_t(m_open.Lists()));
        if (m_open.Tables() > CSafeTextDocument::MaximumTableDepth ||
            m_open.Depth() > CSafeTextDocument::MaximumElementDepth)
            m_failed = true;
    }

    void OpenTag(const MarkupTokens::Token& token, const std::vector<MarkupTokens::Attribute>& attributes)
    {
        const QStringView name = token.name;
        if (!token.selfClosed && IsOneOf(name, {"script", "title"}))
        {
            m_hidden = name;
            return;
        }
        if (!token.selfClosed && Is(name, "style"))
        {
            m_inStyle = true;
            return;
        }
        const char* kept = KeptElement(name);
        if (kept == nullptr)
            return;
        const bool cell = IsOneOf(name, {"td", "th"});
        const bool tablePart = cell || IsOneOf(name, {"tr", "thead", "tbody", "tfoot", "caption"});
        if (tablePart && m_open.Tables() == 0)
            return Write(u" ", 0); // a table's part outside any table: its text stays
        // A definition's parts close what lies inside the nearest list of
        // definitions; not across a table's edge.
        if (IsOneOf(name, {"dt", "dd"}) && Is(m_open.Nearest({"dl", "table"}), "table") &&
            m_open.IsOpen(u"dl"))
            return;
        // A table in a table's row but in none of its cells: Qt puts its
        // rows into the table around it, so it is left out and they are
        // counted there.
        if (Is(name, "table") && m_open.Tables() > 0 &&
            !IsOneOf(m_open.Nearest({"td", "th", "caption", "tr", "table", "thead", "tbody", "tfoot"}),
                     {"td", "th", "caption"}))
            return Write(u" ", 0);
        if (cell && !m_open.InRow())
        {
            WriteOpen(u"tr", QStringLiteral("<tr>"));
            StartRow();
        }
        if (cell && (m_tables.back().droppingCells ||
                     m_tables.back().rowColumns >= CSafeTextDocument::MaximumColumns))
        {
            // Cells past the bound: their text joins the row's last cell.
            m_tables.back().droppingCells = true;
            return Write(u" ", 0);
        }
        if (Is(name, "li") && m_open.Lists() > 0 && !ListItemFits())
        {
            ++m_elements;
            return Write(u"<br>", kTagWork); // items past the bound: lines of the list's last item
        }
        if (Is(name, "img") && ++m_images > CSafeTextDocument::MaximumImages)
            return;

        QString tag = u'<' + QLatin1String(kept);
        int64_t colspan = 1;
        int64_t rowspan = 1;
        for (const MarkupTokens::Attribute& attribute : attributes)
            for (const auto& known : kKeptAttributes)
            {
                if (!Is(attribute.name, known.name))
                    continue;
                QString value = KeptAttributeValue(known.kind, AttributeValue(attribute.value), m_fonts);
                if (cell && known.kind == ValueKind::Span)
                {
                    // Only the last of each counts, as in Qt.
                    const int64_t span = value.isEmpty() ? 1 : value.toLongLong();
                    (Is(attribute.name, "colspan") ? colspan : rowspan) = span;
                    break; // written below, as counted
                }
                if (!value.isEmpty())
                    tag += u' ' + QLatin1String(known.name) + QLatin1String("=\"") + value.toHtmlEscaped() +
                           u'"';
                break;
            }
        if (cell)
        {
            colspan = std::min(colspan, CSafeTextDocument::MaximumColumns - m_tables.back().rowColumns);
            if (colspan > 1)
                tag += QLatin1String(" colspan=\"") + QString::number(colspan) + u'"';
            if (rowspan > 1)
                tag += QLatin1String(" rowspan=\"") + QString::number(rowspan) + u'"';
        }
        if (IsEmptyElement(name))
        {
            ++m_elements;
            return Write(tag + u'>', kTagWork);
        }
        WriteOpen(name, tag + u'>');
        if (Is(name, "tr"))
            StartRow();
        if (cell)
        {
            Table& table = m_tables.back();
            table.rowColumns += colspan;
            table.reach = std::max(table.reach, table.rows + rowspan - 1);
            if (rowspan > 1)
                table.spans.emplace_back(rowspan - 1, colspan);
            CountGrid();
        }
        // Qt reads "<td/>" as a cell, "<p/>" as a paragraph: written out
        // as an element opened and closed.
        if (token.selfClosed)
            CloseTag(name);
    }

    void CloseTag(QStringView name)
    {
        const char* kept = KeptElement(name);
        if (kept == nullptr || !m_open.IsOpenWithinTable(name))
            return;
        if (IsOneOf(name, {"td", "th"}) && m_tables.back().droppingCells)
            return; // the end of a dropped cell
        if (Is(name, "li") && m_open.Lists() > 0 && m_lists.back() > CSafeTextDocument::MaximumListItems)
            return; // the end of a dropped item
        m_open.Close(name);
        WriteClosed();
    }

    void EndStyleSheet()
    {
        m_inStyle = false;
        const QString sheet = KeptStyleSheet(m_styleSheet, m_rules, m_fonts);
        m_styleSheet.clear();
        if (!sheet.isEmpty())
            Write(QLatin1String("<style>") + sheet + QLatin1String("</style>"), kTagWork);
    }

    QStringView m_markup;
    QString m_out;
    OpenElements m_open;
    std::vector<Table> m_tables;  // one for each open table, innermost last
    std::vector<int64_t> m_lists; // items of each open list, innermost last
    int64_t m_images = 0;
    int64_t m_work = 0;
    int64_t m_cells = 0;
    int64_t m_elements = 0;
    int m_rules = 0;
    QStringView m_hidden; // the element whose content is dropped (script, title)
    bool m_inStyle = false;
    QString m_styleSheet;
    FontVariants m_fonts;
    bool m_failed = false;
};

} // namespace

std::optional<QString> CSafeTextDocument::BoundedMarkup(QStringView markup)
{
    return MarkupRebuilder(markup).Rebuilt();
}

bool CSafeTextDocument::IsBoundedMarkup(QStringView markup)
{
    return BoundedMarkup(markup).has_value();
}

QString CSafeTextDocument::PlainTextOfMarkup(QStringView markup)
{
    QString text;
    text.reserve(std::min<qsizetype>(markup.size(), 1 << 20));
    bool space = false; // white space pending before the next word
    QStringView hidden; // the element whose content is not text (style, script, title)
    WordBreaker word;
    const auto endLine = [&text, &space, &word]
    {
        space = false;
        word.End();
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
                    word.End();
                    continue;
                }
                if (space && !text.isEmpty() && !text.endsWith(u'\n'))
                    text += u' ';
                space = false;
                word.Before(c, text);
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

QString CSafeTextDocument::WithBreakableWords(QStringView text)
{
    QString broken;
    broken.reserve(text.size() + text.size() / MaximumWordLength);
    WordBreaker word;
    for (const QChar c : text)
    {
        word.Before(c, broken);
        broken += c;
    }
    return broken;
}
