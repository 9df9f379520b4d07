/*
 * Keeps a question or answer choice as a two-part compound in the inherited m_children: a label
 * part at index 0 and a body part at index 1. Builders fill the parts with AppendPart; after that,
 * Add can only replace one of them, and replacing the body shifts the label so it stays beside it.
 * One XML fragment of vote metadata is checked by SetProperty, written raw inside a votemetadata
 * element by SaveSvg and read back as text by LoadFromElement. Property queries are split between
 * the base object, the compound and the children.
 */
#include "pages/rich/CoAnnotationQuestionChoice.h"

#include "pages/AnnotationProperties.h"
#include "platform/xml/XmlHelpers.h"
#include "platform/xml/XmlWriter.h"

#include <tinyxml.h>

// Looks only at the top level of the parsed document. Element nodes are counted, a top-level text
// node rejects the input, and other node kinds are passed over. For example "<a/>" gives true,
// while "<a/><b/>", "x<a/>" and unparsable text give false. Null or empty text is accepted, which
// lets SetProperty clear the metadata.
bool IsSingleXmlElement(const char* text)
{
    if (text == nullptr || *text == '\0')
        return true;
    TiXmlDocument document;
    if (FAILED(ParseXmlText(document, text)))
        return false;
    int elements = 0;
    for (TiXmlNode* node = document.FirstChild(); node != nullptr; node = node->NextSibling())
    {
        if (node->ToElement() != nullptr)
            ++elements;
        else if (node->ToText() != nullptr)
            return false;
    }
    return elements == 1;
}

CoAnnotationQuestionChoice::CoAnnotationQuestionChoice(int typeCode, IAnnotationOwner* owner)
    : CCompoundAnnotation(owner), m_typeCode(typeCode)
{
    m_selectionMargin = 0.0f;
    m_classFlagB = false;
}

CoAnnotationQuestionChoice::~CoAnnotationQuestionChoice() = default;

HRESULT CoAnnotationQuestionChoice::QueryInterface(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    if (IsEqualGUID(riid, IID_IAnnotation4List))
    {
        // The reference is taken before the pointer is handed out, as a successful QueryInterface
        // must; the cast selects the list subobject of this object.
        AddRef();
        *object = static_cast<IAnnotation4List*>(this);
        return S_OK;
    }
    return CCompoundAnnotation::QueryInterface(riid, object);
}

ULONG CoAnnotationQuestionChoice::AddRef()
{
    return CCompoundAnnotation::AddRef();
}

ULONG CoAnnotationQuestionChoice::Release()
{
    return CCompoundAnnotation::Release();
}

CComPtr<IAnnotation4Base> CoAnnotationQuestionChoice::GetAt(int index)
{
    // An index out of range yields an empty pointer rather than an error.
    if (index < 0 || size_t(index) >= m_children.GetCount())
        return CComPtr<IAnnotation4Base>();
    return m_children[size_t(index)];
}

int CoAnnotationQuestionChoice::IndexOf(IAnnotation4Base* object)
{
    if (m_children.GetCount() > 0 && m_children[0] == object)
        return 0;
    if (m_children.GetCount() > 1 && m_children[1] == object)
        return 1;
    return 0;
}

HRESULT CoAnnotationQuestionChoice::Add(IAnnotation4Base* object, int index)
{
    // Add never grows the list. The index must be 0 or 1 and must already hold a part, so a
    // compound that has not yet received both parts from AppendPart refuses index 1.
    if (index < 0 || index > 1 || object == nullptr || size_t(index) >= m_children.GetCount())
        return E_INVALIDARG;
    // Replacing the body moves the label so its left edge sits scale × labelWidth to the left of
    // the new body's left edge. The scale is read from the body still in place, and a text body
    // answers PropFloat29 with its text scale. Example: new body left 100, scale 0.5, labelWidth
    // 40 and label left 50 give an offset of 100 - 20 - 50 = 30. Only l0 and l are used; t, r and
    // b are scratch.
    if (index == 1 && m_children.GetCount() > 1)
    {
        float l0 = 0, t = 0, r = 0, b = 0;
        m_children[0]->GetBoundsLTRB(&l0, &t, &r, &b);
        float l = 0;
        object->GetBoundsLTRB(&l, &t, &r, &b);
        CFloatProp scale(PropFloat29, 0.0f);
        if (FAILED(m_children[1]->GetProperty(&scale)))
            scale.value = 0.0f;
        m_children[0]->Offset(l - scale.value * float(m_labelWidth) - l0, 0);
    }
    m_children[size_t(index)] = object;
    return RecalculateBounds();
}

