// Small helpers shared by the page tests.
#pragma once

#include "pages/AnnotationFactory.h"
#include "pages/AnnotationProperties.h"
#include "pages/tests/support/TestAnnotation.h"
#include "platform/xml/XmlHelpers.h"

#include <QString>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace pagestest
{

// One parsed element kept alive with its document.
struct Element
{
    // The parsed document lives in this struct, so root is valid only while the Element exists; a
    // parse failure is reported as a non-fatal expectation and root is then whatever RootElement
    // returns.
    explicit Element(const std::string& xml)
    {
        EXPECT_EQ(ParseXmlText(document, xml.c_str()), S_OK) << xml;
        root = document.RootElement();
    }
    TiXmlDocument document;
    TiXmlElement* root = nullptr;
};

// A test object held by one reference.
struct Held
{
    // The new object starts with one reference that the destructor releases; copying is deleted so
    // that release cannot happen twice.
    explicit Held(int type = AnnotationTypeShape, IAnnotationOwner* owner = nullptr)
        : object(new CTestAnnotation(owner, type))
    {
    }
    ~Held() { object->Release(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    CTestAnnotation* operator->() const { return object; }
    CTestAnnotation* object;
};

inline std::string Utf8(const CAtlString& text)
{
    return QString(text).toStdString();
}

inline std::string SaveText(IAnnotation4Base* object, int mode)
{
    CAtlStringA text;
    EXPECT_EQ(SaveAnnotationToXmlText(object, &text, mode), S_OK);
    return text.GetString();
}

// hr is optional, and the value is converted with Utf8 even when the get fails.
inline std::string GetString(IAnnotation4Base* object, int id, HRESULT* hr = nullptr)
{
    CStringProp p(id);
    HRESULT r = object->GetProperty(&p);
    if (hr)
        *hr = r;
    return Utf8(p.value);
}

inline int32_t GetLong(IAnnotation4Base* object, int id)
{
    // Seeded with 12345 so a get that leaves the value untouched is visible in the result.
    CLongProp p(id, 12345);
    EXPECT_EQ(object->GetProperty(&p), S_OK) << id;
    return p.value;
}

} // namespace pagestest
