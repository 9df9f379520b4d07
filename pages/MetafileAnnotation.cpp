/*
 * Keeps the parts of a metafile picture in step when its appearance changes, and loads and saves
 * the picture. SetProperty and GetProperty send colour settings to the parts instead of the
 * picture: fill goes only to parts that report a fill, and opacity and the ids IsHandedOn accepts
 * go to every part. The plain colour is refused both ways. LoadFromElement lets the compound base
 * read the parts, then drops parts that are single points and recomputes the bounds. SaveSvg
 * writes the parts inside a `g`, or writes a picture instead when MustSaveAsImage asks for one.
 */
#include "pages/MetafileAnnotation.h"

#include "pages/AnnotationProperties.h"
#include "platform/xml/XmlWriter.h"

namespace
{

// Property ids that SetProperty hands unchanged to every part instead of keeping them on the
// picture.
bool IsHandedOn(int id)
{
    switch (id)
    {
    case 49:
    case 50:
    case 51:
    case 52:
    case 53:
    case 55:
        return true;
    default:
        return false;
    }
}

// A part that does not answer PropBool32 keeps the default false and so counts as unfilled.
bool IsFilledPart(IAnnotation4Base* part)
{
    CBoolProp filled(PropBool32, false);
    part->GetProperty(&filled);
    return filled.value;
}

} // namespace

HRESULT CoAnnotationMetafile::SetProperty(const CAnnProp* value)
{
    if (value == nullptr)
        return E_INVALIDARG;
    int id = value->id;
    if (id == PropColor)
        return E_NOTIMPL;
    if (id == PropFillColor)
    {
        for (size_t i = 0; i < m_children.GetCount(); ++i)
        {
            if (IsFilledPart(m_children[i]))
                m_children[i]->SetProperty(value);
        }
        return S_OK;
    }
    if (id == PropOpacity || IsHandedOn(id))
    {
        for (size_t i = 0; i < m_children.GetCount(); ++i)
            m_children[i]->SetProperty(value);
        return S_OK;
    }
    // Other ids skip CCompoundAnnotation and go straight to CAnnotationBase, so they change the
    // picture itself and not its parts.
    return CAnnotationBase::SetProperty(value);
}

HRESULT CoAnnotationMetafile::GetProperty(CAnnProp* value)
{
    if (value == nullptr)
        return E_INVALIDARG;
    int id = value->id;
    if (id == PropColor)
        return E_NOTIMPL;
    if (id == PropFillColor)
    {
        for (size_t i = 0; i < m_children.GetCount(); ++i)
        {
            if (IsFilledPart(m_children[i]))
                return m_children[i]->GetProperty(value);
        }
        return E_NOTIMPL;
    }
    if (id == PropOpacity)
    {
        // Opacity is read from the first part alone, because SetProperty gives every part the same
        // value.
        if (m_children.IsEmpty())
            return E_NOTIMPL;
        return m_children[0]->GetProperty(value);
    }
    return CCompoundAnnotation::GetProperty(value);
}

HRESULT CoAnnotationMetafile::LoadFromElement(TiXmlElement* element)
{
    CCompoundAnnotation::LoadFromElement(element);
    // Walking from the end lets RemoveAt close each gap without moving a part that has not been
    // visited yet. Only a part whose left equals its right and whose top equals its bottom is
    // dropped; a line with no width but some height stays.
    for (size_t i = m_children.GetCount(); i-- > 0;)
    {
        float l = 0.0f, t = 0.0f, r = 0.0f, b = 0.0f;
        m_children[i]->GetBoundsLTRB(&l, &t, &r, &b);
        if (l == r && t == b)
            m_children.RemoveAt(i);
    }
    RecalculateBounds();
    return S_OK;
}

HRESULT CoAnnotationMetafile::SaveSvg(int mode, IVeltraXMLWriter* writer, int pageArgument)
{
    if (writer == nullptr)
        return E_INVALIDARG;
    if (MustSaveAsImage(mode))
        return SaveAsImageElement(writer);
    // The link start is written before the `g` and the link end after it, so the hyperlink
    // encloses the whole picture.
    HRESULT hr = WriteHyperlinkStart(mode, writer, pageArgument);
    if (FAILED(hr))
        return hr;
    hr = writer->StartElement("g");
    if (SUCCEEDED(hr))
        hr = writer->WriteAttribute("class", "metafile");
    if (FAILED(hr))
        return hr;
    WriteCommonAttributes(mode, writer);
    SaveChildren(mode, writer);
    hr = writer->EndElement("g");
    if (SUCCEEDED(hr))
        hr = WriteHyperlinkEnd(mode, writer, pageArgument);
    return FAILED(hr) ? hr : S_OK;
}
