// Markup from outside the program (a collection's licence and about texts,
// texts of a download or a service, the HTML of gallery content laid out as
// page text) before Qt's rich text sees it: the one home of the rebuild, the
// plain-text fallback, the word breaker and every bound they keep.
//
// BoundedMarkup keeps only a short list of elements, attributes and style
// properties (what a licence, an about text, a word processor's export or a
// lesson page's text needs; the text of everything else stays) and clamps
// every length and count that Qt turns into layout work or memory (the
// Maximum… constants below; an image 4,194,304 pixels wide or margins of
// 20,000,000 pixels take Qt minutes, a colspan of a million a megabyte a
// row). Each element name is resolved once to a record of its role (kept,
// block, cell, table, list, …) in one table. Style sheets keep rules of plain
// selectors with kept declarations; links to others are dropped. It then
// counts the bounds over what it wrote, the way Qt's parser nests it, and
// gives nothing when markup goes past one of them: such markup is shown as
// its text with the tags stripped (PlainTextOfMarkup), so the words of a
// licence stay readable. Every function here is linear in the markup.
//
// These bounds are the cheap first filter. Qt's layout has costs no estimate
// foresees, so markup they let through is laid out once more by a child
// process with the limits below before a window gets it.
#pragma once

#include "platform/core/SanitizedBuild.h"

