// Property values of page objects: one small value object per property,
// carrying the property id and a typed value. A caller fills one and hands it
// to SetProperty, or hands an empty one of the right class to GetProperty.
// Generic code copies, compares and marks values through the base class
// alone (Clone, Equals, SetDefault, CopyValue).
#pragma once

#include "platform/core/AtlString.h"
#include "platform/core/WinTypes.h"

#include <cstdint>

class CTextProperties;

class CAnnProp
{
public:
    explicit CAnnProp(int32_t propertyId = 0) : id(propertyId) {}
    virtual ~CAnnProp() = default;

    // A new object of the same class with the same id and value; the caller
    // deletes it.
    virtual CAnnProp* Clone() const = 0;
    // The values are equal (ids are not compared). Objects of different
    // classes are never equal.
    virtual bool Equals(const CAnnProp& other) const = 0;
    // The class's marker value ("the objects disagree"); the id stays.
    virtual void SetDefault() = 0;
    // Takes the other object's value (same class; other classes are ignored);
    // the id stays.
    virtual CAnnProp& CopyValue(const CAnnProp& other) = 0;
    // Keeps only what this value shares with the other one. Only the font
    // description supports it.
    virtual HRESULT IntersectWith(const CAnnProp& other);

    int32_t id;

protected:
    CAnnProp(const CAnnProp&) = default;
    CAnnProp& operator=(const CAnnProp&) = default;
};

// The common shape of the plain value classes.
template <class Derived, class T> class CAnnValueProp : public CAnnProp
{
public:
    explicit CAnnValueProp(int32_t propertyId = 0, const T& v = T()) : CAnnProp(propertyId), value(v) {}

    CAnnProp* Clone() const override { return new Derived(static_cast<const Derived&>(*this)); }
    bool Equals(const CAnnProp& other) const override
    {
        const Derived* o = dynamic_cast<const Derived*>(&other);
        return o != nullptr && value == o->value;
    }
    CAnnProp& CopyValue(const CAnnProp& other) override
    {
        if (const Derived* o = dynamic_cast<const Derived*>(&other))
            value = o->value;
        return *this;
    }

    T value;
};

// 32-bit integer; marker -1 for the lock flags (id 4), else 0.
class CLongProp : public CAnnValueProp<CLongProp, int32_t>
{
public:
    using CAnnValueProp::CAnnValueProp;
    void SetDefault() override;
};

// Wide text; marker "?".
class CStringProp : public CAnnValueProp<CStringProp, CAtlString>
{
public:
    using CAnnValueProp::CAnnValueProp;
    void SetDefault() override;
};

// Narrow text; marker "?".
class CStringAProp : public CAnnValueProp<CStringAProp, CAtlStringA>
{
public:
    using CAnnValueProp::CAnnValueProp;
    void SetDefault() override;
};

// Boolean; marker false.
class CBoolProp : public CAnnValueProp<CBoolProp, bool>
{
public:
    using CAnnValueProp::CAnnValueProp;
    void SetDefault() override;
};

// 32-bit float compared exactly (NaN equals nothing); marker 0.0.
class CFloatProp : public CAnnValueProp<CFloatProp, float>
{
public:
    using CAnnValueProp::CAnnValueProp;
    void SetDefault() override;
};

// Colour 0x00BBGGRR (0xFFFFFFFE: none); marker -2.
class CColorProp : public CAnnValueProp<CColorProp, uint32_t>
{
public:
    using CAnnValueProp::CAnnValueProp;
    void SetDefault() override;
};

// Line-cap code; marker 255.
class CLineCapProp : public CAnnValueProp<CLineCapProp, int32_t>
{
public:
    using CAnnValueProp::CAnnValueProp;
    void SetDefault() override;
};

// Dash-style code; marker 5.
class CDashStyleProp : public CAnnValueProp<CDashStyleProp, int32_t>
{
public:
    using CAnnValueProp::CAnnValueProp;
    void SetDefault() override;
};

// The text-formatting record of a text object, by address (id 23 always).
// The property never owns the record.
class CTextPropertiesPtr : public CAnnValueProp<CTextPropertiesPtr, CTextProperties*>
{
public:
    explicit CTextPropertiesPtr(int32_t propertyId = 23, CTextProperties* v = nullptr)
        : CAnnValueProp(propertyId, v)
    {
    }
    // The copy always carries id 23.
    CAnnProp* Clone() const override;
    void SetDefault() override;
};

// A pointer-sized address (the child list of a compound object, id 57);
// never owned. Marker null.
class CPointerProp : public CAnnValueProp<CPointerProp, void*>
{
public:
    explicit CPointerProp(int32_t propertyId = 57, void* v = nullptr) : CAnnValueProp(propertyId, v) {}
    void SetDefault() override;
};
