// The rich-text model of a text object: a CTextProperties owns paragraphs, a
// paragraph owns lines, a line owns runs, and a run is a stretch of text in
// one character format at one position. Formats carry a mask of the
// attributes that hold for the whole stretch they describe.
#pragma once

#include "drawing/VDTypes.h"
#include "platform/core/AtlArray.h"
#include "platform/core/AtlString.h"
#include "platform/core/WinTypes.h"

#include <cstdint>

class IVeltraXMLWriter;
class VDGraphicsContext;
class CHiddenTextEditor;
class QTextCharFormat;
class TiXmlElement;

namespace TextFormatMask
{
enum : uint32_t
{
    Bold = 0x00000001,
    Italic = 0x00000002,
    Underline = 0x00000004,
    StrikeOut = 0x00000008,
    Subscript = 0x00010000,
    Superscript = 0x00020000,
    CharSet = 0x08000000,
    Face = 0x20000000,
    Color = 0x40000000,
    Size = 0x80000000,
    All = 0xE803000F,
};
} // namespace TextFormatMask

namespace TextJustification
{
enum : int32_t
{
    Left = 0,
    Right = 1,
    Center = 2,
    Full = 3,
};
} // namespace TextJustification

class CTextCharFormat
{
public:
    CTextCharFormat() { Clear(); }
    CTextCharFormat(const CAtlString& faceName, uint8_t charSet, float size, bool bold, bool italic,
                    bool underline, uint32_t color);

    void Clear();
    // Same look: sizes within 0.01, flags, colour and face (case-sensitive).
    // Masks, character sets, script sizes and offsets are not compared.
    bool Equals(const CTextCharFormat& other) const;
    // Narrows the mask to the attributes both share; changes no value.
    void IntersectWith(const CTextCharFormat& other);
    // The colour, or 0xFFFFFFFE when it is not common.
    uint32_t GetColor() const;
    // "Face - size" with the size truncated.
    CAtlString GetDescription() const;
    // The editor's character format of every attribute (the mask is not read).
    QTextCharFormat ToQTextCharFormat() const;
    static CTextCharFormat FromQTextCharFormat(const QTextCharFormat& format);

    uint32_t m_mask;
    float m_scriptSize;
    float m_baselineOffset;
    float m_size;
    CAtlString m_faceName;
    uint32_t m_color;
    bool m_bold;
    bool m_italic;
    bool m_underline;
    bool m_strikeOut;
    uint8_t m_charSet;
    bool m_subscript;
    bool m_superscript;
};

class CTextRun
{
public:
    CTextRun() = default;

    // A copy of every field but the document position, which is -1.
    CTextRun* Clone() const;
    bool IsBullet() const;
    // Only tabs (true for an empty text).
    bool IsTabs() const;
    bool CanMergeWith(const CTextRun& next) const;
    void SetColorIfWhite(uint32_t color);

    HRESULT WriteSvg(IVeltraXMLWriter* writer, const CTextRun* previous, bool explicitPositions,
                     bool vertical) const;

    // Style bits of the run's font: 1 bold, 2 italic, 4 underline.
    int GetFontStyle() const;
    // Draws the run stretched to its advance width, or a bar at half the
    // opacity when it is smaller than minSize; only when its box meets the
    // clip rectangle. The context's transform is restored.
    void Render(VDGraphicsContext* context, const VDRectF& clip, int opacity, float minSize) const;

    // Inserts the text at the position; gives the position after it (in
    // document positions, UTF-16 units).
    int InsertIntoEditor(CHiddenTextEditor& editor, int position, float scale) const;
    // Fills the run from the character at the position (a surrogate pair is
    // one character); gives the document positions it covers.
    int ReadFromEditor(CHiddenTextEditor& editor, int position, float scale);
    HRESULT ReadSvg(TiXmlElement* element, bool vertical);

    float m_x = 0;
    float m_y = 0;
    CTextCharFormat m_format;
    CAtlString m_text;
    int32_t m_docPosition = -1;
    float m_advanceWidth = 0;
    float m_advanceHeight = 0;
};

class CTextLine
{
public:
    CTextLine() = default;
    ~CTextLine();
    CTextLine(const CTextLine&) = delete;
    CTextLine& operator=(const CTextLine&) = delete;

