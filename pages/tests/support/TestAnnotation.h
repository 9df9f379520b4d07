// Test support: a minimal page object of any type code that saves and loads
// its rectangle and the shared attributes, a fake owner that records the
// tokens it resolves, and registration of the test class in the factory.
#pragma once

#include "pages/AnnotationBase.h"
#include "pages/AnnotationFactory.h"

#include <string>
#include <vector>

namespace pagestest
{

class CTestAnnotation : public CAnnotationBase
{
public:
    CTestAnnotation(IAnnotationOwner* owner, int type) : CAnnotationBase(owner), m_type(type) {}

    HRESULT LoadFromElement(TiXmlElement* element) override;
    HRESULT SaveSvg(int mode, IVeltraXMLWriter* writer, int pageArgument) override;
    HRESULT Render(VDGraphicsContext* context, float clipX, float clipY, float clipWidth, float clipHeight,
                   int flag, float zoom) override;
    int GetAnnotationType() override { return m_type; }

    // The element name (and "class") the test class uses for its type.
    static const char* ElementName(int type);
    static const char* ElementClass(int type);

    // Elements this object was loaded from (names), for the tests.
    std::string loadedFrom;

private:
    int m_type;
};

// Enters CTestAnnotation for the type codes 1 to 14 but 5 and 12, and puts
// the table back as it was when it goes. WhereMissing keeps the library's own
// classes; Everywhere stands in for them too and leaves 5 and 12 empty, so a
// test sees the reader's rules alone.
class TestAnnotationRegistration
{
public:
    enum class StandIns
    {
        WhereMissing,
        Everywhere
    };
    explicit TestAnnotationRegistration(StandIns where = StandIns::WhereMissing);
    ~TestAnnotationRegistration();
    TestAnnotationRegistration(const TestAnnotationRegistration&) = delete;
    TestAnnotationRegistration& operator=(const TestAnnotationRegistration&) = delete;

private:
    AnnotationConstructor m_saved[16];
};

class FakeOwner : public IAnnotationOwner
{
public:
    CVeltraFilePath ResolveFilePath(const CAtlString& token) override;
    HRESULT AddImageFile(const CVeltraFilePath&, CAtlString*, CAtlString*) override { return E_NOTIMPL; }
    VDImage* GetImage(const CAtlString&) override { return nullptr; }
    VDImage* GetDirectImage(const CAtlString&) override { return nullptr; }
    HRESULT PrepareVideo(const CAtlString&, CVeltraFilePath*, CAtlString*, const CAtlString&) override
    {
        return E_NOTIMPL;
    }
    HRESULT CreateAnnotationsFromFiles(const CAtlArray<CVeltraFilePath>&, CAnnotationArray*) override
    {
        return E_NOTIMPL;
    }

    std::vector<std::string> resolved;
};

} // namespace pagestest
