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
// are answered as QImage.
//
// Like every QTextDocument, it belongs to the thread that created it.
#pragma once

#include <QTextDocument>

class QUrl;

class CSafeTextDocument : public QTextDocument
{
    Q_OBJECT

public:
    explicit CSafeTextDocument(QObject* parent = nullptr);
    ~CSafeTextDocument() override;

    // Whether name is one of the program's own resources (":/…", "qrc:/…").
    static bool IsOwnResource(const QUrl& name);

protected:
    QVariant loadResource(int type, const QUrl& name) override;
};
