/*
 * Registers with the annotation factory one constructor per rich page-object type code, each a
 * lambda that allocates the object for its owner. Flash and video registration is handed on to
 * RegisterFlashPageObjects.
 */
#include "pages/rich/RichPageObjects.h"

#include "pages/AnnotationFactory.h"
#include "pages/rich/CoAnnotationQuestionChoice.h"
#include "pages/rich/CoAnnotationTable.h"
#include "pages/rich/CoAnnotationText.h"
#include "pages/rich/FlashPageObjects.h"

void RegisterRichPageObjects()
{
    // One line per type code.
    RegisterAnnotationConstructor(AnnotationTypeText,
                                  [](IAnnotationOwner* owner) -> IAnnotation4Base*
                                  { return new CoAnnotationText(owner); });
    // Choices and questions share one class; the type code passed in tells each instance which of
    // the two it is.
    RegisterAnnotationConstructor(
        AnnotationTypeQuestionChoice,
        [](IAnnotationOwner* owner) -> IAnnotation4Base*
        { return new CoAnnotationQuestionChoice(AnnotationTypeQuestionChoice, owner); });
    RegisterAnnotationConstructor(AnnotationTypeQuestion,
                                  [](IAnnotationOwner* owner) -> IAnnotation4Base*
                                  { return new CoAnnotationQuestionChoice(AnnotationTypeQuestion, owner); });
    // Tables are built with a size, and a size that AcceptsSize rejects makes the constructor give
    // nullptr instead of an object.
    RegisterTableAnnotationConstructor(
        [](IAnnotationOwner* owner, int rows, int columns) -> IAnnotation4Base*
        {
            return CoAnnotationTable::AcceptsSize(rows, columns) ? new CoAnnotationTable(owner, rows, columns)
                                                                 : nullptr;
        });
    // Flash (8) and video (11).
    RegisterFlashPageObjects();
}
