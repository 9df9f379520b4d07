// CoAnnotationQuestionChoice: a question (type 14) or one answer choice of a
// question (type 13). A compound of exactly two parts, the label part first
// and the body part second, carrying the question metadata as one XML
// element that it stores and writes back without reading it.
#pragma once

#include "pages/CompoundAnnotation.h"

class CoAnnotationQuestionChoice : public CCompoundAnnotation, public IAnnotation4List
{
public:
    CoAnnotationQuestionChoice(int typeCode, IAnnotationOwner* owner);
    ~CoAnnotationQuestionChoice() override;

    // IUnknown (both interfaces)
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IAnnotation4List: always two parts. Add replaces the part at index 0
    // or 1; the rest of the list operations are not supported.
    int GetCount() override { return 2; }
    CComPtr<IAnnotation4Base> GetAt(int index) override;
    int IndexOf(IAnnotation4Base* object) override;
    HRESULT Remove(IAnnotation4Base*) override { return E_NOTIMPL; }
    HRESULT GetSnapHintChild(CComPtr<IAnnotation4Base>*) override { return E_NOTIMPL; }
    HRESULT Add(IAnnotation4Base* object, int index) override;
    HRESULT AddAll(IAnnotation4List*) override { return E_NOTIMPL; }
    HRESULT Clear() override { return E_NOTIMPL; }

    // IAnnotation4Base
    HRESULT SetProperty(const CAnnProp* value) override;
    HRESULT GetProperty(CAnnProp* value) override;
    HRESULT LoadFromElement(TiXmlElement* element) override;
    HRESULT SaveSvg(int mode, IVeltraXMLWriter* writer, int pageArgument) override;
    int GetAnnotationType() override { return m_typeCode; }

    // Appends a part (the builders add the label part, then the body part).
    void AppendPart(IAnnotation4Base* part);
    void SetLabelWidth(int32_t width) { m_labelWidth = width; }
    int32_t GetLabelWidth() const { return m_labelWidth; }
    const CAtlStringA& GetVoteMetadata() const { return m_voteMetadata; }

private:
    CAtlStringA m_voteMetadata;
    int32_t m_typeCode;
    int32_t m_labelWidth = 0;
};

// True when the text is empty or parses as exactly one XML element.
bool IsSingleXmlElement(const char* text);
