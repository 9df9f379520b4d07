// A text document for rich text that comes from outside the program (a
// collection's licence and about texts, texts of a download or a service, the
// HTML of gallery content laid out as page text).
//
// Qt's rich text loads what the markup names: <img src>, style-sheet links
// and background images are read from the file system while the text is laid
// out, on the GUI thread; a FIFO there blocks the window for good and a device
// such as /dev/zero is read until memory runs out. CSafeTextDocument answers
// only the program's own compiled-in resources (":/…" and "qrc:/…") and nothing
// else: no files, no data: addresses, no network, not the loader of the view
// that owns it. An image it refuses is a transparent point, so Qt never falls
// back to reading the name itself as a file.
//
// A text view takes it as its document before the text is set; the hidden
// editor that lays out page text holds one. Labels, tree items and message
// boxes that show outside text take it as plain text instead (Qt::PlainText).
// It needs no application object: off the GUI thread, or without one, images
// are answered as QImage. The program's own images are decoded once per
// document and kept; the refused point is made once per document.
//
// Markup from outside is also rebuilt and bounded before Qt sees it.
// BoundedMarkup keeps only a short list of elements, attributes and style
// properties (what a licence, an about text or a lesson page's text needs;
// the text of everything else stays) and clamps every length and count that
// Qt turns into layout work or memory: image, table and cell sizes, spans,
// cell padding and spacing, borders, margins, paddings, indents, font sizes,
// line heights, letter and word spacing, the fonts, list items and images a
// document names, the length of a word (the Maximum… constants below; an
// image 4,194,304 pixels wide or margins of 20,000,000 pixels take Qt
// minutes, a colspan of a million a megabyte a row). Style sheets keep rules
// of plain selectors with kept declarations; links to others are dropped.
// It then counts the bounds over what it wrote, the way Qt's parser nests
// it: tables nested deeper than MaximumTableDepth (Qt's layout time doubles
// with each level), elements deeper than MaximumElementDepth (its parser
// walks the open elements for every element), cells per row past
// MaximumColumns (their text joins the row's last cell), table cells of the
// document past MaximumCells (Qt fills every position of a table's grid), and
// the estimated layout work past MaximumLayoutWork (each character and tag
// weighted by 2 to the power of its table depth, each grid position and each
// pair of element and style rule by its cost). Markup past these bounds is
// shown as its text with the tags stripped (PlainTextOfMarkup): the words of
// a licence stay readable, which the markup's source would not be.
// Because Qt's layout has costs no estimate foresees, markup within the
// bounds is then laid out and painted first by a child process under a
// processor-time and memory limit (MarkupLayoutCheck.h), at the narrowest
// width its view allows; markup the child did not lay out within them is
// shown as its plain text too. SetOutsideHtml does all of this for markup
// handed to this document, SetOutsideText for any text from outside; every
// view and the hidden page-text editor show outside text through them.
//
// Like every QTextDocument, it belongs to the thread that created it.
#pragma once

#include <QHash>
#include <QString>
#include <QStringView>
#include <QTextDocument>
#include <QVariant>

#include <cstdint>
#include <optional>

class QUrl;

class CSafeTextDocument : public QTextDocument
{
    Q_OBJECT

public:
    explicit CSafeTextDocument(QObject* parent = nullptr);
    ~CSafeTextDocument() override;

    // Whether name is one of the program's own resources (":/…", "qrc:/…").
    static bool IsOwnResource(const QUrl& name);

    // Deeper nested tables than this are not laid out as rich text (a
    // licence or a lesson page needs two or three).
    static constexpr int MaximumTableDepth = 8;
    // Nor elements nested (or left open) deeper than this.
    static constexpr int MaximumElementDepth = 256;
    // Nor markup whose estimated layout work exceeds this: about a second of
    // layout on the GUI thread; 8 MiB of text without tables, 32 KiB inside
    // eight nested tables.
    static constexpr int64_t MaximumLayoutWork = int64_t(1) << 23;
    // Nor markup whose tables have more cells than this in all.
    static constexpr int MaximumCells = 8192;
    // Columns of a row, and the largest colspan and rowspan.
    static constexpr int MaximumColumns = 64;

    // Lengths in pixels that rebuilt markup keeps at most: the width and
    // height of images, tables, cells and rules (or 100 %); margins,
    // paddings, indents, borders, cell padding and spacing (margins and
    // indents either way); font sizes (in pixels or points only: sizes in em
    // or percent multiply through nested elements); line heights (or
    // 1000 %); letter and word spacing (in pixels or points, or 400 %). Other
    // lengths in em and ex are clamped as at a 16-pixel font. Indent steps of Qt's own markup stop at
    // MaximumIndentSteps, style sheets at MaximumStyleRules rules.
    static constexpr int MaximumBoxLength = 2048;
    static constexpr int MaximumSpacing = 512;
    static constexpr int MaximumFontSize = 144;
    static constexpr int MaximumLineHeight = 512;
    static constexpr int MaximumLetterSpacing = 64;
    static constexpr int MaximumIndentSteps = 16;
    static constexpr int MaximumStyleRules = 64;
    // Distinct font families, sizes, weights and letter and word spacings a
    // document keeps in all; a new one past these is dropped (every one is a
    // font Qt looks up and sets up).
    static constexpr int MaximumFontVariants = 16;
    // Items of one list (Qt takes time by the square of them; items past
    // this become lines of the last one) and images of a document (the same
    // for images in one paragraph; past this they are dropped).
    static constexpr int MaximumListItems = 1000;
    static constexpr int MaximumImages = 100;
    // Characters of a word before a break opportunity (a zero-width space)
    // goes in: Qt lays out a word in time by the square of its length, in
    // rebuilt markup and plain text alike.
    static constexpr int MaximumWordLength = 256;

    // Markup rebuilt from what is kept, its lengths clamped; none when it
    // goes past the bounds above. Linear in the markup.
    static std::optional<QString> BoundedMarkup(QStringView markup);
    // Whether markup stays within the bounds above (BoundedMarkup gives it).
    static bool IsBoundedMarkup(QStringView markup);
    // The text of markup without its tags: block elements end lines,
    // entities are decoded, comments, style sheets and scripts are dropped,
    // long words made breakable. Linear in the markup, at most as long but
    // for the break opportunities.
    static QString PlainTextOfMarkup(QStringView markup);
    // Plain text with a break opportunity in every word longer than
    // MaximumWordLength.
    static QString WithBreakableWords(QStringView text);

    // The width outside markup is checked at when the caller does not know
    // the narrowest width of its view and the document has no text width.
    static constexpr int DefaultNarrowestWidth = 100;

    // Sets markup from outside: rebuilt as HTML when it is bounded and the
    // child laid it out within its limits at narrowestWidth (0: the
    // document's text width, else DefaultNarrowestWidth) in this document's
    // default font; else as the plain text of it. Blocks until the child
    // answers or its deadline passes (a few seconds at most). Returns
    // whether it was set as HTML.
    bool SetOutsideHtml(const QString& markup, int narrowestWidth = 0);
    // Sets any text from outside: markup (when Qt::mightBeRichText takes it
    // for markup) through SetOutsideHtml, other text as plain text with
    // breakable words. Returns whether it was set as HTML.
    bool SetOutsideText(const QString& text, int narrowestWidth = 0);

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    // What was answered, by kind and resource path: own resources that
    // loaded and the refused point (not every refused name: those come from
    // outside and are not bounded in number).
    QHash<QString, QVariant> m_answers;
};
