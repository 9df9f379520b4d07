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
// Markup from outside is also bounded before Qt sees it. Qt's layout time
// doubles with each level of nested tables (20 levels of 15 bytes each take
// seconds), and its parser walks the open elements for every element, so
// thousands of unclosed tags take seconds too; lists, block quotes and divs
// cost nothing at any depth that the element bound lets through (measured).
// IsBoundedMarkup scans the text once, the way Qt's parser splits it into
// tags, and answers false when tables nest deeper than MaximumTableDepth,
// elements deeper than MaximumElementDepth, or the layout work it estimates
// (each character and tag weighted by 2 to the power of its table depth)
// exceeds MaximumLayoutWork. Such markup is shown as its text with the tags
// stripped (PlainTextOfMarkup): the words of a licence stay readable, which
// the markup's source would not be. SetOutsideHtml does both for markup
// handed to this document; a text view that shows outside text uses the
// same two functions.
//
// Like every QTextDocument, it belongs to the thread that created it.
#pragma once

#include <QHash>
#include <QString>
#include <QStringView>
#include <QTextDocument>
#include <QVariant>

#include <cstdint>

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

    // Whether markup stays within the bounds above: a scan of the text, no
    // parsing or layout by Qt.
    static bool IsBoundedMarkup(QStringView markup);
    // The text of markup without its tags: block elements end lines,
    // entities are decoded, comments, style sheets and scripts are dropped.
    // Linear in the markup, at most as long.
    static QString PlainTextOfMarkup(QStringView markup);

    // Sets markup from outside: as HTML when it is bounded, else as the plain
    // text of it. Returns whether it was set as HTML.
    bool SetOutsideHtml(const QString& markup);

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    // What was answered, by kind and resource path: own resources that
    // loaded and the refused point (not every refused name: those come from
    // outside and are not bounded in number).
    QHash<QString, QVariant> m_answers;
};
