#pragma once
// Brushes: each wraps one QBrush and tells its kind by a brush-type code.

#include "drawing/VDTypes.h"
#include "platform/core/WinTypes.h"

#include <QBrush>

class VDImage;

class VDBrush
{
public:
    VDBrush() : m_brush(nullptr) {}
    VDBrush(const VDBrush&) = delete;
    VDBrush& operator=(const VDBrush&) = delete;
    virtual ~VDBrush() {}

    virtual HRESULT SetColor(const VDColor& colour) = 0;
    // Texture brushes accept an offset and change nothing; the others fail.
    virtual HRESULT TranslateTransform(float dx = 0.0f, float dy = 0.0f) = 0;
    virtual QBrush* GetQBrush() const { return m_brush; }
    virtual void SetQBrush(const QBrush& brush) { *m_brush = brush; }
    virtual int GetType() const = 0;

protected:
    QBrush* m_brush;
};

class VDSolidBrush : public VDBrush
{
public:
    explicit VDSolidBrush(const VDColor& colour);
    explicit VDSolidBrush(const QBrush& brush);
    ~VDSolidBrush() override;
    HRESULT SetColor(const VDColor& colour) override;
    HRESULT TranslateTransform(float dx = 0.0f, float dy = 0.0f) override;
    int GetType() const override { return VDBrushTypeSolidColor; }
};

class VDLinearGradientBrush : public VDBrush
{
public:
    VDLinearGradientBrush(const VDPointF& p1, const VDPointF& p2, const VDColor& c1, const VDColor& c2);
    // Mode 0 top to bottom, 1 left to right, 3 top-right to bottom-left,
    // anything else top-left to bottom-right.
    VDLinearGradientBrush(const VDRectF& rect, const VDColor& c1, const VDColor& c2, int mode);
    explicit VDLinearGradientBrush(const QBrush& brush);
    ~VDLinearGradientBrush() override;
    HRESULT SetColor(const VDColor& colour) override;
    HRESULT TranslateTransform(float dx = 0.0f, float dy = 0.0f) override;
    int GetType() const override { return VDBrushTypeLinearGradient; }
};

class VDHatchBrush : public VDBrush
{
public:
    VDHatchBrush(int hatchStyle, const VDColor& foreground);
    explicit VDHatchBrush(const QBrush& brush);
    ~VDHatchBrush() override;
    HRESULT SetColor(const VDColor& colour) override;
    HRESULT TranslateTransform(float dx = 0.0f, float dy = 0.0f) override;
    int GetType() const override { return VDBrushTypeHatchFill; }

    static Qt::BrushStyle HatchStyleToQt(int hatchStyle);
};

class VDTextureBrush : public VDBrush
{
public:
    // Copies the image's pixels, mirrored or turned by the wrap mode (1 left
    // to right, 2 top to bottom, 3 by 180 degrees); the image stays the
    // caller's.
    VDTextureBrush(VDImage* image, int wrapMode);
    explicit VDTextureBrush(const QBrush& brush);
    ~VDTextureBrush() override;
    HRESULT SetColor(const VDColor& colour) override;
    HRESULT TranslateTransform(float dx = 0.0f, float dy = 0.0f) override;
    int GetType() const override { return VDBrushTypeTextureFill; }
    virtual HRESULT ResetTransform();
};
