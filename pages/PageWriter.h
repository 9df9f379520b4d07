// Turning one page object into the parts of a gallery item: the page
// document (page0.svg), the preview bitmap, the files it refers to; the
// type tests and list walkers the item builder asks before building; copies
// of an object through its SVG text; moving an object into or out of
// another object's frame.
#pragma once

#include "pages/AnnotationFactory.h" // CloneAnnotation

#include "pages/AnnotationInterfaces.h"
#include "platform/core/AtlArray.h"
#include "platform/files/FilePath.h"

#include <cstdint>

class VDBitmap;

// The longest side RenderAnnotationToBitmap draws when the object chooses
// its own size; larger bounds are scaled down keeping the aspect.
const int MaxPreviewSide = 8192;
// The most pixels of the picture an object is saved as (SaveAsImageElement,
// save modes 1 and 2): a megapixel, about a whole page at one pixel a unit;
// a larger object is drawn into it keeping its aspect.
const int64_t MaxSavedPicturePixels = int64_t(1024) * 1024;

// Writes a complete one-object SVG document: declaration, `svg` with the
// object's width and height, the object moved to the origin. The file is
// replaced atomically (a failure leaves the previous file, or none). The
// object's rectangle is restored in every case.
HRESULT SaveAnnotationAsSvgFile(IAnnotation4Base* object, const CVeltraFilePath& path, int mode);
// The same document as text.
HRESULT SaveAnnotationAsSvgText(IAnnotation4Base* object, int mode, CAtlStringA* text);

// A new bitmap (caller owns) with the object drawn into it. A width or
// height below 1 lets the object's bounds decide; never smaller than 1 x 1.
VDBitmap* RenderAnnotationToBitmap(IAnnotation4Base* object, int width, int height, bool keepAspect);
// The bitmap size RenderAnnotationToBitmap uses for bounds bw x bh.
void ComputePreviewSize(int boundsWidth, int boundsHeight, int width, int height, bool keepAspect,
                        int* outWidth, int* outHeight);

// Appends the sound, picture and attachment files the object (and, for a
// group, every member) refers to.
void CollectAttachments(IAnnotation4Base* object, CAtlArray<CVeltraFilePath>* images,
                        CAtlArray<CVeltraFilePath>* sounds, CAtlArray<CVeltraFilePath>* attachments);

bool IsInkOnlyAnnotation(IAnnotation4Base* object);
bool ContainsTextAnnotation(IAnnotation4Base* object);
bool IsTextAnnotation(IAnnotation4Base* object);
bool IsGroupAnnotation(IAnnotation4Base* object);
bool IsRasterImageAnnotation(IAnnotation4Base* object);
bool IsFlashOrVideoAnnotation(IAnnotation4Base* object);
bool IsQuestionChoiceAnnotation(IAnnotation4Base* object);
bool IsQuestionAnnotation(IAnnotation4Base* object);
bool IsTableAnnotation(IAnnotation4Base* object);
HRESULT QueryInkPieces(IAnnotation4Base* object, CAnnotationArray* pieces, bool* piecesMade);

// The source's element renamed "polygon" and filled with the colour
// (0x00BBGGRR; -1 and -2 give no fill).
CComPtr<IAnnotation4Base> CloneAsFilledPolygon(IAnnotation4Base* source, uint32_t colour,
                                               IAnnotationOwner* owner);

// The frame's flips mirrored onto the target about the frame's centre.
void MirrorFlipsOnto(IAnnotation4Base* frame, IAnnotation4Base* target);
// From the frame's local space into page space, and back.
void ApplyFrameOf(IAnnotation4Base* frame, IAnnotation4Base* target);
void RemoveFrameOf(IAnnotation4Base* frame, IAnnotation4Base* target);
// Scales the object's bounds about the page origin.
HRESULT ScaleAnnotation(IAnnotation4Base* object, float factor);
