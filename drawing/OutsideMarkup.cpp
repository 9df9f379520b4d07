// Markup from outside before Qt sees it (drawing/OutsideMarkup.h): split into
// tags the way Qt's parser splits them, each element resolved to its role,
// rebuilt from what is kept with every length and count clamped, and
// measured against the bounds; or, past them, its text without the tags.
#include "drawing/OutsideMarkup.h"
#include "drawing/VDGraphemes.h"

#include <QSet>

#include <algorithm>
#include <cctype>
#include <cmath>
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

// ---- Elements ----------------------------------------------------------------
//
// What each element name stands for, resolved once per tag, as Qt's own
// HTML parser keeps its element table.

enum Role : uint32_t
{
    Kept = 1 << 0,         // written again (its name in lower case)
    Block = 1 << 1,        // ends a line of text and a word
    Empty = 1 << 2,        // never has children
    Cell = 1 << 3,         // td, th
    Row = 1 << 4,          // tr
    Section = 1 << 5,      // thead, tbody, tfoot
    Caption = 1 << 6,      // caption
    TableRole = 1 << 7,    // table
    List = 1 << 8,         // ul, ol
    Item = 1 << 9,         // li
    Definitions = 1 << 10, // dl
    Term = 1 << 11,        // dt
    Definition = 1 << 12,  // dd
    Holder = 1 << 13,      // a table standing in it closes only what lies inside it
    Hidden = 1 << 14,      // its content is no text (script, title)
    StyleSheet = 1 << 15,  // style
    NoBreak = 1 << 16,     // nobr: Qt breaks no line in it
    SelfClosing = 1 << 17, // never directly inside its own kind (p, li)
    Root = 1 << 18,        // html: kept only as the first element, for its direction
};

struct Element
{
    const char* name;
    uint32_t roles;

    bool Has(uint32_t role) const { return (roles & role) != 0; }
};

// Sorted by name.
const Element kElements[] = {
    {"a", Kept},
    {"address", Kept | Block},
    {"b", Kept},
    {"big", Kept},
    {"blockquote", Kept | Block | Holder},
    {"body", Kept | Block | Holder},
    {"br", Kept | Block | Empty},
    {"caption", Kept | Block | Caption | Holder},
    {"center", Kept | Block | Holder},
    {"cite", Kept},
    {"code", Kept},
    {"dd", Kept | Block | Definition | Holder},
    {"dfn", Kept},
    {"div", Kept | Block | Holder},
    {"dl", Kept | Block | Definitions},
    {"dt", Kept | Block | Term | Holder},
    {"em", Kept},
    {"font", Kept},
    {"h1", Kept | Block},
    {"h2", Kept | Block},
    {"h3", Kept | Block},
    {"h4", Kept | Block},
    {"h5", Kept | Block},
    {"h6", Kept | Block},
    {"hr", Kept | Block | Empty},
    {"html", Kept | Holder | Root},
    {"i", Kept},
    {"img", Kept | Empty},
    {"kbd", Kept},
    {"li", Kept | Block | Item | Holder | SelfClosing},
    {"meta", Empty},
    {"nobr", Kept | NoBreak},
    {"ol", Kept | Block | List},
    {"p", Kept | Block | SelfClosing},
    {"pre", Kept | Block},
    {"s", Kept},
    {"samp", Kept},
    {"script", Hidden},
    {"small", Kept},
    {"span", Kept},
    {"strong", Kept},
    {"style", StyleSheet},
    {"sub", Kept},
    {"sup", Kept},
    {"table", Kept | Block | TableRole},
    {"tbody", Kept | Section},
    {"td", Kept | Cell | Holder},
    {"tfoot", Kept | Section},
    {"th", Kept | Cell | Holder},
    {"thead", Kept | Section},
    {"title", Hidden},
    {"tr", Kept | Block | Row},
    {"tt", Kept},
    {"u", Kept},
    {"ul", Kept | Block | List},
    {"var", Kept},
};

// Any other element: dropped, its text kept.
const Element kOtherElement = {"", 0};

// The record of an element name (any case).
const Element& ElementOf(QStringView name)
{
    const auto less = [](const Element& element, QStringView key)
    { return key.compare(QLatin1String(element.name), Qt::CaseInsensitive) > 0; };
    const auto found = std::lower_bound(std::begin(kElements), std::end(kElements), name, less);
    if (found != std::end(kElements) && name.compare(QLatin1String(found->name), Qt::CaseInsensitive) == 0)
        return *found;
    return kOtherElement;
}

// The elements open at a point of the markup, as Qt's parser nests them
// where that is known, deeper where it is not (an element Qt would close by
// itself and this does not only makes the count larger).
class OpenElements
{
public:
    int Depth() const { return int(m_open.size()); }

    // Whether an element of that kind is open.
    bool IsOpen(const Element& element) const
    {
        return std::find(m_open.begin(), m_open.end(), &element) != m_open.end();
    }

    // Whether an element of that kind is open inside the innermost open
    // table (or anywhere, without one): rebuilt markup closes nothing across
    // a table's edge but the table itself.
    bool IsOpenWithinTable(const Element& element) const
    {
        for (auto open = m_open.rbegin(); open != m_open.rend(); ++open)
        {
            if (*open == &element)
                return true;
            if ((*open)->Has(TableRole))
                return false;
        }
        return false;
    }

    // The nearest open element with one of these roles; none without one.
    const Element* Nearest(uint32_t roles) const
    {
        for (auto open = m_open.rbegin(); open != m_open.rend(); ++open)
            if ((*open)->Has(roles))
                return *open;
        return nullptr;
    }

    // Whether the nearest open table element (table, its parts, rows) is a row.
    bool InRow() const
    {
        const Element* nearest = Nearest(Row | TableRole | Section | Caption);
        return nearest != nullptr && nearest->Has(Row);
    }
    int Tables() const { return m_tables; }
    int Lists() const { return m_lists; }
    // Open <nobr> elements.
    int NoBreaks() const { return m_noBreaks; }

