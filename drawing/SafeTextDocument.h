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
// Markup from outside is also rebuilt and bounded before Qt sees it
// (drawing/OutsideMarkup.h: what is kept, every bound, the plain-text
// fallback). Because Qt's layout has costs no estimate foresees, markup
// within the bounds is then laid out and painted first by a child process
// under a processor-time and memory limit (MarkupLayoutCheck.h: one child
// for the program's run, each document sent once), at the width its view
// shows it at; markup the child did not lay out within
// them is shown as its plain text too. SetOutsideHtml does all of this for
// markup handed to this document, SetOutsideText for any text from outside;
// every view and the hidden page-text editor show outside text through them.
//
// A view that is not on screen yet lays its document out at every width it
// passes through while its dialog is built (the document's own width, the
// widget's first default width, its final width, then once more when the
// scroll bar appears): each time the whole of a long paragraph or a table.
// HoldLayout keeps the document from being laid out at all until
// ReleaseLayout, which lays it out once, at the width its view set last
// (installer/wizard/SafeTextView.h releases it when the view is shown).
//
// Like every QTextDocument, it belongs to the thread that created it.
#pragma once

#include "drawing/OutsideMarkup.h"

#include <QAbstractTextDocumentLayout>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringView>
#include <QTextDocument>
#include <QVariant>

#include <cstdint>
#include <optional>

class IMarkupLayoutCheck;
struct MarkupLayoutAnswer;
class QUrl;

class CSafeTextDocument : public QTextDocument
{
    Q_OBJECT

public:
    explicit CSafeTextDocument(QObject* parent = nullptr);
    ~CSafeTextDocument() override;

    // Whether name is one of the program's own resources (":/…", "qrc:/…").
    static bool IsOwnResource(const QUrl& name);

    // The bounds of markup from outside (drawing/OutsideMarkup.h says what
    // each one bounds).
    static constexpr int MaximumTableDepth = VDOutsideMarkup::MaximumTableDepth;
    static constexpr int MaximumElementDepth = VDOutsideMarkup::MaximumElementDepth;
    static constexpr int64_t MaximumLayoutWork = VDOutsideMarkup::MaximumLayoutWork;
    static constexpr int MaximumCells = VDOutsideMarkup::MaximumCells;
    static constexpr int MaximumColumns = VDOutsideMarkup::MaximumColumns;
    static constexpr double MaximumExtent = VDOutsideMarkup::MaximumExtent;
    static constexpr int MaximumBoxLength = VDOutsideMarkup::MaximumBoxLength;
    static constexpr int MaximumSpacing = VDOutsideMarkup::MaximumSpacing;
    static constexpr int MaximumFontSize = VDOutsideMarkup::MaximumFontSize;
    static constexpr int MaximumRelativeFontSize = VDOutsideMarkup::MaximumRelativeFontSize;
    static constexpr int MaximumLineHeight = VDOutsideMarkup::MaximumLineHeight;
    static constexpr int MaximumLetterSpacing = VDOutsideMarkup::MaximumLetterSpacing;
    static constexpr int MaximumIndentSteps = VDOutsideMarkup::MaximumIndentSteps;
    static constexpr int MaximumStyleRules = VDOutsideMarkup::MaximumStyleRules;
    static constexpr int MaximumFontVariants = VDOutsideMarkup::MaximumFontVariants;
    static constexpr int MaximumFontFamilies = VDOutsideMarkup::MaximumFontFamilies;
    static constexpr int MaximumListItems = VDOutsideMarkup::MaximumListItems;
    static constexpr int MaximumImages = VDOutsideMarkup::MaximumImages;
    static constexpr int MaximumWordLength = VDOutsideMarkup::MaximumWordLength;
    static constexpr int MaximumCombiningMarks = VDOutsideMarkup::MaximumCombiningMarks;

    // The functions of drawing/OutsideMarkup.h, for the callers of this
    // document.
    static std::optional<QString> BoundedMarkup(QStringView markup)
    {
        return VDOutsideMarkup::BoundedMarkup(markup);
    }
    static bool IsBoundedMarkup(QStringView markup) { return VDOutsideMarkup::IsBoundedMarkup(markup); }
    static QString PlainTextOfMarkup(QStringView markup)
    {
        return VDOutsideMarkup::PlainTextOfMarkup(markup);
    }
    static QString WithBreakableWords(QStringView text) { return VDOutsideMarkup::WithBreakableWords(text); }

    // The width outside markup is checked at when the caller does not know
    // the width its view shows it at and the document has no text width.
    static constexpr int DefaultNarrowestWidth = 100;

    // Sets markup from outside: rebuilt as HTML when it is bounded and the
    // child laid it out within its limits at readingWidth (the width the
    // view shows it at, never below the narrowest it keeps; 0: the
    // document's text width, else DefaultNarrowestWidth) in this document's
    // default font; else as the plain text of it. The child is check (null:
    // the run's, CMarkupLayoutCheck::OfThisRun). Blocks until the child
    // answers or its deadline or wall time passes (a document
    // answered before is not sent again). Returns whether it was set as
    // HTML.
    bool SetOutsideHtml(const QString& markup, int readingWidth = 0, IMarkupLayoutCheck* check = nullptr);
    // Sets any text from outside: markup (when Qt::mightBeRichText takes it
    // for markup) through SetOutsideHtml, other text as plain text with
    // breakable words, bounded paragraphs and length (BoundedPlainText).
    // Returns whether it was set as HTML.
    bool SetOutsideText(const QString& text, int readingWidth = 0, IMarkupLayoutCheck* check = nullptr);
    // Asks the markup child (null: the run's) about text from outside ahead
    // of showing it, as SetOutsideText would ask for a document whose
    // default font is font at readingWidth (plain text asks nothing): the
    // answer is kept, so showing the text later waits for nothing. Blocks as
    // SetOutsideHtml.
    static void CheckOutsideTextAhead(const QString& text, int readingWidth, const QFont& font,
                                      IMarkupLayoutCheck* check = nullptr);
    // The height the child gave the markup set last at the width it laid it
    // out at; -1 when it was set plain or the height is not known.
    int CheckedHeight() const { return m_checkedHeight; }
    // When the markup set last went plain because the child decided nothing
    // (it could not be started, or took too long): the one line that says
    // why and what to do, for the window to show with it; else empty.
    const QString& ChildNotice() const { return m_childNotice; }

    // Nothing of the document is laid out until ReleaseLayout (see above).
    void HoldLayout();
    // Lays the held document out at the page size set last; nothing when it
    // is not held.
    void ReleaseLayout();
    bool LayoutHeld() const;

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    // What the child (null: the run's) answered for kept markup.
    static MarkupLayoutAnswer ChildAnswer(const QString& kept, int width, const QFont& font,
                                          IMarkupLayoutCheck* check);

    // What was answered, by kind and resource path: own resources that
    // loaded and the refused point (not every refused name: those come from
    // outside and are not bounded in number).
    QHash<QString, QVariant> m_answers;
    int m_checkedHeight = -1;
    QString m_childNotice;
    // The held layout while it is the document's.
    QPointer<QAbstractTextDocumentLayout> m_heldLayout;
};
