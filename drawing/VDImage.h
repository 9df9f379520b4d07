#pragma once
// Pictures: VDImage (a file or picture, with the frames of animated GIF
// files) and VDBitmap (a pixel-addressable 32-bit premultiplied ARGB image).
// Pictures are held as QImage so they can be loaded and drawn on worker
// threads as well as on the GUI thread.

#include "drawing/VDImageUse.h"
#include "drawing/VDTypes.h"
#include "platform/core/AtlString.h"
#include "platform/core/ComBase.h"
#include "platform/core/WinTypes.h"

#include <QImage>
#include <memory>
#include <vector>

class QIcon;
class QFile;
class QImageReader;
class QPaintDevice;
class QPixmap;

// Encoder identifiers: 13 zero bytes followed by three letters.
extern const GUID VDEncoderGif;
extern const GUID VDEncoderJpg;
extern const GUID VDEncoderBmp;
extern const GUID VDEncoderTif;
extern const GUID VDEncoderPng; // ends in "PHG"

// Property id of the frame-delay list.
const unsigned VDPropertyTagFrameDelay = 0x5100;

struct VDPropertyItem
{
    uint32_t id;
    uint32_t length;
    uint16_t type;
    void* value;
};

struct VDBitmapData
{
    uint32_t width;
    uint32_t height;
    int32_t stride;
    int32_t pixelFormat;
    void* scan0;
    uint32_t reserved;
};

class VDImage
{
public:
    VDImage();
    // The file's picture (and frames) as far as the use allows: a file whose
    // declared size the use refuses gives an empty picture with no frames.
    VDImage(const CAtlString& path, bool deleteFile, const VDImageUse& use = VDImageUse::Page());
    // The first picture encoded in the bytes (no further frames), as far as
    // the use allows; empty, with no frames, when unreadable or refused. The
    // bytes are not kept.
    VDImage(const QByteArray& data, const VDImageUse& use);
    explicit VDImage(const QImage& image);
    // Only on the GUI thread (a QPixmap lives there).
    explicit VDImage(const QPixmap& pixmap);
    VDImage(const VDImage&) = delete;
    VDImage& operator=(const VDImage&) = delete;
    virtual ~VDImage();

    virtual HRESULT Save(const CAtlString& fileName, const GUID* encoder);
    virtual HRESULT Unsupported3(void* arg = nullptr);
    virtual HRESULT Unsupported4();
    virtual HRESULT Unsupported5(void* arg);
    virtual HRESULT Unsupported6();
    virtual int GetWidth() const;
    virtual int GetHeight() const;
    virtual float GetHorizontalResolution() const;
    virtual HRESULT GetBounds(VDRectF* rect, int* unit) const;
    virtual int Unsupported11();
    virtual unsigned GetFrameDimensionsCount() const;
    virtual HRESULT GetFrameDimensionsList(GUID* ids, unsigned count) const;
    virtual unsigned GetFrameCount(const GUID* dimension) const;
    virtual HRESULT SelectActiveFrame(const GUID* dimension, unsigned index);
    virtual unsigned GetPropertyItemSize(unsigned id) const;
    virtual HRESULT GetPropertyItem(unsigned id, unsigned size, VDPropertyItem* item) const;
    virtual HRESULT RotateFlip(int type);
    virtual HRESULT Unsupported19(void* arg);
    virtual int Unsupported20();
    virtual HRESULT Unsupported21(void* arg);
    virtual VDImage* Clone() const;
    // The picture that drawing reads from (never null; empty when unreadable).
    virtual QImage* GetQImage();
    // The device that drawing contexts paint on (null when there is none).
    virtual QPaintDevice* GetPaintDevice();

protected:
    // Shared by the image and the bitmap: the Qt format written for a file
    // name (null when the name has no extension dot).
    static QByteArray FormatFromFileName(const QString& fileName);
    static HRESULT SaveQImage(const QImage& image, const QString& fileName, const QByteArray& format);
    static QImage ApplyRotateFlip(const QImage& image, int type);

private:
    void ReadFrames(const QString& path);
    void OpenReaderAt(int position);

    QImage* m_picture;
    int m_frameCount;
    std::vector<int> m_delays;
    // The picture file m_reader reads, opened through the outside-file opener.
    std::unique_ptr<QFile> m_readerFile;
    std::unique_ptr<QImageReader> m_reader;
    QString m_source;
    VDImageUse m_use = VDImageUse::Page();
    CAtlString m_fileToDelete;
};

class VDBitmap : public VDImage
{
public:
    VDBitmap();
    VDBitmap(int width, int height);
    VDBitmap(int width, int height, int pixelFormat);
    VDBitmap(int width, int height, class VDGraphicsContext* context);
    // The file's first picture, decoded as a page image.
    explicit VDBitmap(const CAtlString& path);
    explicit VDBitmap(const QImage& image);
    explicit VDBitmap(const QPixmap& pixmap);
    explicit VDBitmap(QIcon* icon);
    ~VDBitmap() override;

    static VDBitmap* FromFile(const CAtlString& path);

    HRESULT Save(const CAtlString& fileName, const GUID* encoder) override;
    HRESULT Unsupported3(void* arg = nullptr) override;
    HRESULT Unsupported5(void* arg) override;
    HRESULT Unsupported6() override;
    int GetWidth() const override;
    int GetHeight() const override;
    unsigned GetFrameDimensionsCount() const override;
    HRESULT GetFrameDimensionsList(GUID* ids, unsigned count) const override;
    unsigned GetFrameCount(const GUID* dimension) const override;
    HRESULT SelectActiveFrame(const GUID* dimension, unsigned index) override;
    unsigned GetPropertyItemSize(unsigned id) const override;
    HRESULT GetPropertyItem(unsigned id, unsigned size, VDPropertyItem* item) const override;
    HRESULT RotateFlip(int type) override;
    HRESULT Unsupported19(void* arg) override;
    HRESULT Unsupported21(void* arg) override;
    VDImage* Clone() const override;
    QImage* GetQImage() override;
    QPaintDevice* GetPaintDevice() override;

    // Pixel access: the stored (premultiplied) 32-bit value. Positions
    // outside the bitmap give E_INVALIDARG.
    virtual HRESULT GetPixel(int x, int y, VDColor* out) const;
    virtual HRESULT SetPixel(int x, int y, const VDColor* colour);
    virtual HRESULT Unsupported27();
    virtual HRESULT Unsupported28();
    virtual HRESULT LockBits(const VDRectF* rect, unsigned flags, int pixelFormat, VDBitmapData* data);
    virtual HRESULT UnlockBits(VDBitmapData* data);
    virtual HRESULT Unsupported31(void* arg);

private:
    QImage* m_bitmap; // null for the constructors that make no image
};

// Colour adjustments: carried, never applied when drawing.
struct ColorMatrix
{
    float m[5][5];
};

class VDImageAttributes
{
public:
    VDImageAttributes() = default;
    virtual ~VDImageAttributes() = default;
    virtual HRESULT Unsupported2();
    virtual HRESULT SetColorMatrix(const ColorMatrix* matrix, int flags = 0, int type = 0);
};

class VDColorMatrix
{
public:
    VDColorMatrix();
    virtual ~VDColorMatrix() = default;
    void SetIdentity();
    std::shared_ptr<ColorMatrix> GetMatrix() const { return m_matrix; }

private:
    std::shared_ptr<ColorMatrix> m_matrix;
};