    // Closes what opening an element of that kind closes first: Qt never
    // nests a paragraph or list item directly in its own kind, and puts
    // cells, rows and table parts under the nearest element that may hold
    // them.
    void PopFor(const Element& element)
    {
        if (element.Has(SelfClosing) && !m_open.empty() && m_open.back() == &element)
            PopTo(int(m_open.size()) - 1);
        else if (element.Has(Cell))
            PopAbove(Row);
        else if (element.Has(Row))
            PopAbove(TableRole | Section);
        else if (element.Has(Section | Caption))
            PopAbove(TableRole);
        else if (element.Has(TableRole))
        {
            // A table closes the paragraph and the text elements it would
            // stand in (Qt lays a table in a paragraph out as rows of the
            // table around it), not the block or body that holds them.
            if (Nearest(Holder) == nullptr)
                PopTo(0);
            else
                PopAbove(Holder);
        }
        else if (element.Has(Term))
            PopAbove(Definitions);
        else if (element.Has(Definition))
            PopAbove(Term | Definitions);
    }

    void Push(const Element& element)
    {
        m_open.push_back(&element);
        Count(element, 1);
    }

    // Closes every open element.
    void CloseAll() { PopTo(0); }

    // The elements closed since the last call, innermost first.
    std::vector<const Element*> TakeClosed() { return std::exchange(m_closed, {}); }

    // Closes the nearest open element of that kind and all inside it; a
    // close without an open element of its kind is ignored, as Qt does.
    void Close(const Element& element)
    {
        for (int i = int(m_open.size()) - 1; i >= 0; --i)
            if (m_open[size_t(i)] == &element)
                return PopTo(i);
    }

private:
    void Count(const Element& element, int step)
    {
        m_tables += element.Has(TableRole) ? step : 0;
        m_lists += element.Has(List) ? step : 0;
        m_noBreaks += element.Has(NoBreak) ? step : 0;
    }

    void PopTo(int size)
    {
        while (int(m_open.size()) > size)
        {
            Count(*m_open.back(), -1);
            m_closed.push_back(m_open.back());
            m_open.pop_back();
        }
    }

    // Closes what lies inside the nearest element with one of these roles;
    // without one nothing is closed.
    void PopAbove(uint32_t roles)
    {
        for (int i = int(m_open.size()) - 1; i >= 0; --i)
            if (m_open[size_t(i)]->Has(roles))
                return PopTo(i + 1);
    }

    std::vector<const Element*> m_open;
    int m_tables = 0;
    int m_lists = 0;
    int m_noBreaks = 0;
    std::vector<const Element*> m_closed;
};

// What one tag adds to the estimated layout work beyond its characters.
constexpr int64_t kTagWork = 64;

