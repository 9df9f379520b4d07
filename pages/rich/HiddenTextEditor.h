// The hidden editor that lays rich text out: a document with its own cursor
// and the geometry of a parentless text editor (frame 1, document margin 4).
// It needs no application object, so each thread may lay out with its own.
// The HTML it is given may come with gallery content: its document loads no
// image or style sheet the markup names (CSafeTextDocument).
#pragma once

#include "drawing/SafeTextDocument.h"
#include "pages/rich/RichTextRuns.h"

#include <QFontMetricsF>
#include <QHash>
#include <QRect>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextDocument>
#include <memory>
#include <unordered_map>
#include <vector>

class CHiddenTextEditor
{
public:
    enum WrapMode
    {
        NoWrap,
        FixedPixelWidth,
    };
    // How reading back asks for carets and lines: in one pass per visual
    // line (every layout operation), or position by position through the
    // block layout and character by character, as each step is defined (to
    // compare the two).
    enum class Reading
    {
        OnePassPerLine,
        PositionByPosition,
    };
    static constexpr int kFrameWidth = 1;
    static constexpr int kDocumentMargin = 4;

    explicit CHiddenTextEditor(Reading reading = Reading::OnePassPerLine);
    CHiddenTextEditor(const CHiddenTextEditor&) = delete;
    CHiddenTextEditor& operator=(const CHiddenTextEditor&) = delete;

    Reading ReadingMode() const { return m_reading; }
    void SetGeometry(int x, int y, int width, int height);
    // FixedPixelWidth wraps at the given pixel width, as a text editor does.
    void SetLineWrap(WrapMode mode, int width = 0);
    int Width() const { return m_geometry.width(); }
    int FrameWidth() const { return kFrameWidth; }
    QRect Geometry() const { return m_geometry; }

    CSafeTextDocument* Document() { return &m_document; }
    QTextCursor& Cursor() { return m_cursor; }
    // The caret rectangle at the position in whole pixels of the viewport.
    // The carets of a visual line are taken from one pass over the line,
    // the x QTextLine::cursorToX gives each of them (read position by
    // position: CursorRectDirect).
    QRect CursorRect(int position);
    // The left edges of the caret rectangles of the positions from..to-1,
    // which lie on one visual line: CursorRect(p).left() for each.
    std::vector<int>& CaretLefts(int from, int to);
    // The caret rectangle at the position asked of the block layout for
    // this one position.
    QRect CursorRectDirect(int position);
    // Applies the format to the whole document.
    void MergeFormatToAll(const QTextCharFormat& format);
    // Lays the whole document out now.
    void EnsureLayout();
    // The document's plain text (separators as line feeds), kept until the
    // document changes.
    const QString& PlainText();
    // The line of the block layout that holds the position of the block
    // (QTextLayout::lineForTextPosition, found by halving).
    static QTextLine LineForTextPosition(const QTextLayout& layout, int position);

    // What reading back learnt of the fragment it read last: its range,
    // format, font and metrics at the reading scale.
    struct FragmentCache
    {
        int start = -1;
        int end = -1;
        float scale = 0;
        QTextCharFormat format;
        QFont font;
        std::unique_ptr<QFontMetricsF> metrics;
        // What every character of the fragment reads the same: its run
        // format, and descent plus leading.
        CTextCharFormat runFormat;
        // Counts the run formats read: equal counts, the same format.
        unsigned formatCount = 0;
        float belowBaseline = 0;
        // Left bearings of the Latin-1 characters asked so far (NaN: not
        // yet), and of the other characters asked so far.
        float bearings[256];
        std::unordered_map<uint32_t, float> otherBearings;
        // Where the search for the next fragment resumes: the block and the
        // fragment found last (a read goes forward through a block; from
        // its start every time, a paragraph of many formats would take time
        // by their square).
        int blockPosition = -1;
        QTextBlock::iterator resume;
    };
    FragmentCache& ReadCache() { return m_readCache; }
    // Metrics of the font that measures runs of this face, point size and
    // style bits (1 bold, 2 italic, 4 underline), kept while runs of the
    // same font follow one another.
    const QFontMetricsF& MeasuringMetrics(const CAtlString& face, float pointSize, int style);
    // The width of a run's text in the measuring font of the last
    // MeasuringMetrics call (MeasureRunText in the editor's geometry); the
    // widths of short texts are kept per font.
    qreal MeasuredWidth(const CAtlString& text);

private:
    // Caret x of every position of one visual line and of the position
    // past it, relative to the block, read in one pass.
    struct LineCarets
    {
        int block = -1;
        int line = -1;
        int revision = -1;
        int from = 0;
        std::vector<qreal> xs;
    };
    void FillLineCarets(const QTextBlock& block, const QTextLine& line);
    struct MeasuringFont
    {
        CAtlString face;
        float pointSize = 0;
        int style = -1;
        QFont font;
        std::unique_ptr<QFontMetricsF> metrics;
        QHash<QString, qreal> widths;
        std::unordered_map<uint32_t, qreal> characterWidths;
    };
    Reading m_reading;
    // The fonts that measured runs last, the one in use first.
    std::vector<std::unique_ptr<MeasuringFont>> m_measuring;
    LineCarets m_lineCarets;
    std::vector<int> m_caretLefts;
    // The block, line and block origin of the last caret asked for; reading
    // asks character after character along the same line.
    QTextBlock m_caretTextBlock;
    int m_caretBlock = -1;
    int m_caretLine = -1;
    int m_caretRevision = -1;
    QPointF m_caretOrigin;
    FragmentCache m_readCache;
    QString m_plain;
    int m_plainRevision = -1;
    CSafeTextDocument m_document;
    QTextCursor m_cursor;
    QRect m_geometry;
};
