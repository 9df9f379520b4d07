// CAnnotationLinebased: the base of every stroked page object. It adds a
// stroke width, a dash style and a cap code for each end (with the custom
// line cap that draws it) to CAnnotationBase, and the SVG vocabulary for
// them: the stroke attributes, "marker-start" / "marker-end" references and
// the `marker` definitions they point to. It draws nothing and has no
// element of its own.
#pragma once

#include "pages/AnnotationBase.h"
#include "platform/core/AtlString.h"

#include <memory>

class VDCustomLineCap;
class VDPen;

class CAnnotationLinebased : public CAnnotationBase
{
public:
    explicit CAnnotationLinebased(IAnnotationOwner* owner);
    ~CAnnotationLinebased() override;

    HRESULT SetProperty(const CAnnProp* value) override;
    HRESULT GetProperty(CAnnProp* value) override;
    HRESULT LoadFromElement(TiXmlElement* element) override;
    HRESULT SetStrokePoints(const POINT* points, int count, uint32_t colour, float width,
                            int transparency) override;

    // The stroke attributes of the element being written, then the shared
    // attributes; `width` stands for the stroke width where given (nothing
    // of the object changes meanwhile).
    HRESULT WriteStrokeAttributes(int mode, IVeltraXMLWriter* writer);
    HRESULT WriteStrokeAttributes(int mode, IVeltraXMLWriter* writer, int32_t width);
    // Save mode 4: the `marker` elements the last WriteStrokeAttributes
    // referred to.
    HRESULT WriteMarkerDefinitions(int mode, IVeltraXMLWriter* writer);

    int32_t GetStrokeWidth() const { return m_strokeWidth; }
    int32_t GetDashStyle() const { return m_dashStyle; }
    int32_t GetStartCap() const { return m_startCap; }
    int32_t GetEndCap() const { return m_endCap; }
    VDCustomLineCap* GetStartLineCap() const { return m_startLineCap.get(); }
    VDCustomLineCap* GetEndLineCap() const { return m_endLineCap.get(); }
    const CAtlStringA& GetStartMarkerId() const { return m_startMarkerId; }
    const CAtlStringA& GetEndMarkerId() const { return m_endMarkerId; }

protected:
    void SetStartCap(int32_t code);
    void SetEndCap(int32_t code);
    // Puts the dash style and the cap objects on a pen.
    void ApplyStrokeStyle(VDPen* pen) const;

    int32_t m_strokeWidth;
    int32_t m_dashStyle;
    int32_t m_startCap;
    int32_t m_endCap;
    std::shared_ptr<VDCustomLineCap> m_startLineCap;
    std::shared_ptr<VDCustomLineCap> m_endLineCap;
    CAtlStringA m_startMarkerId;
    CAtlStringA m_endMarkerId;
};

// The cap codes that have a marker: 0x11 square to 0x14 arrow.
bool IsAnchorCap(int32_t code);
// The current number of the marker kind the attribute and cap select, then
// one more for the next call (process-wide, never reset).
int NextMarkerNumber(const char* attributeName, int32_t capCode);
// Writes name="url(#<id>)" with a fresh id for the cap, kept in `id`.
HRESULT WriteMarkerReference(IVeltraXMLWriter* writer, const char* attributeName, int32_t capCode,
                             CAtlStringA* id);
// One `marker` element filled with the colour (0x00BBGGRR).
HRESULT WriteMarkerDefinition(IVeltraXMLWriter* writer, const char* id, int32_t capCode, uint32_t colour);