// An entity at text[at] ("&..."): its character and length, or 0.
int DecodeEntity(QStringView text, qsizetype at, QString& out)
{
    // Only ten characters on: a text of many "&" stays linear.
    const qsizetype semicolon = text.mid(at, 11).indexOf(u';');
    if (semicolon < 0)
        return 0;
    const QStringView name = text.mid(at + 1, semicolon - 1);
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
            return int(semicolon + 1);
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
            return int(semicolon + 1);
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
    FontSize,      // a length up to MaximumFontSize pixels, up to MaximumRelativeFontSize %, or a word
    Font,          // the shorthand: words, a font size, "/" and a line height, font names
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
    {"font", PropertyKind::Font},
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

// What the kept lengths of a document stack up to. Qt keeps positions in
// fixed point, and a document taller than it holds (about 33 million
// pixels) is never laid out to its end: 20,000 rules or paragraphs with
// margins at their clamps, a paragraph of 60,000 words at 144 pixels. Every
// kept margin, padding, height and line height in pixels is added, and each
// character of text weighs what the largest font size named so far has past
// an ordinary 16 pixels (at 144 pixels a character may take a line of its
// own).
struct Extent
{
    static constexpr double kOrdinaryFontSize = 16;

    double lengths = 0;
    double largestFontSize = kOrdinaryFontSize;

    // The extent so far with that many characters of text.
    double With(int64_t characters) const
    {
        return lengths + double(characters) * (largestFontSize - kOrdinaryFontSize);
    }
};

// A number with its unit in a property of that kind, clamped; empty when the
// kind does not take it. Lengths kept in pixels are added to extent.
QString KeptLength(PropertyKind kind, double value, QStringView unit, Extent& extent)
{
    // Pixels per unit; em and ex as at an ordinary font size (any font size
    // is bounded too, so a length in em stays bounded).
    static const struct
    {
        const char* name;
        double pixels;
    } units[] = {{"px", 1},         {"pt", 4.0 / 3.0}, {"em", 16}, {"ex", 8},
                 {"cm", 96 / 2.54}, {"mm", 96 / 25.4}, {"in", 96}, {"pc", 16}};
    double pixels = unit.isEmpty() ? 1 : 0;
    for (const auto& known : units)
        if (unit.compare(QLatin1String(known.name), Qt::CaseInsensitive) == 0)
            pixels = known.pixels;
    const bool em = unit.compare(QLatin1String("em"), Qt::CaseInsensitive) == 0 ||
                    unit.compare(QLatin1String("ex"), Qt::CaseInsensitive) == 0;
    const bool percent = unit == u"%";
    const QString suffix = unit.toString().toLower();
    const auto length = [&](double low, double high) -> QString
    {
        if (pixels == 0)
            return QString();
        const double kept = std::clamp(value, low / pixels, high / pixels);
        if (kind == PropertyKind::FontSize || kind == PropertyKind::Font)
            extent.largestFontSize = std::max(extent.largestFontSize, kept * pixels);
        else if (kind != PropertyKind::LetterSpacing)
            extent.lengths += std::abs(kept * pixels);
        return NumberText(kept) + suffix;
    };
    namespace B = VDOutsideMarkup;
    switch (kind)
    {
    case PropertyKind::Colour:
    case PropertyKind::Keyword:
    case PropertyKind::FontFamily:
        return QString();
    case PropertyKind::FontWeight:
        return unit.isEmpty() ? Clamped(value, 1, 1000) : QString();
    case PropertyKind::FontSize:
    case PropertyKind::Font:
        // Sizes in em and percent are of the enclosing size: each at most
        // MaximumRelativeFontSize percent of it.
        if (percent)
            return Clamped(value, 0, B::MaximumRelativeFontSize) + suffix;
        if (em)
            return Clamped(value, 0, B::MaximumRelativeFontSize / (unit.endsWith(u'x') ? 50.0 : 100.0)) +
                   suffix;
        if (unit.isEmpty()) // a weight in the shorthand
            return kind == PropertyKind::Font ? Clamped(value, 1, 1000) : QString();
        return length(0, B::MaximumFontSize);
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
        if (em)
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
QString KeptValue(PropertyKind kind, QStringView value, Extent& extent)
{
    QString kept;
    qsizetype at = 0;
    // Font names are separated by commas: past MaximumFontFamilies of them
    // the rest is dropped.
    const bool names = kind == PropertyKind::FontFamily || kind == PropertyKind::Font;
    int commas = 0;
    // In the font shorthand, a line height follows the size after "/".
    bool lineHeight = false;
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
            if (names && ++commas >= VDOutsideMarkup::MaximumFontFamilies)
                break;
            while (kept.endsWith(u' '))
                kept.chop(1);
            kept += c;
            ++at;
            continue;
        }
        if (c == u'/' && kind == PropertyKind::Font && !lineHeight)
        {
            while (kept.endsWith(u' '))
                kept.chop(1);
            if (kept.isEmpty() || kept.endsWith(u','))
                return QString();
            kept += c;
            lineHeight = true;
            ++at;
            continue;
        }
        if (c == u'!')
            break;
        // Every word, number, name and colour stands apart from the one
        // before it.
        if (!kept.isEmpty() && !kept.endsWith(u' ') && !kept.endsWith(u',') && !kept.endsWith(u'/'))
            return QString();
        if (c == u'"' || c == u'\'')
        {
            const qsizetype end = value.indexOf(c, at + 1);
            if (end < 0 || end - at > 64 || (!names && kind != PropertyKind::Keyword))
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
                // Only colours are functions here: rgb(…), rgba(…), hsl(…),
                // hsla(…).
                qsizetype close = value.mid(end, 65).indexOf(u')');
                if (close < 0 ||
                    !(Is(word, "rgb") || Is(word, "rgba") || Is(word, "hsl") || Is(word, "hsla")))
                    return QString();
                close += end;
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
        const QString length =
            KeptLength(lineHeight ? PropertyKind::LineHeight : kind, *number, rest.left(unit), extent);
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
        if (m_seen.size() >= VDOutsideMarkup::MaximumFontVariants)
            return false;
        m_seen.insert(key);
        return true;
    }

private:
    QSet<QString> m_seen;
};

bool NamesAFont(PropertyKind kind)
{
    return kind == PropertyKind::FontFamily || kind == PropertyKind::Font || kind == PropertyKind::FontSize ||
           kind == PropertyKind::FontWeight || kind == PropertyKind::LetterSpacing;
}

// Style declarations ("name: value; …") with only the kept properties, their
// values kept by KeptValue.
QString KeptDeclarations(QStringView declarations, FontVariants& fonts, Extent& extent)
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
                const QString value = KeptValue(property.kind, declaration.mid(colon + 1).trimmed(), extent);
                if (!value.isEmpty() &&
                    (!NamesAFont(property.kind) || fonts.Keep(QString::fromLatin1(property.name), value)))
                    kept += QLatin1String(property.name) + u':' + value + u';';
                break;
            }
    }
    return kept;
}

// The kept rules of a document's style sheets: Qt matches each selector of
// them against every element parsed after it, walking up the element's
// ancestors; to the root for a selector with combinators that fails.
struct StyleRules
{
    int rules = 0;
    int64_t selectors = 0;
    int64_t combinators = 0; // selectors with a descendant, child or sibling combinator
};

// A style sheet with only rules whose selectors name elements, classes and
// ids, each with its kept declarations; at-rules (imports among them) and
// comments are dropped. At most MaximumStyleRules rules are kept; rules
// counts them.
QString KeptStyleSheet(QStringView sheet, StyleRules& rules, FontVariants& fonts, Extent& extent)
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
        if (rules.rules >= VDOutsideMarkup::MaximumStyleRules)
            break;
        const QString declarations = KeptDeclarations(block, fonts, extent);
        if (declarations.isEmpty())
            continue;
        ++rules.rules;
        const QString selectors = selector.toString().simplified();
        for (const QStringView one : QStringView(selectors).split(u','))
        {
            ++rules.selectors;
            const QStringView trimmed = one.trimmed();
            if (trimmed.contains(u' ') || trimmed.contains(u'>') || trimmed.contains(u'+'))
                ++rules.combinators;
        }
        kept += selectors + u'{' + declarations + u'}';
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

// The pixels of <font size> steps 0 to 7 at an ordinary font.
constexpr double kFontStepPixels[] = {10, 10, 13, 16, 18, 24, 32, 48};

