// The TinyXML helpers over an arbitrary document: parse, read every
// attribute with every typed reader, walk paths and write the tree back.
#include "platform/xml/XmlHelpers.h"
#include "testing/FuzzMaxLen.h"

#include <cstdint>
#include <string>

namespace
{

// Recursion stops at depth 200 so deeply nested input cannot exhaust the stack. A null element,
// such as the root of a document with no element, returns at once.
void Visit(TiXmlElement* element, int depth)
{
    if (element == nullptr || depth > 200)
        return;
    // One set of outputs is reused for every attribute. The values read are discarded; only the
    // reading is exercised.
    CAtlStringA a;
    CAtlString w;
    float f;
    int32_t i;
    bool b;
    uint32_t c;
    CAtlArray<CAtlStringA> list;
    for (TiXmlAttribute* attr = element->FirstAttribute(); attr; attr = attr->Next())
    {
        const char* name = attr->Name();
        GetXmlAttributeStringA(element, name, a);
        GetXmlAttributeString(element, name, w);
        GetXmlAttributeFloat(element, name, f);
        GetXmlAttributeInt(element, name, i);
        GetXmlAttributeBool(element, name, b);
        GetXmlAttributeColor(element, name, c);
        GetXmlListAttribute(element, name, list);
        // When either data-URI reader succeeds, a holds the base64 text. The buffer is length / 4
        // * 3 + 3 bytes, e.g. 8 characters give 6 + 3 = 9.
        if (SUCCEEDED(GetXmlDataUriAttribute(element, name, a)) ||
            SUCCEEDED(GetXmlFlashDataUri(element, name, a)))
        {
            std::string out(size_t(a.GetLength()) / 4 * 3 + 3, '\0');
            size_t n = 0;
            Base64Decode(a, size_t(a.GetLength()), reinterpret_cast<unsigned char*>(&out[0]), out.size(), &n);
        }
    }
    GetXmlElementText(element, w);
    GetXmlElementTextA(element, a);
    CAtlArray<TiXmlAttribute*> attributes;
    GetXmlElementAttributes(element, attributes);
    CAtlArray<TiXmlElement*> children;
    GetXmlChildElements(element, children);
    for (size_t k = 0; k < children.GetCount(); ++k)
        Visit(children[k], depth + 1);
    if (TiXmlElement* first = GetXmlFirstChildElement(element))
    {
        // A path from the first child's name, e.g. <p> gives "/p/p", looks up a grandchild of the
        // same name.
        std::string path = std::string("/") + first->Value() + "/" + first->Value();
        CAtlArray<TiXmlElement*> found;
        FindXmlElementsByPath(element, found, path.c_str());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    return VxFuzzDefaultMaxLen(argc, argv, 256 * 1024);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    TiXmlDocument document;
    if (FAILED(ParseXmlText(document, text.c_str())))
        return 0;
    TiXmlElement* root = document.RootElement();
    Visit(root, 0);
    CAtlStringA serialised;
    // The tree is written back after the full walk, so serialisation sees the document the readers
    // have read.
    GetXmlElementAsText(root, serialised);
    return 0;
}
