/*
 * The font property's copy, compare and intersect calls each use dynamic_cast to act only on
 * another font property. CFontSizeTable pairs each standard point size with its scaled, rounded
 * value, and SnapFontSize compares sizes against an unscaled table by their integer part.
 */
#include "pages/rich/FontInfoProp.h"

#include <cmath>
#include <cstdlib>

namespace
{

const int32_t kStandardSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

// Truncation toward zero that saturates instead of overflowing (NaN gives 0).
int64_t TruncSaturated(double value)
{
    // NaN fails this self-comparison; the bounds stay under 2^63 so the cast to int64_t is
    // defined.
    if (!(value == value))
        return 0;
    if (value >= 9.2e18)
        return INT64_MAX;
    if (value <= -9.2e18)
        return INT64_MIN;
    return int64_t(value);
}

} // namespace

CAnnProp* CFontInfoProp::Clone() const
{
    return new CFontInfoProp(m_format);
}

bool CFontInfoProp::Equals(const CAnnProp& other) const
{
    const CFontInfoProp* o = dynamic_cast<const CFontInfoProp*>(&other);
    return o != nullptr && m_format.Equals(o->m_format);
}

CAnnProp& CFontInfoProp::CopyValue(const CAnnProp& other)
{
    if (const CFontInfoProp* o = dynamic_cast<const CFontInfoProp*>(&other))
        m_format = o->m_format;
    return *this;
}

HRESULT CFontInfoProp::IntersectWith(const CAnnProp& other)
{
    const CFontInfoProp* o = dynamic_cast<const CFontInfoProp*>(&other);
    // Unlike CopyValue, which leaves itself unchanged, another property type is reported as an
    // error.
    if (o == nullptr)
        return E_INVALIDARG;
    m_format.IntersectWith(o->m_format);
    return S_OK;
}

CFontSizeTable::CFontSizeTable(float scale) : m_scale(scale)
{
    bool first = true;
    for (int32_t s : kStandardSizes)
    {
        // Adding 0.5 rounds positive products half up: at scale 1.5, size 9 gives 13.5 + 0.5 = 14
        // and size 11 gives 17.
        const int64_t wide = TruncSaturated(double(scale * float(s) + 0.5f));
        const int32_t v = wide > INT32_MAX ? INT32_MAX : wide < INT32_MIN ? INT32_MIN : int32_t(wide);
        // A size that scales to the same value as the last kept one is dropped from both vectors,
        // so they stay index-aligned: at scale 0.1, 8 and 9 both give 1, so 9 is left out.
        if (!first && v == m_scaledSizes.back())
            continue;
        first = false;
        m_scaledSizes.push_back(v);
        m_standardSizes.push_back(s);
    }
}

int CFontSizeTable::FindStandardSize(int32_t value) const
{
    for (size_t i = 0; i < m_standardSizes.size(); ++i)
        if (m_standardSizes[i] == value)
            return int(i);
    return -1;
}

int CFontSizeTable::FindScaledSize(int32_t value) const
{
    for (size_t i = 0; i < m_scaledSizes.size(); ++i)
        if (m_scaledSizes[i] == value)
            return int(i);
    return -1;
}

int32_t CFontSizeTable::StandardForScaled(int32_t value) const
{
    const int i = FindScaledSize(value);
    return i < 0 ? -1 : m_standardSizes[size_t(i)];
}

float SnapFontSize(float size)
{
    if (!std::isfinite(size) || std::fabs(size) > 1e6f)
        return size; // no standard size within reach
    const CFontSizeTable table(1.0f);
    const int64_t n = TruncSaturated(size);
    // A fraction survives when the integer part is standard: 12.7 stays 12.7, since 12 is in the
    // table.
    if (n >= INT32_MIN && n <= INT32_MAX && table.FindStandardSize(int32_t(n)) >= 0)
        return size;
    // The strict comparison keeps the smaller of two equally near sizes, since the table ascends:
    // 13 is 1 from both 12 and 14 and becomes 12.
    int64_t bestDistance = 1000;
    int32_t best = -1;
    for (int i = 0; i < table.GetCount(); ++i)
    {
        const int32_t s = table.GetStandardSize(i);
        const int64_t distance = std::llabs(int64_t(s) - n);
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = s;
        }
    }
    return best < 0 ? size : float(best);
}