// What a kept attribute's value becomes; empty to drop it.
QString KeptAttributeValue(ValueKind kind, const QString& value, FontVariants& fonts, Extent& extent)
{
    namespace B = VDOutsideMarkup;
    const QStringView trimmed = QStringView(value).trimmed();
    switch (kind)
    {
    case ValueKind::Keyword:
        return IsWord(trimmed, 32) ? trimmed.toString() : QString();
    case ValueKind::Colour:
        return IsColour(trimmed) ? trimmed.toString() : QString();
    case ValueKind::FontNames:
    {
        if (trimmed.size() > 128 ||
            !std::all_of(trimmed.begin(), trimmed.end(),
                         [](QChar c) { return IsNameCharacter(c) || c == u' ' || c == u','; }))
            return QString();
        // The names past MaximumFontFamilies are dropped.
        QStringView names = trimmed;
        for (qsizetype at = 0, commas = 0; at < names.size(); ++at)
            if (names[at] == u',' && ++commas >= B::MaximumFontFamilies)
                names = names.left(at);
        const QString kept = names.trimmed().toString();
        return fonts.Keep(QStringLiteral("face"), kept) ? kept : QString();
    }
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
        if (percent)
            return Clamped(*number, 0, 100) + u'%';
        const double kept = std::clamp(*number, 0.0, double(B::MaximumBoxLength));
        extent.lengths += kept;
        return NumberText(kept);
    }
    case ValueKind::Spacing:
    {
        const std::optional<double> number = ReadNumber(trimmed);
        if (!number)
            return QString();
        const double kept = std::clamp(*number, 0.0, double(B::MaximumSpacing));
        extent.lengths += kept;
        return NumberText(kept);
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
        const double step = std::clamp(std::floor(std::abs(*number)), 0.0, 7.0);
        // The largest size a step gives: 7, or 3 and up to 7 more.
        if (!trimmed.startsWith(u'-'))
            extent.largestFontSize = std::max(extent.largestFontSize,
                                              trimmed.startsWith(u'+') ? 48.0 : kFontStepPixels[int(step)]);
        const QString size = NumberText(step);
        return trimmed.startsWith(u'+') ? u'+' + size : trimmed.startsWith(u'-') ? u'-' + size : size;
    }
    case ValueKind::Number:
    {
        const std::optional<double> number = ReadNumber(trimmed);
        return number ? Clamped(std::floor(*number), -kMaximumListNumber, kMaximumListNumber) : QString();
    }
    case ValueKind::Style:
        return KeptDeclarations(value, fonts, extent);
    }
    return QString();
}

// A zero-width space: a break opportunity that shows nothing.
constexpr char32_t kZeroWidthSpace = 0x200B;
// Code units of the longest grapheme cluster (drawing/VDGraphemes.h) the
// bounds keep whole: a letter and MaximumCombiningMarks marks outside the
// basic plane, or an emoji sequence of a family with skin tones. A longer
// cluster is made of runs no text writes (joiners, prepended marks, jamo
// after jamo): it is broken where the bound falls, between two code points.
constexpr qsizetype kLongestCluster = 2 * VDOutsideMarkup::MaximumCombiningMarks + 16;

// Qt lays out a word in time by the square of its length (a word of 100,000
// characters takes more than half a second, one of a few megabytes minutes),
// and more with formats changing inside it. A word is what Qt will not break:
// no-break spaces and word joiners join the words around them, inside <nobr>
// every space does, and so does a space that a combining mark after it joins
// into one cluster. A word longer than MaximumWordLength gets a zero-width
// space, a break opportunity that shows nothing and that Qt takes inside
// <nobr> too, at the first grapheme cluster boundary after every
// MaximumWordLength characters (a cluster longer than kLongestCluster, which
// no text writes, is broken where the bound falls). Qt shapes a character
// with all its combining marks as one, in time by the square of their
// number, and breaks no line inside them: the marks past
// MaximumCombiningMarks in a row are dropped.
class WordBreaker
{
public:
    // What becomes of a code point: whether it is written, and where a
    // zero-width space goes in first (in the text written; -1: none).
    struct Step
    {
        bool write = true;
        qsizetype breakAt = -1;
    };

    // Before the code point c is written at position at of the text written
    // (noBreak inside <nobr>).
    Step Next(char32_t c, qsizetype at, bool noBreak = false)
    {
        Step step;
        // Below U+0300: no marks; white space only in ASCII, U+0085 and U+00A0.
        const bool latin = c < 0x300;
        if (!latin && QChar::isMark(c))
        {
            if (++m_marks > VDOutsideMarkup::MaximumCombiningMarks)
            {
                step.write = false;
                return step;
            }
        }
        else
            m_marks = 0;
        const qsizetype units = c > 0xFFFF ? 2 : 1;
        if (m_afterSpace)
        {
            // A mark that joins the space before it: Qt breaks no line
            // there, the word goes on; a word at its bound is broken before
            // the space.
            m_afterSpace = false;
            if (!m_history.StartsCluster(c))
            {
                m_length = m_lengthWithSpace;
                if (m_breakBeforeSpace)
                {
                    step.breakAt = m_spaceAt;
                    m_length = 1; // the space (white space lies in the basic plane)
                }
            }
        }
        if (c == kZeroWidthSpace || (!noBreak && (latin ? BreaksAtLatin(c) : BreaksAt(c))))
        {
            m_afterSpace = latin ? c == u' ' : QChar::category(c) == QChar::Separator_Space;
            m_breakBeforeSpace =
                m_afterSpace && m_length >= VDOutsideMarkup::MaximumWordLength && m_history.StartsCluster(c);
            m_spaceAt = at;
            m_lengthWithSpace = m_length + units;
            m_length = 0;
            m_history.Push(c);
            return step;
        }
        if (step.breakAt < 0 && m_length >= VDOutsideMarkup::MaximumWordLength &&
            (m_length >= VDOutsideMarkup::MaximumWordLength + kLongestCluster || m_history.StartsCluster(c)))
        {
            step.breakAt = at;
            m_history.Push(kZeroWidthSpace);
            m_length = 0;
        }
        m_length += units;
        m_history.Push(c);
        return step;
    }

    // At the end of a block or a cell.
    void End()
    {
        m_length = 0;
        m_afterSpace = false;
        m_history.Clear();
    }

    // White space Qt breaks a line at: not the no-break spaces (past U+0300
    // white space lies from U+1680 to U+3000).
    static bool BreaksAt(char32_t c)
    {
        if (c < 0x300)
            return BreaksAtLatin(c);
        return c >= 0x1680 && c <= 0x3000 && QChar::isSpace(c) && c != 0x2007 && c != 0x202F;
    }

    // The same below U+0300.
    static bool BreaksAtLatin(char32_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0x0085; }

private:
    qsizetype m_length = 0;
    // White space that a mark may join came last: the word before it with
    // it, where it was written, whether a break goes before it if it is joined.
    bool m_afterSpace = false;
    qsizetype m_lengthWithSpace = 0;
    qsizetype m_spaceAt = 0;
    bool m_breakBeforeSpace = false;
    int m_marks = 0; // combining marks in a row
    VDGraphemeHistory m_history;
};