#include <QString>
#include <QStringView>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace VDOutsideMarkup
{

// ---- What markup laid out as rich text stays within ------------------------

// Tables nested deeper than this (Qt's layout time doubles with each level;
// a licence or a lesson page needs two or three).
constexpr int MaximumTableDepth = 8;
// Elements nested (or left open) deeper than this (Qt's parser walks the
// open elements for every element).
constexpr int MaximumElementDepth = 256;
// The estimated layout work: about a second of layout on the GUI thread;
// 8 MiB of text without tables, 32 KiB inside eight nested tables. Each
// character and tag weighs 2 to the power of its table depth; each position
// of a table's grid, and each element by the style selectors it is matched
// against and its depth (Qt walks an element's ancestors for every
// selector, and further for a selector with combinators), adds its cost.
constexpr int64_t MaximumLayoutWork = int64_t(1) << 23;
// Table cells of the document in all (Qt fills every position of a grid).
constexpr int MaximumCells = 8192;
// Columns of a row, and the largest colspan and rowspan (cells past them
// join the row's last cell).
constexpr int MaximumColumns = 64;

// The pixels the kept lengths of a document stack up to: its margins,
// paddings, heights and line heights in pixels, and its characters of text
// weighed by the largest font size it names past an ordinary 16 pixels
// (half of what Qt's fixed-point layout holds: past that it never ends).
constexpr double MaximumExtent = double(1 << 24);

// ---- Lengths and counts clamped on the way through --------------------------

// Lengths in pixels that rebuilt markup keeps at most: the width and height
// of images, tables, cells and rules (or 100 %); margins, paddings, indents,
// borders, cell padding and spacing (margins and indents either way); font
// sizes in pixels and points (sizes in em or percent at most
// MaximumRelativeFontSize percent of the enclosing one); line heights (or
// 1000 %); letter and word spacing (in pixels or points, or 400 %). Lengths
// in cm, mm, in and pc are clamped as their pixels, other lengths in em and
// ex as at a 16-pixel font. Indent steps of Qt's own markup stop at
// MaximumIndentSteps, style sheets at MaximumStyleRules rules.
constexpr int MaximumBoxLength = 2048;
constexpr int MaximumSpacing = 512;
constexpr int MaximumFontSize = 144;
constexpr int MaximumRelativeFontSize = 400;
constexpr int MaximumLineHeight = 512;
constexpr int MaximumLetterSpacing = 64;
constexpr int MaximumIndentSteps = 16;
constexpr int MaximumStyleRules = 64;
// Distinct font families, sizes, weights and letter and word spacings a
// document keeps in all; a new one past these is dropped (every one is a
// font Qt looks up and sets up).
constexpr int MaximumFontVariants = 16;
// Names in one list of font families (Qt sets up a font for each name of
// the list for every paragraph that uses it: 10,000 names over 8,000
// paragraphs take seconds and gigabytes); the names past it are dropped.
constexpr int MaximumFontFamilies = 8;
// Items of one list (Qt takes time by the square of them; items past this
// become lines of the last one) and images of a document (the same for
// images in one paragraph; past this they are dropped).
constexpr int MaximumListItems = 1000;
constexpr int MaximumImages = 100;
// Characters of a word before a break opportunity (a zero-width space) goes
// in, at the next grapheme cluster boundary: Qt lays out a word in time by
// the square of its length, in rebuilt markup and plain text alike. A word is
// what Qt will not break: runs joined by no-break spaces and word joiners,
// everything inside <nobr>, a space a combining mark joins.
constexpr int MaximumWordLength = 256;
// Combining marks in a row (Qt shapes a character and its marks as one, in
// time by the square of their number); the marks past it are dropped.
constexpr int MaximumCombiningMarks = 32;

// ---- What plain text shown from outside stays within ---------------------------
//
// Plain text from outside (a text that is no markup, or the text of markup
// shown plain) is laid out by Qt a paragraph at a time, each paragraph whole
// before anything of it is painted: in time by its length, and more so for
// every tab and every change of writing direction in it (each is a run of
// its own), so that one paragraph of a megabyte holds the window for
// seconds. Every paragraph is a block of the document too (a megabyte of
// empty lines is a million of them). So a paragraph longer than
// MaximumPlainLineLength is broken where its last break opportunity lies
// (that white space or zero-width space ends the paragraph), and the text
// is cut past MaximumPlainTextLength characters or MaximumPlainLines
// paragraphs, the cut shown by PlainTextCutLine on a line of its own. Real
// texts (a licence of a megabyte has some tens of thousands of lines of a
// few hundred characters at most) are shown as they are. Paragraphs are
// broken and texts cut only between grapheme clusters (what a reader sees as
// one character: a letter and its marks, a flag, an emoji sequence, a Hangul
// syllable of jamo; drawing/VDGraphemes.h): a cut leaves out the cluster it
// would fall into.

// Bytes of a text of a collection read from its file (licence, about and
// splash text); past it the reader cuts the text and says so in a line.
inline constexpr std::size_t MaximumOutsideTextBytes = std::size_t(1) << 20;
// Characters of plain text shown: a text read up to MaximumOutsideTextBytes
// with its break opportunities and its reader's line stays within it.
constexpr int MaximumPlainTextLength =
    int(MaximumOutsideTextBytes + MaximumOutsideTextBytes / MaximumWordLength + 4096);
// Paragraphs of plain text shown (about a second of the window's thread
// for a document of empty lines, and for page text read back line by line).
constexpr int MaximumPlainLines = 65536;
// Characters of one paragraph of plain text (a paragraph of tabs or of
// runs changing direction this long takes Qt about a tenth of a second).
constexpr int MaximumPlainLineLength = 16384;
// The last line of plain text that was cut.
inline constexpr char16_t PlainTextCutLine[] = u"[\u2026]";
// Page text (gallery HTML made into a text object) is read back from its
// layout into runs of its characters, a line at a time (one shaping of each
// line; about as long again as the layout itself), and the text object keeps
// every run: plain page text keeps at most MaximumPageTextLines paragraphs
// and MaximumPageTextLength characters, the cut shown by PlainTextCutLine. A
// text object on a lesson page holds a few hundred words; these are dozens
// of printed pages.
constexpr int MaximumPageTextLines = 4096;
constexpr int MaximumPageTextLength = 131072;

// ---- Limits of the child process that lays out what passes ------------------
//
// What the bounds above let through is laid out and painted first by the
// child VeltraMarkupLayout (drawing/MarkupLayoutCheck.h), as the last guard:
// only a document it laid out within these limits reaches a window as rich
// text.
//
// Processor time each document may take in the child (a profiling timer
// set before each document ends the child past it). Documents are laid out
// at the width their view shows them at, never below the narrowest width
// the view keeps: an ordinary licence of 1 MiB (headings, paragraphs,
// lists, tables) takes about 1.1 s of it at 240 pixels, 450 KiB 0.7 s, so
// a budget of 1.5 s keeps them rich on a busy machine, and markup that
// never ends is shown plain after it and the child's wait, within about two
// seconds. The child's yes binds its caller too: a view lays a document the
// child passed out at most twice (once in nearly every case) and paints a
// screen of what the child painted whole (installer/wizard/SafeTextView.h),
// so its own work stays within twice the child's, three seconds at the
// most; the page text reads its layout back a line at a time in one
// shaping of each line (pages/rich/TextLayout.h).
//
// The child's budget and its answer's deadline follow the build: a build
// with the address or thread sanitizer runs the child's own code (the
// document's rebuild and the layout it takes part in) 2 to 10 times slower,
// about 5 times for most markup, so its child has ChildBuildSlowdown times
// the time, and decides what the ordinary build's child decides.
inline constexpr int ChildBuildSlowdown = VxSanitizedBuild ? 6 : 1;
inline constexpr std::chrono::milliseconds ChildProcessorTime{1500 * ChildBuildSlowdown};
// Memory the child may hold: its data segment and private mappings.
inline constexpr std::uint64_t ChildMemoryBytes = std::uint64_t(512) << 20;
// The deadline of each answer, the child's start included: the child's own
// processor time, and the time it may be held up otherwise (neither running
// nor waiting for a processor), never the wall clock, which a busy machine
// stretches (COwnProgram::Exchange).
inline constexpr std::chrono::milliseconds ChildAnswerDeadline{5000 * ChildBuildSlowdown};
// Behind that deadline, the wall time a window waits for an answer at the
// most, however the machine's load stretches the child's own time: a child
// given no processor (another user's busy loops on its core, a scheduler
// that runs it only when nothing else would) is stopped then and the text
// shown plain. An ordinary licence of 1 MiB reaches a window through the
// child in about 1.2 s at an ordinary load and in about 14 s beside eight
// busy loops on the child's processor (drawing_markup_layout_child_bench);
// the bound leaves twice that.
inline constexpr std::chrono::milliseconds ChildAnswerWallTime{30000 * ChildBuildSlowdown};
// One child takes this many documents, then a fresh one takes the next (its
// hard processor-time limit is counted for them).
inline constexpr int ChildDocuments = 64;
// Answers kept by the program (a hash of markup, width and font each), so a
// document shown again is not sent again; the oldest go first.
inline constexpr int ChildKeptAnswers = 256;
// Documents past this size (the markup's UTF-8) are refused unsent; widths
// past MaximumLayoutWidth are laid out at it; a view's font is described in
// at most MaximumFontBytes.
inline constexpr std::uint32_t MaximumDocumentBytes = std::uint32_t(64) << 20;
inline constexpr int MaximumLayoutWidth = 100000;
inline constexpr std::uint32_t MaximumFontBytes = 1024;

// ---- The functions -----------------------------------------------------------

// Markup rebuilt from what is kept, its lengths clamped; none when it goes
// past the bounds above.
std::optional<QString> BoundedMarkup(QStringView markup);
// Whether markup stays within the bounds above (BoundedMarkup gives it).
bool IsBoundedMarkup(QStringView markup);
// The text of markup without its tags (block elements end lines, entities
// are decoded, white space runs become one space, comments, style sheets
// and scripts are dropped) as BoundedPlainText gives it: its long words made
// breakable, its paragraphs and length bounded. Reads no more of the markup
// than that keeps; at most as long as the markup but for the break
// opportunities.
QString PlainTextOfMarkup(QStringView markup);
// Plain text with a break opportunity in every word longer than
// MaximumWordLength, between grapheme clusters.
QString WithBreakableWords(QStringView text);
// Plain text from outside as a window shows it: its words made breakable,
// paragraphs past MaximumPlainLineLength broken, cut past
// MaximumPlainTextLength characters or MaximumPlainLines paragraphs (ending
// with PlainTextCutLine then). Linear in the text, and reads no more of it
// than it keeps.
QString BoundedPlainText(QStringView text);
// Plain text as a text object keeps it: text (as BoundedPlainText or
// QTextDocument::toPlainText gives it, paragraphs ended by line feeds) cut
// after MaximumPageTextLines paragraphs or MaximumPageTextLength
// characters (where the grapheme cluster the bound falls into starts),
// whichever comes first, ending with PlainTextCutLine then; text within both
// is given back as it is.
QString PlainPageText(const QString& text);

} // namespace VDOutsideMarkup
