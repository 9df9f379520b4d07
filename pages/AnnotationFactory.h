// The page element reader and the annotation factory: page objects created by
// type code, detected from SVG elements, loaded from elements, child lists
// and XML text, copied into XML text; the hyperlink classifier and the `a`
// elements written around linked objects.
//
// The factory looks constructors up in a process-wide table. This library
// enters its own classes; the rich page objects (text, Flash and video,
// questions, tables) are entered by RegisterRichPageObjects() of their
// library, which every program and test that reads pages calls at start-up.
// A type code without a constructor gives an empty pointer.
#pragma once

#include "pages/AnnotationInterfaces.h"
#include "platform/core/AtlString.h"
#include "platform/core/WinTypes.h"

#include <functional>
#include <memory>
#include <string>

class IAnnotationResource;
class IVeltraXMLWriter;
class TiXmlElement;

// Builds a new object holding one reference (handed to the caller).
using AnnotationConstructor = std::function<IAnnotation4Base*(IAnnotationOwner* owner)>;
// The same for a table of that size; null refuses the size.
using TableAnnotationConstructor =
    std::function<IAnnotation4Base*(IAnnotationOwner* owner, int rows, int columns)>;

// Enters (or, with an empty function, removes) the constructor of a type
// code 1 to 15; false for any other code.
bool RegisterAnnotationConstructor(int type, AnnotationConstructor constructor);
void RegisterTableAnnotationConstructor(TableAnnotationConstructor constructor);
bool HasAnnotationConstructor(int type);
// The entered constructor (empty when none), e.g. to put it back later.
AnnotationConstructor GetAnnotationConstructor(int type);

CComPtr<IAnnotation4Base> CreateAnnotation(int type, IAnnotationOwner* owner);
CComPtr<IAnnotation4List> CreateCollectionAnnotation(IAnnotationOwner* owner);
// Empty, with E_INVALIDARG in `result`, for a size the table cannot hold
// (no rows or columns, or more than its units of height or width); E_NOTIMPL
// when no table constructor is entered.
CComPtr<IAnnotation4Base> CreateTableAnnotation(IAnnotationOwner* owner, int rows, int columns,
                                                HRESULT* result = nullptr);

// Objects nest through groups (and the objects that hold others); a page
// whose objects nest deeper than this is refused as a whole rather than
// allowed to exhaust the stack. The refusal is never skipped like a child
// that loads as nothing: the outermost load that met it fails with
// E_ANNOTATION_TOO_DEEP, whatever object lay in between, so no caller holds
// (and saves) a page without its deep content.
const int MaxAnnotationNesting = 200;
const HRESULT E_ANNOTATION_TOO_DEEP = HRESULT_FROM_WIN32(1001); // stack overflow
// Why the last load on this thread failed, for the message to the user
// ("page objects nested more than 200 deep"); empty after a success.
std::string GetLastAnnotationLoadError();

// The type code of an element, or a refusal (E_INVALIDARG, or the attribute
// reader's failure for a `g` without "class").
HRESULT DetectAnnotationType(TiXmlElement* element, int* type);
// E_NOTIMPL when no constructor is entered for the element's type,
// E_ANNOTATION_TOO_DEEP for objects nested too deep.
// The object comes with one reference for the caller (`&ptr` of a CComPtr).
HRESULT LoadAnnotationFromElement(TiXmlElement* element, IAnnotationOwner* owner, IAnnotation4Base** out);
// One object per child element, appended to the list. An `a` wrapper gives
// its objects the wrapper's link; children that load as nothing are skipped.
// E_ANNOTATION_TOO_DEEP (with nothing appended) for objects nested too deep.
HRESULT LoadAnnotationChildren(CAnnotationArray* list, TiXmlElement* element, IAnnotationOwner* owner);
HRESULT LoadAnnotationFromXmlText(const char* text, IAnnotationOwner* owner, IAnnotation4Base** out);
HRESULT SaveAnnotationToXmlText(IAnnotation4Base* object, CAtlStringA* text, int mode);

// A copy through the object's SVG text (save mode 0) read back with the
// owner; empty when the text cannot be read back.
CComPtr<IAnnotation4Base> CloneAnnotation(IAnnotation4Base* source, IAnnotationOwner* owner);

// True when the link is empty or unknown; otherwise false with its kind.
bool ClassifyHyperlink(const CAtlString& link, int* kind);

// The `a` element before and after a linked object in save mode 4.
HRESULT WriteLinkElementStart(IVeltraXMLWriter* writer, const CAtlString& link, float x, float y, float width,
                              float height, bool indicatorOnly, IAnnotationResource* resource,
                              int pageArgument);
HRESULT WriteLinkElementEnd(IVeltraXMLWriter* writer, const CAtlString& link, float x, float y, float width,
                            float height, bool indicatorOnly, IAnnotationResource* resource,
                            int pageArgument);
