/*
 * Declares a drawing context that sends a classic HRESULT-returning 2-D API (figures, images,
 * transforms, clipping and text) to the single QPainter held in m_painter. A context is built over
 * a VDImage, a QPaintDevice or an adopted QPainter. Pens, brushes, fonts and string formats arrive
 * with each call instead of being kept as state. The text methods return E_INVALIDARG when an
 * argument they need is null and E_FAIL when there is no painter. After drawing, they leave the
 * painter with no pen and no brush.
 */
#pragma once
// The drawing surface: a classic 2-D graphics interface over one QPainter.
// Every figure call installs its own pen or brush for that call. When the
// painter has a clip, lines, rectangles, polygons, paths and images are first
// reduced to the clip's neighbourhood, so far-off or huge geometry is never
// rasterised.

#include "drawing/VDTypes.h"
#include "platform/core/AtlString.h"
#include "platform/core/WinTypes.h"

#include <QString>

class QPainter;
class QRectF;
class QTextOption;
class QPaintDevice;
class CVDMatrix;
class VDBrush;
class VDFont;
class VDGraphicsPath;
class VDImage;
class VDImageAttributes;
class VDPen;
class VDStringFormat;

// The two values equal Qt::OddEvenFill and Qt::WindingFill. FillPolygon takes them as a plain int
// and defaults to the alternate, even-odd rule.
enum VDFillMode
{
    VDFillModeAlternate = 0,
    VDFillModeWinding = 1,
};

class VDGraphicsContext
{
public:
    VDGraphicsContext();
    explicit VDGraphicsContext(VDImage* image);
    explicit VDGraphicsContext(QPaintDevice* device);
    // Adopts the painter and deletes it with the context.
    explicit VDGraphicsContext(QPainter* painter);
    // Copying is forbidden because a copy would hold the same m_painter, which this context may
    // own and delete.
    VDGraphicsContext(const VDGraphicsContext&) = delete;
    VDGraphicsContext& operator=(const VDGraphicsContext&) = delete;

    static VDGraphicsContext* FromImage(VDImage* image);
    static VDGraphicsContext* FromPaintDevice(QPaintDevice* device);

    virtual void SetDeviceFlag(bool flag);
    virtual bool GetDeviceFlag() const;
    virtual ~VDGraphicsContext();

    virtual HRESULT DrawPolygon(const VDPen* pen, const VDPointF* points, int count);
    virtual HRESULT DrawEllipse(const VDPen* pen, int x, int y, int width, int height);
    virtual HRESULT DrawEllipse(const VDPen* pen, float x, float y, float width, float height);
    virtual HRESULT DrawEllipse(const VDPen* pen, const VDRectF& rect);
    virtual HRESULT DrawLine(const VDPen* pen, float x1, float y1, float x2, float y2);
    virtual HRESULT DrawLine(const VDPen* pen, int x1, int y1, int x2, int y2);
    virtual HRESULT DrawLine(const VDPen* pen, const VDPointF& p1, const VDPointF& p2);
    virtual HRESULT DrawLines(const VDPen* pen, const VDPointF* points, int count);
    virtual HRESULT DrawRectangle(const VDPen* pen, const VDRectF& rect);
    virtual HRESULT DrawRectangle(const VDPen* pen, float x, float y, float width, float height);
    virtual HRESULT DrawRectangle(const VDPen* pen, int x, int y, int width, int height);
    virtual HRESULT DrawPath(const VDPen* pen, VDGraphicsPath* path);
    virtual HRESULT FillEllipse(const VDBrush* brush, int x, int y, int width, int height);
    virtual HRESULT FillEllipse(const VDBrush* brush, float x, float y, float width, float height);
    virtual HRESULT FillEllipse(const VDBrush* brush, const VDRectF& rect);
    virtual HRESULT FillRectangle(const VDBrush* brush, const VDRectF& rect);
    virtual HRESULT FillRectangle(const VDBrush* brush, float x, float y, float width, float height);
    virtual HRESULT FillRectangle(const VDBrush* brush, int x, int y, int width, int height);
    virtual HRESULT FillPolygon(const VDBrush* brush, const VDPointF* points, int count,
                                int fillMode = VDFillModeAlternate);
    virtual HRESULT FillPath(const VDBrush* brush, VDGraphicsPath* path);
    virtual HRESULT FillPie(const VDBrush* brush, const VDRectF& rect, float startAngle, float sweepAngle);
    // unit (2: pixels) and attributes are accepted and not used.
    virtual HRESULT DrawImageAt(VDImage* image, const VDRectF& dest, float srcX, float srcY, float srcWidth,
                                float srcHeight, int unit = 2, VDImageAttributes* attributes = nullptr);
    virtual HRESULT DrawImageSmooth(VDImage* image, VDRectF dest, int srcX, int srcY, int srcWidth,
                                    int srcHeight);
    virtual HRESULT DrawImage(VDImage* image, const VDRectF& rect);
    virtual HRESULT DrawImage(VDImage* image, int x, int y, int width, int height);
    virtual HRESULT DrawImage(VDImage* image, float x, float y, float width, float height);
    virtual HRESULT DrawImage(VDImage* image, const VDPointF& point);
    virtual HRESULT DrawImage(VDImage* image, int x, int y);
    virtual HRESULT DrawImageSection(VDImage* image, int x, int y, int srcX, int srcY, int srcWidth,
                                     int srcHeight, int unit = 2);
    virtual HRESULT GetTransform(CVDMatrix* matrix) const;
    virtual HRESULT MultiplyTransform(const CVDMatrix* matrix);
    virtual HRESULT SetTransform(const CVDMatrix* matrix);
    virtual HRESULT TranslateTransform(float dx, float dy);
    virtual HRESULT ScaleTransform(float sx, float sy);
    virtual HRESULT ResetTransform();
    virtual HRESULT SetSmoothingMode(int mode);
    virtual int GetSmoothingMode() const;
    virtual HRESULT SetInterpolationMode(int mode);
    virtual int GetTextRenderingHint() const;
    virtual HRESULT SetTextRenderingHint(int hint);
    virtual HRESULT SetTextOption(int option, int value, const void* data);

