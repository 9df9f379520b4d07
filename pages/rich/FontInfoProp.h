// The font description carried between page objects as property 26, and the
// table of standard point sizes that sizes read from files snap to.
#pragma once

#include "pages/AnnotationProperties.h"
#include "pages/rich/RichTextRuns.h"

#include <vector>

class CFontInfoProp : public CAnnProp
{
public:
    CFontInfoProp() : CAnnProp(26) {}
    explicit CFontInfoProp(const CTextCharFormat& format) : CAnnProp(26), m_format(format) {}

    CAnnProp* Clone() const override;
    bool Equals(const CAnnProp& other) const override;
    void SetDefault() override {}
    CAnnProp& CopyValue(const CAnnProp& other) override;
    // Keeps only the attributes both descriptions share.
    HRESULT IntersectWith(const CAnnProp& other) override;

    CTextCharFormat m_format;
};

class CFontSizeTable
{
public:
    explicit CFontSizeTable(float scale);

    int GetCount() const { return int(m_standardSizes.size()); }
    int32_t GetStandardSize(int index) const { return m_standardSizes.at(size_t(index)); }
    int32_t GetScaledSize(int index) const { return m_scaledSizes.at(size_t(index)); }
    int FindStandardSize(int32_t value) const;
    int FindScaledSize(int32_t value) const;
    int32_t StandardForScaled(int32_t value) const;

private:
    float m_scale;
    std::vector<int32_t> m_scaledSizes;
    std::vector<int32_t> m_standardSizes;
};

// Pulls a point size onto the nearest standard size unless its integer part
// already is one.
float SnapFontSize(float size);
