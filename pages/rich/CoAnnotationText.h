// CoAnnotationText: the text page object (type 1), a box of rich text,
// optionally set inside a shape (a "textshape" group). It owns its text as
// one CTextProperties, draws it scaled to the box, writes the `text` element
// and has the text laid out again when its width or format changes.
#pragma once

#include "pages/AnnotationBase.h"
#include "pages/AnnotationProperties.h"
#include "pages/rich/RichTextRuns.h"

#include <memory>

// Property 24: the shape behind a text and the text area inside the box as
// fractions of its width and height. Read, the shape comes with its own
// reference (the pointer holds it).
class CTextShapeProp : public CAnnProp
{
public:
    CTextShapeProp() : CAnnProp(24) {}

    CAnnProp* Clone() const override { return new CTextShapeProp(*this); }
    bool Equals(const CAnnProp& other) const override;
    void SetDefault() override;
    CAnnProp& CopyValue(const CAnnProp& other) override;

    CComPtr<IAnnotation4Base> shape;
    float layoutX = 0;
    float layoutY = 0;
    float layoutWidth = 1;
    float layoutHeight = 1;

protected:
    CTextShapeProp(const CTextShapeProp&) = default;
};

class CoAnnotationText : public CAnnotationBase
{
public:
    explicit CoAnnotationText(IAnnotationOwner* owner);
    ~CoAnnotationText() override;

    HRESULT SetProperty(const CAnnProp* value) override;
    HRESULT GetProperty(CAnnProp* value) override;
    HRESULT LoadFromElement(TiXmlElement* element) override;
    HRESULT SaveSvg(int mode, IVeltraXMLWriter* writer, int pageArgument) override;
    RECT GetBounds(bool withHandles, float zoom) override;
    HRESULT Render(VDGraphicsContext* context, float clipX, float clipY, float clipWidth, float clipHeight,
                   int flag, float zoom) override;
    HRESULT BeginCreate(VDGraphicsContext* context, float x, float y, int keyState, float zoom) override;
    HRESULT ContinueCreate(VDGraphicsContext* context, float x, float y, int keyState, float zoom,
                           RECT* repaint) override;
    HRESULT EndCreate(VDGraphicsContext* context, float x, float y, float zoom) override;
    HRESULT SetBoundsLTRB(float left, float top, float right, float bottom) override;
    // Its move changes more than the rectangle: a caller moves it back.
    bool KeepGeometry(CAtlArray<float>* kept) override
    {
        CAnnotationBase::KeepGeometry(kept);
        return false;
    }
    HRESULT SetRotation(float degrees) override;
    int GetAnnotationType() override { return AnnotationTypeText; }
    bool MustSaveAsImage(int mode) override;
    void GetMinimumSize(float* width, float* height) override;
    int HitTestBody(const VDPointF& point, float zoom, int flags) override;
    void DeflateForStroke(VDRectF& rect, float zoom) override;
    void InflateForStroke(VDRectF& rect, float zoom) override;

    // Editor pixels drawn per text unit: the text area's width over the
    // text's edit width (1 for a text without width, 0.1 at the least).
    float GetTextScale() const;
    void FitBoxToText();
    const CTextProperties& Content() const { return *m_content; }
    IAnnotation4Base* Shape() const { return m_shape; }

private:
    // Colour (id 0) or the whole format (id 26) applied to all text.
    HRESULT ApplyFormat(const CTextCharFormat& format);
    void ReplaceContent(CTextProperties* content);
    HRESULT DragCreate(VDGraphicsContext* context, float x, float y, int keyState, float zoom, RECT* repaint,
                       bool forward);
    float ShapeMargin();

    std::unique_ptr<CTextProperties> m_content;
    CComPtr<IAnnotation4Base> m_shape;
    float m_layoutX = 0;
    float m_layoutY = 0;
    float m_layoutWidth = 1;
    float m_layoutHeight = 1;
    bool m_creating = false;
    VDPointF m_createStart;
    VDPointF m_createEnd;
};

// The transform of a `text` element: "translate(%.0f,%.0f) rotate(%.0f,%.0f,%.0f)
// scale(%.3f,%.3f)", written and read without regard to the process locale.
// Reading stops at the first mismatch; values behind it keep theirs.
CAtlStringA FormatTextTransform(float tx, float ty, float angle, float cx, float cy, float sx, float sy);
void ScanTextTransform(const char* text, float values[7]);