// Whether Qt's plain text starts a new paragraph (a block) at text[at]: a
// line feed, a carriage return not before one, the paragraph separator and
// the two characters that stand for a frame's edges.
bool EndsParagraph(QStringView text, qsizetype at)
{
    const char16_t c = text[at].unicode();
    if (c == u'\r')
        return at + 1 >= text.size() || text[at + 1] != u'\n';
    return c == u'\n' || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1;
}

// Whether a paragraph may end at the white space text[at] (or a zero-width
// space): the space is a cluster of its own, no mark joins it (a cluster
// ends before a character below U+0300 and after one below U+0600, the
// first character put before the one it belongs to).
bool IsBreakOpportunity(QStringView text, qsizetype at)
{
    const char16_t c = text[at].unicode();
    if (c == kZeroWidthSpace)
        return true;
    if (!WordBreaker::BreaksAt(c))
        return false;
    if (c != u' ' && (c < 0x300 || QChar::category(char32_t(c)) != QChar::Separator_Space))
        return true;
    return (at == 0 || text[at - 1].unicode() < 0x600 ||
            VDGraphemes::IsBoundary(text.left(at), text.mid(at))) &&
           (at + 1 == text.size() || text[at + 1].unicode() < 0x300 ||
            VDGraphemes::IsBoundary(text.left(at + 1), text.mid(at + 1)));
}

// Where text may be broken or cut at position at or before it: where the
// grapheme cluster at it starts (following: what comes after text), unless
// that lies more than kLongestCluster code units back (a cluster no text
// writes), then where the code point at it starts.
qsizetype ClusterStart(QStringView text, qsizetype at, QStringView following = {})
{
    const auto after = [text, following](qsizetype position)
    { return position < text.size() ? text.mid(position) : following; };
    const qsizetype floor = std::max<qsizetype>(0, at - kLongestCluster);
    for (qsizetype start = at; start >= floor; --start)
        if (VDGraphemes::IsBoundary(text.left(start), after(start)))
            return start;
    const QStringView rest = after(at);
    return !rest.isEmpty() && rest.front().isLowSurrogate() && text[at - 1].isHighSurrogate() ? at - 1 : at;
}

// Plain text (its words already breakable) with its paragraphs and length
// bounded (see MaximumPlainLineLength and the bounds beside it), broken and
// cut only between grapheme clusters; more: text that would follow was left
// out, so the text is cut at its end; following: the start of that text (a
// cluster it continues is cut off whole).
QString WithBoundedParagraphs(QStringView text, bool more, QStringView following)
{
    QString out;
    out.reserve(std::min<qsizetype>(text.size(), VDOutsideMarkup::MaximumPlainTextLength) + 8);
    qsizetype copied = 0; // the text before it is in out; the rest is copied when out changes
    const auto flush = [&out, &copied, text](qsizetype to)
    {
        out += text.mid(copied, to - copied);
        copied = to;
    };
    qsizetype paragraphStart = 0; // of the paragraph being written, in out
    qsizetype opportunity = -1;   // its last break opportunity, in out
    qsizetype inserted = 0;       // before which a line end was put in last, in text
    int paragraphs = 1;
    bool cut = more;
    qsizetype end = text.size(); // of what is kept, in text
    for (qsizetype i = 0; i < text.size(); ++i)
    {
        const qsizetype written = out.size() + (i - copied);
        if (EndsParagraph(text, i))
        {
            if (paragraphs == VDOutsideMarkup::MaximumPlainLines)
            {
                // A Windows line end is cut whole: before its CR.
                cut = true;
                end = text[i] == u'\n' && i > 0 && text[i - 1] == u'\r' ? i - 1 : i;
                break;
            }
            ++paragraphs;
            paragraphStart = written + 1;
            opportunity = -1;
            continue;
        }
        if (written >= VDOutsideMarkup::MaximumPlainTextLength)
        {
            cut = true;
            end = i;
            break;
        }
        // A paragraph at its bound ends at its last break opportunity, or,
        // when that lies far back, where the cluster the bound falls into
        // starts (everything after it was written as it is).
        if (written - paragraphStart >= VDOutsideMarkup::MaximumPlainLineLength)
        {
            if (paragraphs == VDOutsideMarkup::MaximumPlainLines)
            {
                cut = true;
                end = i;
                break;
            }
            ++paragraphs;
            flush(i);
            if (opportunity > paragraphStart &&
                written - opportunity < VDOutsideMarkup::MaximumPlainLineLength / 2)
            {
                out[opportunity] = u'\n';
                paragraphStart = opportunity + 1;
            }
            else
            {
                inserted = ClusterStart(text, i);
                paragraphStart = out.size() - (i - inserted);
                out.insert(paragraphStart++, u'\n');
            }
            opportunity = -1;
        }
        if (IsBreakOpportunity(text, i))
            opportunity = out.size() + (i - copied);
    }
    flush(end);
    if (!cut)
        return out;
    // A cut inside a cluster leaves the cluster out; a paragraph's end ends
    // one.
    if (end == text.size() || !EndsParagraph(text, end))
        out.chop(end - std::max(inserted, ClusterStart(text, end, following)));
    if (!out.isEmpty() && !EndsParagraph(out, out.size() - 1))
        out += u'\n';
    out += QStringView(VDOutsideMarkup::PlainTextCutLine);
    return out;
}

// The length of an entity Qt may read at text[at] ("&name;", "&#…;"): up to
// its semicolon, at most ten characters on, before any tag; 0 without one.
// Looks no further than that, so a text of many "&" stays linear.
qsizetype EntityLength(QStringView text, qsizetype at)
{
    const QStringView window = text.mid(at, 11);
    const qsizetype semicolon = window.indexOf(u';');
    const qsizetype tag = window.indexOf(u'<');
    if (semicolon <= 0 || (tag >= 0 && tag < semicolon))
        return 0;
    return semicolon + 1;
}

