#pragma once
// Pens (one QPen with a highlighter mode and custom line caps) and the
// anchor caps that page objects put on line ends.

#include "drawing/VDTypes.h"
#include "platform/core/WinTypes.h"

#include <QPen>
#include <QRectF>

class QPainter;
class VDBrush;
class VDGraphicsPath;

struct VDCustomLineCapData
{
    VDGraphicsPath* fillPath;
    VDGraphicsPath* strokePath;
    int inset;
    int capCode;
    int extra;
    float widthScale;
};

// A cap code with its size; the two paths are never looked at again.
class VDCustomLineCap
{
public:
    VDCustomLineCap(VDGraphicsPath* fillPath, VDGraphicsPath* strokePath, int capCode, int inset = 0,
                    int extra = 0);
    VDCustomLineCap(const VDCustomLineCap&) = delete;
    VDCustomLineCap& operator=(const VDCustomLineCap&) = delete;
    virtual ~VDCustomLineCap();
    virtual HRESULT SetWidthScale(float scale);
    virtual float GetWidthScale() const;
    virtual const VDCustomLineCapData* GetCapData() const;

private:
    VDCustomLineCapData* m_data;
};

// One of the anchor caps 0x11-0x14; null for any other code (caller owns).
VDCustomLineCap* CreateAnchorLineCap(int code);

class VDPen
{
public:
    VDPen(const VDColor& colour, float width, bool highlighter = false);
    VDPen(const VDBrush* brush, float width, bool highlighter = false);
    VDPen(const VDPen&) = delete;
    VDPen& operator=(const VDPen&) = delete;
    virtual ~VDPen();

    // Owned by the pen; valid until SetBrush or destruction.
    virtual VDBrush* GetBrush();
    virtual HRESULT SetBrush(const VDBrush* brush);
    virtual HRESULT SetColor(const VDColor& colour);
    virtual HRESULT SetHighlighter(bool on);
    virtual HRESULT SetDashStyle(int style);
    virtual HRESULT SetStartCap(int cap);
    virtual HRESULT SetEndCap(int cap);
    virtual int GetLineJoin() const;
    virtual HRESULT SetLineJoin(int join);
    virtual HRESULT SetMiterLimit(float limit);
    virtual HRESULT SetCustomStartCap(VDCustomLineCap* cap);
    virtual HRESULT SetCustomEndCap(VDCustomLineCap* cap);

    const QPen& GetQPen() const { return *m_pen; }
    bool IsHighlighter() const { return m_highlighter; }
    // The anchor code of the custom cap, or 2 (round, no anchor) without one.
    int GetStartCapCode() const;
    int GetEndCapCode() const;

private:
    void SetColorKeepingHighlight(QColor colour);

    QPen* m_pen;
    int m_brushType;
    VDCustomLineCap* m_startCap;
    VDCustomLineCap* m_endCap;
    VDBrush* m_cachedBrush;
    float m_savedAlpha;
    bool m_highlighter;
};

// Bounds of the anchor cap at b on the segment a-b (empty for other codes
// and for a segment without length).
QRectF GetAnchorCapBounds(int code, const VDPen* pen, const VDPointF& a, const VDPointF& b);
// Fills the anchor cap at b in the pen colour; leaves the painter without a pen.
void DrawAnchorCap(int code, QPainter* painter, const VDPen* pen, const QPointF& a, const QPointF& b);
