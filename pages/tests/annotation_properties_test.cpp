/*
 * Checks the property value classes on their own. SetDefault resets each class to its marker value
 * without touching the id. Clone makes a separate, equal copy, CopyValue moves only the value, and
 * Equals compares values of the same class only. Each property is owned through std::unique_ptr or
 * kept on the stack, and the pointer classes are given addresses that are only stored and compared
 * here.
 */
#include "pages/AnnotationProperties.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace
{

// Every class: its marker value, and that Clone/CopyValue/Equals carry the
// value while the ids stay where they were.
struct MarkerCase
{
    const char* name;
    std::function<CAnnProp*()> make;       // id 3, some value
    std::function<CAnnProp*()> makeMarker; // id 3, the marker value
};

TEST(AnnotationProperties, SetDefaultGivesEachClassItsMarker)
{
    // The lock flags row uses the same long class as the first row but with id 4. Its marker is -1
    // rather than 0, so the marker depends on the id as well as the class.
    const MarkerCase cases[] = {
        {"long", [] { return new CLongProp(3, 30); }, [] { return new CLongProp(3, 0); }},
        {"lock flags", [] { return new CLongProp(4, 30); }, [] { return new CLongProp(4, -1); }},
        {"string", [] { return new CStringProp(7, L"abc"); }, [] { return new CStringProp(7, L"?"); }},
        {"narrow", [] { return new CStringAProp(64, "abc"); }, [] { return new CStringAProp(64, "?"); }},
        {"bool", [] { return new CBoolProp(5, true); }, [] { return new CBoolProp(5, false); }},
        {"float", [] { return new CFloatProp(15, 2.5f); }, [] { return new CFloatProp(15, 0.0f); }},
        {"colour", [] { return new CColorProp(0, 0x00FF00u); },
         [] { return new CColorProp(0, 0xFFFFFFFEu); }},
        {"line cap", [] { return new CLineCapProp(17, 2); }, [] { return new CLineCapProp(17, 255); }},
        {"dash", [] { return new CDashStyleProp(19, 1); }, [] { return new CDashStyleProp(19, 5); }},
        {"pointer", [] { return new CPointerProp(57, reinterpret_cast<void*>(0x1234)); },
         [] { return new CPointerProp(57, nullptr); }},
    };
    for (const MarkerCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CAnnProp> value(c.make());
        std::unique_ptr<CAnnProp> marker(c.makeMarker());
        int id = value->id;
        value->SetDefault();
        EXPECT_TRUE(value->Equals(*marker));
        EXPECT_EQ(value->id, id);

        // Clone is separate and equal; CopyValue keeps the destination's id.
        std::unique_ptr<CAnnProp> original(c.make());
        std::unique_ptr<CAnnProp> clone(original->Clone());
        EXPECT_NE(clone.get(), original.get());
        EXPECT_EQ(clone->id, original->id);
        EXPECT_TRUE(clone->Equals(*original));
        clone->SetDefault();
        EXPECT_FALSE(clone->Equals(*original));
        // The marker's id is changed first, so the check after CopyValue shows that the
        // destination id survives.
        marker->id = 99;
        marker->CopyValue(*original);
        EXPECT_EQ(marker->id, 99);
        EXPECT_TRUE(marker->Equals(*original));
        // Every class in the table answers IntersectWith with E_NOTIMPL.
        EXPECT_EQ(original->IntersectWith(*clone), E_NOTIMPL);
    }
}

TEST(AnnotationProperties, CloneOfLockFlagsKeepsIdAndValueApart)
{
    CLongProp source(4, 30);
    std::unique_ptr<CLongProp> clone(static_cast<CLongProp*>(source.Clone()));
    // Changing the clone must leave the source value at 30 and the clone id at 4.
    clone->value = 7;
    EXPECT_EQ(clone->id, 4);
    EXPECT_EQ(source.value, 30);
}

TEST(AnnotationProperties, EqualsEdgeCases)
{
    // String comparison is case-sensitive in both the wide and narrow classes, and a NaN float
    // never equals another NaN.
    EXPECT_FALSE(CStringProp(7, L"Abc").Equals(CStringProp(7, L"abc")));
    EXPECT_FALSE(CStringAProp(7, "Abc").Equals(CStringAProp(7, "abc")));
    EXPECT_FALSE(CFloatProp(15, NAN).Equals(CFloatProp(15, NAN)));
    EXPECT_TRUE(CLongProp(3, 5).Equals(CLongProp(9, 5))); // ids are not compared
    // Values of different classes never compare equal and never copy.
    EXPECT_FALSE(CLongProp(3, 5).Equals(CLineCapProp(3, 5)));
    CLongProp target(3, 1);
    // A value of another class is not copied, so the target keeps 1.
    target.CopyValue(CLineCapProp(3, 5));
    EXPECT_EQ(target.value, 1);
}

TEST(AnnotationProperties, TextPropertiesPointerAlwaysClonesAsId23)
{
    CTextProperties* record = reinterpret_cast<CTextProperties*>(0x5000);
    CTextPropertiesPtr source(8, record);
    std::unique_ptr<CTextPropertiesPtr> clone(static_cast<CTextPropertiesPtr*>(source.Clone()));
    // The clone takes id 23 even though the source was built with id 8.
    EXPECT_EQ(clone->id, 23);
    EXPECT_EQ(clone->value, record);
    EXPECT_TRUE(clone->Equals(source));
}

TEST(AnnotationProperties, PointerPropertyHoldsAFullAddress)
{
    // An address above 32 bits checks that the clone keeps the whole pointer value.
    void* address = reinterpret_cast<void*>(static_cast<uintptr_t>(0x7FFF12345678ull));
    CPointerProp p(57, address);
    std::unique_ptr<CPointerProp> clone(static_cast<CPointerProp*>(p.Clone()));
    EXPECT_EQ(clone->value, address);
}

} // namespace