    // Text: the count after the text is not read (the whole text is used).
    virtual HRESULT MeasureString(const CAtlString& text, int count, const VDFont* font,
                                  const VDRectF* layout, const VDStringFormat* format, VDRectF* result);
    // The result's x and y are the origin itself. Width and height come from laying the text out
    // over the whole paint device with the format's text option.
    virtual HRESULT MeasureString(const CAtlString& text, int count, const VDFont* font,
                                  const VDPointF* origin, const VDStringFormat* format, VDRectF* result);
    // As above but with no layout flags, so the text is never wrapped and only its own line breaks
    // add height.
    virtual HRESULT MeasureString(const CAtlString& text, int count, const VDFont* font,
                                  const VDPointF* origin, VDRectF* result);
    // Draws the text in a box twice its measured size around the origin, and the format's
    // alignment chooses where in that box it lands.
    virtual HRESULT DrawString(const CAtlString& text, int count, const VDFont* font, const VDPointF& origin,
                               const VDStringFormat* format, const VDBrush* brush);
    // Puts the top of the text, not its baseline, at the origin.
    virtual HRESULT DrawString(const CAtlString& text, int count, const VDFont* font, const VDPointF& origin,
                               const VDBrush* brush);
    // Draws what TrimmedText returns inside the layout rectangle. When that text is empty, nothing
    // is drawn but the call still returns S_OK.
    virtual HRESULT DrawStringTrimmed(const CAtlString& text, int count, const VDFont* font,
                                      const VDRectF* layout, const VDStringFormat* format,
                                      const VDBrush* brush);

    virtual QPaintDevice* GetPaintDevice() const;
    virtual HRESULT Reserved1();
    virtual HRESULT GetClipBounds(VDRectF* rect);
    virtual HRESULT SetClip(const VDRectF& rect);
    virtual HRESULT SetClipRect(const VDRectF& rect);
    virtual HRESULT ResetClip();
    virtual HRESULT Reserved2();
    virtual HRESULT Save();
    virtual HRESULT Restore(int state = 0);

    // May be null, and the pointer is not handed over to the caller; the text methods return
    // E_FAIL when it is null.
    QPainter* GetPainter() const { return m_painter; }

    // The text that DrawStringTrimmed draws for a layout width and height:
    // the whole text, an end or middle ellipsis, or nothing.
    static QString TrimmedText(const QString& text, const VDFont* font, float width, float height,
                               const VDStringFormat* format);

private:
    bool ClipBox(VDRectF* box) const;
    void StrokePolyline(const QPointF* points, int count);
    void DrawCaps(const VDPen* pen, const VDPointF* points, int count, bool startVisible, bool endVisible);
    // Keeps the current pen's other settings but makes it solid and paints it with the brush,
    // because QPainter draws text with its pen.
    void InstallTextPen(const VDBrush* brush);
    // Shared by the two origin-based MeasureString overloads; a null option means no layout flags.
    HRESULT MeasureFromOrigin(const QString& text, const VDFont* font, const VDPointF* origin,
                              const QTextOption* option, VDRectF* result);
    HRESULT OutlineEllipse(const VDPen* pen, const QRectF& rect);
    HRESULT FillEllipseIn(const VDBrush* brush, const QRectF& rect);
    void FillQPolygon(const VDBrush* brush, const QPointF* points, int count, Qt::FillRule rule);

    bool m_deviceFlag;
    int m_smoothingMode;
    int m_textRenderingHint;
    // The one painter that every call draws with. The painter-adopting constructor makes this
    // context its owner.
    QPainter* m_painter;
};