// Rebuilt markup with a break opportunity in every word of its text longer
// than MaximumWordLength: a word runs on through inline tags and ends at
// white space and at the tags of blocks and cells; entities count as one
// character and are kept whole; style sheets are copied as they are. A pass
// over its own result changes nothing.
QString BreakableMarkup(const QString& markup, int64_t& inserted)
{
    QString out;
    out.reserve(markup.size() + markup.size() / VDOutsideMarkup::MaximumWordLength);
    WordBreaker word;
    int noBreaks = 0; // open <nobr> elements
    const QStringView text(markup);
    for (qsizetype i = 0; i < text.size();)
    {
        if (text[i] == u'<')
        {
            const qsizetype end = text.indexOf(u'>', i);
            qsizetype stop = end < 0 ? text.size() : end + 1;
            qsizetype name = i + 1;
            const bool close = name < text.size() && text[name] == u'/';
            if (close)
                ++name;
            qsizetype nameEnd = name;
            while (nameEnd < stop && IsNameCharacter(text[nameEnd]))
                ++nameEnd;
            const Element& element = ElementOf(text.mid(name, nameEnd - name));
            if (element.Has(Block | Cell))
                word.End();
            if (element.Has(NoBreak))
                noBreaks += close ? -1 : 1;
            if (element.Has(StyleSheet) && !close)
            {
                const qsizetype sheetEnd = text.indexOf(u"</style>", stop);
                stop = sheetEnd < 0 ? text.size() : sheetEnd;
            }
            out += text.mid(i, stop - i);
            i = stop;
            continue;
        }
        // An entity counts as the character it stands for.
        const qsizetype entity = text[i] == u'&' ? EntityLength(text, i) : 0;
        QString decoded;
        const bool decodes = entity > 0 && DecodeEntity(text, i, decoded) > 0;
        const qsizetype length = entity > 0 ? entity : VDGraphemes::FirstCodePointLength(text.mid(i));
        const char32_t c =
            decodes ? VDGraphemes::FirstCodePoint(decoded) : VDGraphemes::FirstCodePoint(text.mid(i));
        const WordBreaker::Step step = word.Next(c, out.size(), noBreaks > 0);
        if (step.breakAt >= 0)
        {
            out.insert(step.breakAt, QChar(kZeroWidthSpace));
            ++inserted;
        }
        if (step.write)
            out += text.mid(i, length);
        i += length;
    }
    return out;
}

// What one table cell (a position of the table's grid) adds to the estimated
// layout work: Qt gives every position of the grid a cell of its own.
constexpr int64_t kCellWork = 256;
// What each pair of an element and a style selector adds: Qt matches every
// selector against every element, and walks up its ancestors (a level of
// them costs about one unit, one of a selector with combinators about twenty,
// counted as 32 to leave room: 64 selectors "x div" over 2,000 <div>s 250
// deep take Qt over a minute, 30 selectors with combinators over 240 <div>s
// 120 deep a second).
constexpr int64_t kSelectorWork = 8;
constexpr int64_t kCombinatorLevelWork = 32;