void CoAnnotationQuestionChoice::AppendPart(IAnnotation4Base* part)
{
    m_children.Add(CComPtr<IAnnotation4Base>(part));
}

HRESULT CoAnnotationQuestionChoice::SetProperty(const CAnnProp* value)
{
    if (value == nullptr)
        return E_POINTER;
    if (value->id == PropStringA64)
    {
        const CStringAProp* p = dynamic_cast<const CStringAProp*>(value);
        if (p == nullptr)
            return E_INVALIDARG;
        // The fragment goes into the page as markup: only one element.
        if (!IsSingleXmlElement(p->value.GetString()))
            return E_INVALIDARG;
        // An empty string passes the check and leaves no metadata, so GetProperty then answers
        // E_NOTIMPL and SaveSvg writes no votemetadata element.
        m_voteMetadata = p->value;
        return S_OK;
    }
    return CAnnotationBase::SetProperty(value);
}

HRESULT CoAnnotationQuestionChoice::GetProperty(CAnnProp* value)
{
    if (value == nullptr)
        return E_POINTER;
    switch (value->id)
    {
    // These ids are answered by the base object itself, not gathered from the parts.
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 10:
    case 11:
    case 12:
    case 14:
    case 34:
    case 47:
    case 48:
    case 63:
        return CAnnotationBase::GetProperty(value);
    case PropStrokeExtent:
    case PropChildList:
        return CCompoundAnnotation::GetProperty(value);
    // Always reported as not groupable.
    case PropGroupable:
        if (CBoolProp* p = dynamic_cast<CBoolProp*>(value))
            p->value = false;
        return S_OK;
    // S_FALSE signals that at least one part is a metafile object; S_OK means none is.
    case PropHasMetafileChild:
        for (size_t i = 0; i < m_children.GetCount(); ++i)
            if (m_children[i] && m_children[i]->GetAnnotationType() == AnnotationTypeMetafile)
                return S_FALSE;
        return S_OK;
    case PropStringA64:
    {
        // E_NOTIMPL tells the caller there is no metadata to read.
        if (m_voteMetadata.IsEmpty())
            return E_NOTIMPL;
        CStringAProp* p = dynamic_cast<CStringAProp*>(value);
        if (p == nullptr)
            return E_INVALIDARG;
        p->value = m_voteMetadata;
        return S_OK;
    }
    default:
        return GetChildrenProperty(value);
    }
}

HRESULT CoAnnotationQuestionChoice::SaveSvg(int mode, IVeltraXMLWriter* writer, int pageArgument)
{
    if (writer == nullptr)
        return E_POINTER;
    if (MustSaveAsImage(mode))
        return SaveAsImageElement(writer);
    WriteHyperlinkStart(mode, writer, pageArgument);
    writer->StartElement("g");
    writer->WriteAttribute("class", m_typeCode == AnnotationTypeQuestion ? "question" : "questionchoice");
    WriteXmlIntAttribute(writer, "labelwidth", m_labelWidth);
    WriteCommonAttributes(mode, writer);
    if (!m_voteMetadata.IsEmpty())
    {
        writer->StartElement("votemetadata");
        // The fragment is written unescaped, which is why SetProperty admits only a single
        // element.
        writer->WriteRawText(m_voteMetadata.GetString());
        writer->EndElement("votemetadata");
    }
    SaveChildren(mode, writer);
    writer->EndElement("g");
    WriteHyperlinkEnd(mode, writer, pageArgument);
    return S_OK;
}

HRESULT CoAnnotationQuestionChoice::LoadFromElement(TiXmlElement* element)
{
    if (element == nullptr)
        return E_INVALIDARG;
    int32_t labelWidth = 0;
    // A missing or unreadable labelwidth keeps the current width.
    if (SUCCEEDED(GetXmlAttributeInt(element, "labelwidth", labelWidth)))
        m_labelWidth = labelWidth;
    if (TiXmlElement* metadata = GetXmlFirstChildElement(element, "votemetadata"))
    {
        // Only the first child element of votemetadata is kept, turned back into markup text; an
        // empty votemetadata clears the stored value.
        m_voteMetadata.Empty();
        if (TiXmlElement* fragment = GetXmlFirstChildElement(metadata))
            GetXmlElementAsText(fragment, m_voteMetadata);
    }
    const HRESULT hr = CCompoundAnnotation::LoadFromElement(element);
    if (FAILED(hr))
        return hr;
    // The parts come from the compound loader, and anything but exactly a label and a body rejects
    // the element.
    if (m_children.GetCount() != 2)
        return E_INVALIDARG;
    return RecalculateBounds();
}