    CTextLine* Clone() const;
    CAtlString GetText() const;
    CTextCharFormat GetCommonFormat() const;
    void SetColorIfWhite(uint32_t color);
    size_t GetRunCount() const { return m_runs.GetCount(); }
    // Puts a bullet run in front of the line's runs. Throws std::exception on
    // a line without runs, before anything changes.
    void InsertBullet(int32_t justification, bool vertical);
    // Some run starts left of the run before it.
    bool NeedsExplicitPositions() const;

    HRESULT WriteSvg(IVeltraXMLWriter* writer, bool vertical) const;
    HRESULT ReadSvg(TiXmlElement* element, bool vertical);

    // Extents along and across the line (-1 and -10000 mark a line without
    // runs where it matters).
    float GetExtent(bool vertical) const;
    float GetVerticalExtent(bool vertical) const;
    // Moves runs by d where they stay right of / below 0.
    void ShiftLeft(float d);
    void ShiftUp(float d);

    int InsertIntoEditor(CHiddenTextEditor& editor, int position, float scale) const;
    // Reads one visual line; gives the position past it or -1.
    int ReadFromEditor(CHiddenTextEditor& editor, int position, bool& paragraphEnds, float scale);
    // Measures each run's width and puts all runs on the lowest baseline.
    void Measure(CHiddenTextEditor& editor);

    CAtlArray<CTextRun*> m_runs;
};

class CTextParagraph
{
public:
    CTextParagraph() = default;
    ~CTextParagraph();
    CTextParagraph(const CTextParagraph&) = delete;
    CTextParagraph& operator=(const CTextParagraph&) = delete;

    CTextParagraph* Clone() const;
    CAtlString GetText() const;
    CTextCharFormat GetCommonFormat() const;
    void SetColorIfWhite(uint32_t color);
    size_t GetRunCount() const;

    HRESULT WriteSvg(IVeltraXMLWriter* writer, bool vertical) const;
    HRESULT ReadSvg(TiXmlElement* element, bool vertical);

    float GetVerticalExtent(bool vertical) const;
    // The extent of the only line when the paragraph is one line with the
    // expected justification (right when allRight), else -1.
    float GetSingleLineExtent(bool allRight) const;
    bool NeedsFixedWidth(bool allRight) const;
    void ShiftLeft(float d);
    void ShiftUp(float d);

    int InsertIntoEditor(CHiddenTextEditor& editor, int position, bool breakAfter, float scale) const;
    // Gives the position where the next paragraph starts, or -1.
    int ReadFromEditor(CHiddenTextEditor& editor, int position, float scale);

    CAtlArray<CTextLine*> m_lines;
    int32_t m_justification = TextJustification::Left;
    bool m_bullet = false;
};

class CTextProperties
{
public:
    CTextProperties() = default;
    ~CTextProperties();
    CTextProperties(const CTextProperties&) = delete;
    CTextProperties& operator=(const CTextProperties&) = delete;

    CTextProperties* Clone() const;
    // Paragraph texts joined with one line feed between two paragraphs.
    CAtlString GetText() const;
    // Recomputes the format common to all runs (kept when there are none).
    void UpdateCommonFormat();
    void SetColorIfWhite(uint32_t color);

    HRESULT WriteSvg(IVeltraXMLWriter* writer) const;
    HRESULT ReadSvg(TiXmlElement* element);

    bool IsAllRightAligned() const;
    // The box keeps its width: set so, or some paragraph wraps or is
    // justified other than all the others' common left or right.
    bool HasFixedWidth() const;
    void SetFixedWidth(float width);
    // Shrinks the width to single-line content; never widens.
    void FitWidth();
    void FitHeight();
    bool HasOverlappingRuns() const;
    float GetEditWidth() const { return m_editWidth; }
    float GetEditHeight() const { return m_editHeight; }

    int InsertIntoEditor(CHiddenTextEditor& editor, float scale) const;
    int ReadFromEditor(CHiddenTextEditor& editor, float scale);
    // Draws every run whose baseline lies above layoutHeight; within a line
    // the first run at or below it ends that line.
    void DrawRuns(VDGraphicsContext* context, const VDRectF& clip, float layoutWidth, float layoutHeight,
                  int opacity, float minSize) const;

    CAtlArray<CTextParagraph*> m_paragraphs;
    float m_editWidth = 800;
    float m_editHeight = 0;
    bool m_fixedWidth = false;
    CTextCharFormat m_commonFormat;
    bool m_vertical = false;
};