// Markup from outside rebuilt from what is kept, with the bounds counted
// over what is written: nesting, tables and their cells, the estimated
// layout work.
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
            const Element& element = token.kind == MarkupTokens::Text ? kOtherElement : ElementOf(token.name);
            if (m_hidden != nullptr)
            {
                if (token.kind == MarkupTokens::Close && &element == m_hidden)
                    m_hidden = nullptr;
                continue;
            }
            if (m_inStyle)
            {
                if (token.kind == MarkupTokens::Close && element.Has(StyleSheet))
                    EndStyleSheet();
                else if (token.kind == MarkupTokens::Text) // Qt reads "<!-- … -->" in it as a comment
                    m_styleSheet += written;
                continue;
            }
            if (token.kind == MarkupTokens::Text)
            {
                if (StandsInTableOutsideCells(written))
                    OpenTag(kTextCell, ElementOf(u"td"), {});
                m_characters += written.size();
                Write(written, 0);
            }
            else if (token.kind == MarkupTokens::Open)
                OpenTag(token, element, tokens.Attributes());
            else if (token.kind == MarkupTokens::Close)
                CloseTag(element);
        }
        if (m_inStyle)
            EndStyleSheet();
        m_open.CloseAll();
        WriteClosed();
        int64_t inserted = 0;
        QString breakable = BreakableMarkup(m_out, inserted);
        // The break opportunities count as text at the deepest weight: the
        // markup rebuilt again counts no more than this.
        AddWork(inserted << VDOutsideMarkup::MaximumTableDepth);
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

    // Whether text stands in a table with no cell yet, or in a row with no
    // cell yet: Qt drops it there (where markup closed the table before it,
    // as Qt closes it, the text stands after the table), so it gets a cell
    // of its own.
    bool StandsInTableOutsideCells(QStringView text) const
    {
        if (m_open.Tables() == 0)
            return false;
        const Element* nearest = m_open.Nearest(Cell | Caption | Row | TableRole | Section);
        if (nearest == nullptr || !(nearest->Has(TableRole) ? m_tables.back().grid == 0
                                    : nearest->Has(Row)     ? m_tables.back().rowColumns == 0
                                                            : false))
            return false;
        return std::any_of(text.begin(), text.end(), [](QChar c) { return !c.isSpace(); });
    }

    // The tag of the cell such text gets.
    inline static const MarkupTokens::Token kTextCell = {MarkupTokens::Open, u"td", false, 0, 0};

    void AddWork(int64_t work)
    {
        m_work += work;
        if (m_work > VDOutsideMarkup::MaximumLayoutWork)
            m_failed = true;
    }

    void Write(QStringView text, int64_t extra)
    {
        m_out += text;
        AddWork((int64_t(text.size()) + extra) * Weight());
        if (m_extent.With(m_characters) > VDOutsideMarkup::MaximumExtent)
            m_failed = true;
    }

    // Writes an element's tag (one opened or one without children) at the
    // given depth: its characters and what matching the style sheets
    // against it costs.
    void WriteElement(const QString& tag, int depth)
    {
        Write(tag, kTagWork);
        AddWork(m_rules.selectors * (kSelectorWork + depth) +
                m_rules.combinators * depth * kCombinatorLevelWork);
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
        if (m_cells > VDOutsideMarkup::MaximumCells)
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
    bool ListItemFits() { return ++m_lists.back() <= VDOutsideMarkup::MaximumListItems; }

    // Writes the end of every element the model closed: rebuilt markup
    // closes all it opens, so that Qt nests it as counted here.
    void WriteClosed()
    {
        const std::vector<const Element*> closed = m_open.TakeClosed();
        // Each end weighs as the tables still open after it, as when it is
        // read closing one element.
        int tables = m_open.Tables();
        for (const Element* element : closed)
            tables += element->Has(TableRole) ? 1 : 0;
        for (const Element* element : closed)
        {
            tables -= element->Has(TableRole) ? 1 : 0;
            const QString tag = QLatin1String("</") + QLatin1String(element->name) + u'>';
            m_out += tag;
            AddWork(int64_t(tag.size()) << tables);
        }
        m_tables.resize(size_t(m_open.Tables()));
        m_lists.resize(size_t(m_open.Lists()));
    }

    // Writes an element's tag, closing first what it closes (unless
    // closing is false: it opens where it stands).
    void WriteOpen(const Element& element, const QString& tag, bool closing = true)
    {
        if (closing)
            m_open.PopFor(element);
        WriteClosed();
        m_open.Push(element);
        WriteElement(tag, m_open.Depth());
        m_tables.resize(size_t(m_open.Tables()));
        m_lists.resize(size_t(m_open.Lists()));
        if (m_open.Tables() > VDOutsideMarkup::MaximumTableDepth ||
            m_open.Depth() > VDOutsideMarkup::MaximumElementDepth)
            m_failed = true;
    }

    // A tag that is left out where Qt would end a line or a cell at it: a
    // space, so that the words around it stay apart.
    void LeaveOut(const Element& element)
    {
        if (element.Has(Block | Cell | Section | Caption) && !m_out.isEmpty() && !m_out.endsWith(u' '))
            Write(u" ", 0);
    }

    void OpenTag(const MarkupTokens::Token& token, const Element& element,
                 const std::vector<MarkupTokens::Attribute>& attributes)
    {
        if (!token.selfClosed && element.Has(Hidden))
        {
            m_hidden = &element;
            return;
        }
        if (!token.selfClosed && element.Has(StyleSheet))
        {
            m_inStyle = true;
            return;
        }
        // The document's own element is kept only as the first one, for its
        // direction.
        if (!element.Has(Kept) || (element.Has(Root) && (m_open.Depth() > 0 || m_root)))
            return LeaveOut(element);
        m_root = true;
        const bool cell = element.Has(Cell);
        const bool tablePart = element.Has(Cell | Row | Section | Caption);
        if (tablePart && m_open.Tables() == 0)
            return Write(u" ", 0); // a table's part outside any table: its text stays
        // A definition's parts close what lies inside the nearest list of
        // definitions; not across a table's edge.
        if (element.Has(Term | Definition) && m_open.IsOpen(ElementOf(u"dl")))
        {
            const Element* nearest = m_open.Nearest(Definitions | TableRole);
            if (nearest != nullptr && nearest->Has(TableRole))
                return LeaveOut(element);
        }
        // A table in a table (or its row or part) but in none of its cells:
        // Qt nests it in the table's last cell, closed or not, and the
        // table's own end still closes it; in a table without a cell yet it
        // puts the nested table's rows into the table around it, so there it
        // is left out and they are counted there.
        bool inLastCell = false;
        if (element.Has(TableRole) && m_open.Tables() > 0)
        {
            const Element* nearest = m_open.Nearest(Cell | Caption | Row | TableRole | Section);
            if (nearest == nullptr || !nearest->Has(Cell | Caption))
            {
                if (m_tables.back().grid == 0)
                    return Write(u" ", 0);
                inLastCell = true;
            }
        }
        if (cell && !m_open.InRow())
        {
            WriteOpen(ElementOf(u"tr"), QStringLiteral("<tr>"));
            StartRow();
        }
        if (cell &&
            (m_tables.back().droppingCells || m_tables.back().rowColumns >= VDOutsideMarkup::MaximumColumns))
        {
            // Cells past the bound: their text joins the row's last cell.
            m_tables.back().droppingCells = true;
            return Write(u" ", 0);
        }
        if (element.Has(Item) && m_open.Lists() > 0 && !ListItemFits())
            return WriteElement(QStringLiteral("<br>"),
                                m_open.Depth() + 1); // items past the bound: lines of the list's last item
        if (element.Has(Empty) && QLatin1String(element.name) == QLatin1String("img") &&
            ++m_images > VDOutsideMarkup::MaximumImages)
            return;

        QString tag = u'<' + QLatin1String(element.name);
        int64_t colspan = 1;
        int64_t rowspan = 1;
        for (const MarkupTokens::Attribute& attribute : attributes)
            for (const auto& known : kKeptAttributes)
            {
                if (!Is(attribute.name, known.name))
                    continue;
                // The document's element keeps its direction only.
                if (element.Has(Root) && known.kind != ValueKind::Keyword)
                    break;
                QString value =
                    KeptAttributeValue(known.kind, AttributeValue(attribute.value), m_fonts, m_extent);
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
            colspan = std::min(colspan, VDOutsideMarkup::MaximumColumns - m_tables.back().rowColumns);
            if (colspan > 1)
                tag += QLatin1String(" colspan=\"") + QString::number(colspan) + u'"';
            if (rowspan > 1)
                tag += QLatin1String(" rowspan=\"") + QString::number(rowspan) + u'"';
        }
        if (element.Has(Empty))
            return WriteElement(tag + u'>', m_open.Depth() + 1);
        WriteOpen(element, tag + u'>', !inLastCell);
        if (element.Has(Row))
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
            CloseTag(element);
    }

    void CloseTag(const Element& element)
    {
        if (!element.Has(Kept) || !m_open.IsOpenWithinTable(element))
            return;
        if (element.Has(Cell) && m_tables.back().droppingCells)
            return; // the end of a dropped cell
        if (element.Has(Item) && m_open.Lists() > 0 && m_lists.back() > VDOutsideMarkup::MaximumListItems)
            return; // the end of a dropped item
        m_open.Close(element);
        WriteClosed();
    }

    void EndStyleSheet()
    {
        m_inStyle = false;
        const QString sheet = KeptStyleSheet(m_styleSheet, m_rules, m_fonts, m_extent);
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
    StyleRules m_rules;
    const Element* m_hidden = nullptr; // the element whose content is dropped (script, title)
    bool m_inStyle = false;
    bool m_root = false; // an element was written: <html> is no longer the first
    QString m_styleSheet;
    FontVariants m_fonts;
    Extent m_extent;
    int64_t m_characters = 0; // of text
    bool m_failed = false;
};

} // namespace

