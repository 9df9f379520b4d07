// CoAnnotationCollection: the group (type 5), a set of page objects handled
// as one. Written as a `g` element of class "group" whose children carry the
// group's rotation in their own geometry; reached by the rest of the suite
// through IAnnotation4List.
#pragma once

#include "pages/CompoundAnnotation.h"

class CoAnnotationCollection : public CCompoundAnnotation, public IAnnotation4List
{
public:
    explicit CoAnnotationCollection(IAnnotationOwner* owner);
    ~CoAnnotationCollection() override;

    // IUnknown (both interfaces)
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IAnnotation4List
    int GetCount() override;
    CComPtr<IAnnotation4Base> GetAt(int index) override;
    int IndexOf(IAnnotation4Base* object) override;
    HRESULT Remove(IAnnotation4Base* object) override;
    HRESULT GetSnapHintChild(CComPtr<IAnnotation4Base>* out) override;
    // Index -1 or beyond the end appends; another negative index is refused.
    HRESULT Add(IAnnotation4Base* object, int index) override;
    HRESULT AddAll(IAnnotation4List* list) override;
    HRESULT Clear() override;

    // IAnnotation4Base
    HRESULT SetProperty(const CAnnProp* value) override;
    HRESULT GetProperty(CAnnProp* value) override;
    HRESULT LoadFromElement(TiXmlElement* element) override;
    HRESULT SaveSvg(int mode, IVeltraXMLWriter* writer, int pageArgument) override;
    HRESULT SetStrokePoints(const POINT* points, int count, uint32_t colour, float width,
                            int transparency) override;
    RECT GetBounds(bool withHandles, float zoom) override;
    HRESULT EraseAtPoint(int x, int y, int size, RECT* repaint) override;
    HRESULT EraseInRegion(const VDRegion* region, RECT* repaint) override;
    HRESULT EraseAlongSweep(const VDPointF& a, const VDPointF& b, const VDPointF& c, const VDPointF& d,
                            RECT* repaint) override;
    HRESULT GetStrokePointsEx(bool rotate, CAtlArray<InkPoint>* points, bool native) override;
    HRESULT GetInkData(bool* piecesMade, CAnnotationArray* pieces) override;
    HRESULT RenderIndicatorHighlight(VDGraphicsContext* context, float zoom, uint32_t startTick) override;
    HRESULT RenderHyperlinkIndicator(VDGraphicsContext* context, float zoom) override;
    HRESULT RenderSoundIndicator(VDGraphicsContext* context, float zoom) override;
    int GetAnnotationType() override { return AnnotationTypeGroup; }
    bool MustSaveAsImage(int mode) override;
    // The group's own rectangle with its members' stroke reach, turned with
    // it: what it draws, without the margin of five member stroke widths
    // that widens its bounds for hit tests.
    RECT GetPictureBounds() override;

    // Adds the object (and first, for a group, its own members) to the
    // member list and raises the largest member stroke width.
    void RegisterMember(IAnnotation4Base* object);
    size_t GetMemberCount() const { return m_members.GetCount(); }
    IAnnotation4Base* GetMember(size_t index) const { return m_members[index]; }

private:
    HRESULT AddWithoutBounds(IAnnotation4Base* object, int index);
    // Maps a child's repaint rectangle from the group's frame to the page.
    RECT MapChildRect(const RECT& rect);

    CAtlArray<IAnnotation4Base*> m_members;
    int32_t m_largestMemberWidth;
};

// Appends the source's points to the destination; the destination's former
// count, or -1 (nothing appended) when it cannot grow.
int AppendStrokePoints(CAtlArray<InkPoint>* destination, const CAtlArray<InkPoint>& source);