std::optional<QString> VDOutsideMarkup::BoundedMarkup(QStringView markup)
{
    return MarkupRebuilder(markup).Rebuilt();
}

bool VDOutsideMarkup::IsBoundedMarkup(QStringView markup)
{
    return BoundedMarkup(markup).has_value();
}

QString VDOutsideMarkup::PlainTextOfMarkup(QStringView markup)
{
    // The markup's text, read no further than BoundedPlainText reads it and
    // the code point after that, or up to the paragraph end it would cut at.
    constexpr qsizetype kRead = MaximumPlainTextLength + 3;
    QString text;
    text.reserve(std::min<qsizetype>(markup.size(), kRead + 16));
    bool space = false;              // white space pending before the next word
    bool line = false;               // a line end pending before the next word
    const Element* hidden = nullptr; // the element whose content is not text (style, script, title)
    int lines = 1;
    const auto endLine = [&text, &space, &line]
    {
        space = false;
        line = !text.isEmpty();
    };
    // Whether the text goes on (past its last line it stops at that line's end).
    const auto put = [&text, &space, &line, &lines](QStringView written)
    {
        if (line)
        {
            text += u'\n';
            line = false;
            if (++lines > MaximumPlainLines)
                return false;
        }
        else if (space && !text.isEmpty())
            text += u' ';
        space = false;
        text += written;
        return true;
    };
    MarkupTokens tokens(markup);
    MarkupTokens::Token token;
    bool reading = true;
    while (reading && text.size() < kRead && tokens.Next(token))
    {
        if (token.kind == MarkupTokens::Open)
        {
            const Element& element = ElementOf(token.name);
            if (hidden == nullptr && !token.selfClosed && element.Has(Hidden | StyleSheet))
                hidden = &element;
            if (element.Has(Block))
                endLine();
            else if (element.Has(Cell))
                space = !text.isEmpty() && !line;
        }
        else if (token.kind == MarkupTokens::Close)
        {
            const Element& element = ElementOf(token.name);
            if (hidden != nullptr && &element == hidden)
                hidden = nullptr;
            else if (element.Has(Block))
                endLine();
        }
        else if (token.kind == MarkupTokens::Text && hidden == nullptr)
        {
            const auto collapses = [](QChar c) { return c.isSpace() && c != QChar(0x00A0); };
            for (qsizetype i = token.begin; reading && i < token.end && text.size() < kRead;)
            {
                const QChar c = markup[i];
                if (collapses(c))
                {
                    space = true;
                    ++i;
                    continue;
                }
                QString decoded;
                const int used = c == u'&' ? DecodeEntity(markup.left(token.end), i, decoded) : 0;
                if (used > 0)
                {
                    reading = put(decoded);
                    i += used;
                    continue;
                }
                // A run of characters as they are, up to white space or an entity.
                qsizetype run = i + 1;
                const qsizetype stop = std::min(token.end, i + std::max<qsizetype>(1, kRead - text.size()));
                while (run < stop && !collapses(markup[run]) && markup[run] != u'&')
                    ++run;
                reading = put(markup.mid(i, run - i));
                i = run;
            }
        }
    }
    return BoundedPlainText(text);
}

QString VDOutsideMarkup::WithBreakableWords(QStringView text)
{
    QString broken;
    broken.reserve(text.size() + text.size() / MaximumWordLength);
    WordBreaker word;
    qsizetype copied = 0; // the text before it is in broken
    for (qsizetype i = 0; i < text.size();)
    {
        const QStringView rest = text.mid(i);
        const qsizetype length = VDGraphemes::FirstCodePointLength(rest);
        const WordBreaker::Step step =
            word.Next(VDGraphemes::FirstCodePoint(rest), broken.size() + (i - copied));
        if (step.breakAt >= 0 || !step.write)
        {
            broken += text.mid(copied, i - copied);
            copied = step.write ? i : i + length;
            if (step.breakAt >= 0)
                broken.insert(step.breakAt, QChar(kZeroWidthSpace));
        }
        i += length;
    }
    broken += text.mid(copied);
    return broken;
}

QString VDOutsideMarkup::BoundedPlainText(QStringView text)
{
    // What lies past the length bound is cut whatever it holds; the code
    // point after it tells whether the cut falls inside a cluster.
    const qsizetype read = std::min<qsizetype>(text.size(), MaximumPlainTextLength + 1);
    return WithBoundedParagraphs(WithBreakableWords(text.left(read)), read < text.size(), text.mid(read, 2));
}

QString VDOutsideMarkup::PlainPageText(const QString& text)
{
    qsizetype end = std::min<qsizetype>(text.size(), MaximumPageTextLength);
    int lines = 1;
    for (qsizetype i = 0; i < end; ++i)
        if (text[i] == QLatin1Char('\n') && ++lines > MaximumPageTextLines)
            end = i;
    if (end == text.size())
        return text;
    // Cut by length: where the cluster it falls into starts.
    if (text[end] != QLatin1Char('\n'))
        end = ClusterStart(text, end);
    return text.left(end) + QLatin1Char('\n') + QStringView(PlainTextCutLine).toString();
}
