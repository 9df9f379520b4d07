/*
 * Wraps pictures for the drawing layer as heap-held QImages kept in a 32-bit format a painter can
 * use. VDImage loads from a file through OpenPicture and a QImageReader prepared for its
 * VDImageUse, or from bytes, an image or a pixmap. For GIF files it records each frame's delay in
 * one pass. SelectActiveFrame later decodes other frames on demand through a second reader
 * reopened on m_source. VDBitmap holds one premultiplied ARGB32 image for per-pixel access and
 * LockBits. Both rotate or flip through ApplyRotateFlip and save through SaveQImage: VDImage takes
 * its format from an encoder id or the suffix, VDBitmap from the suffix.
 */
#include "drawing/VDImage.h"

#include "platform/files/OutsideFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QImageWriter>
#include <QPixmap>
#include <QSaveFile>
#include <QTransform>
#include <cstring>

namespace
{

// Builds an id that is zero except for the last three bytes of Data4, which hold the three given
// characters. Save tells encoders apart only by comparing these ids byte by byte.
GUID MakeEncoderId(const char* letters)
{
    GUID id;
    std::memset(&id, 0, sizeof(id));
    id.Data4[5] = static_cast<unsigned char>(letters[0]);
    id.Data4[6] = static_cast<unsigned char>(letters[1]);
    id.Data4[7] = static_cast<unsigned char>(letters[2]);
    return id;
}

// A picture file is a file from outside: opened through the one opener, for
// a reader on the device; null when it is refused.
std::unique_ptr<QFile> OpenPicture(const QString& path)
{
    // The path is converted to local file-name bytes for the opener.
    COutsideFile opened = COutsideFile::Open(QFile::encodeName(path).toStdString());
    if (!opened.IsOpen())
        return nullptr;
    auto file = std::make_unique<QFile>();
    // AutoCloseHandle makes the QFile close the descriptor. Release is reached only after that
    // open succeeds, so on failure the descriptor is still held by opened.
    if (!file->open(opened.Fd(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return nullptr;
    opened.Release();
    return file;
}

// A reader on the picture file opened as OpenPicture opens it, its format
// told by the name's suffix and else by the content, as a reader made on the
// name tells it.
std::unique_ptr<QImageReader> PictureReader(QFile* file, const QString& path)
{
    return std::make_unique<QImageReader>(static_cast<QIODevice*>(file), QFileInfo(path).suffix().toLatin1());
}

// Compares every byte, so two ids are equal only when all their fields match.
bool SameId(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

// Pictures are kept in a format a QPainter can both read and paint on.
QImage Paintable(const QImage& image)
{
    // The three 32-bit formats are kept as they are. Anything else becomes premultiplied ARGB32
    // when it has alpha and RGB32 otherwise, so an indexed frame with transparency becomes
    // premultiplied ARGB32.
    if (image.isNull())
        return image;
    switch (image.format())
    {
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_ARGB32:
    case QImage::Format_RGB32:
        return image;
    default:
        return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                             : QImage::Format_RGB32);
    }
}

QImage NewBitmapImage(int width, int height)
{
    // A width or height below 1 gives a null image, which the size getters report as 0 by 0.
    if (width < 1 || height < 1)
        return QImage();
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // Zero in premultiplied ARGB32 is transparent black, so a new bitmap starts fully transparent.
    if (!image.isNull())
        image.fill(0);
    return image;
}

QImage AsBitmapImage(const QImage& image)
{
    if (image.isNull())
        return image;
    // Every VDBitmap buffer is premultiplied ARGB32, so LockBits always hands out 4 bytes per
    // pixel.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

// Only the GIF, JPG and BMP ids select their own format in Save. Any other id, these last two
// included, saves as PNG.
const GUID VDEncoderGif = MakeEncoderId("GIF");
const GUID VDEncoderJpg = MakeEncoderId("JPG");
const GUID VDEncoderBmp = MakeEncoderId("BMP");
const GUID VDEncoderTif = MakeEncoderId("TIF");
const GUID VDEncoderPng = MakeEncoderId("PHG");

// ---- VDImage ---------------------------------------------------------------

VDImage::VDImage() : m_picture(nullptr), m_frameCount(0) {}

VDImage::VDImage(const CAtlString& path, bool deleteFile, const VDImageUse& use)
    : m_picture(new QImage), m_frameCount(0), m_use(use)
{
    // Only when deleteFile is set is the file removed, and that happens in the destructor, not
    // here.
    if (deleteFile)
        m_fileToDelete = path;
    // Kept so that SelectActiveFrame can reopen the file for later frames.
    m_source = QString(path);
    ReadFrames(m_source);
}

VDImage::VDImage(const QByteArray& data, const VDImageUse& use)
    : m_picture(new QImage), m_frameCount(0), m_use(use)
{
    QByteArray bytes(data); // shared, not copied: the buffer only reads it
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return;
    QImageReader reader(&buffer);
    // On any failure the picture stays empty and the frame count stays 0.
    if (!PrepareImageReader(reader, m_use))
        return;
    const QImage image = reader.read();
    if (image.isNull())
        return;
    *m_picture = Paintable(image);
    m_frameCount = 1;
}

// Even a null image gives a frame count of 1.
VDImage::VDImage(const QImage& image) : m_picture(new QImage(Paintable(image))), m_frameCount(1) {}

VDImage::VDImage(const QPixmap& pixmap) : m_picture(new QImage(Paintable(pixmap.toImage()))), m_frameCount(1)
{
}

VDImage::~VDImage()
{
    // The frame reader goes first because it reads from m_readerFile.
    m_reader.reset();
    delete m_picture;
    if (!m_fileToDelete.IsEmpty())
        QFile::remove(QString(m_fileToDelete));
}

// Reads the picture and, for GIF files, every frame's delay in one pass, so
// each frame is decoded once; the use bounds the declared size, the number
// of frames and their pixels together.
void VDImage::ReadFrames(const QString& path)
{
    // Reset first, so a failed open leaves no frames and no delays.
    m_frameCount = 0;
    m_delays.clear();
    if (path.isEmpty())
        return;
    const QString suffix = QFileInfo(path).suffix();
    // Only the suffix marks a GIF; every other file gets a single frame whatever its content.
    const bool gif = suffix == QLatin1String("gif") || suffix == QLatin1String("GIF");
    const std::unique_ptr<QFile> file = OpenPicture(path);
    if (!file)
        return;
    const std::unique_ptr<QImageReader> opened = PictureReader(file.get(), path);
    QImageReader& reader = *opened;
    // Starts at 0 and is passed to PrepareImageReader; the GIF loop below uses it as the cap on
    // decoded pixels.
    qint64 budget = 0;
    if (!PrepareImageReader(reader, m_use, &budget))
        return;
    if (!gif || m_use.maxFrames <= 1)
    {
        const QImage image = reader.read();
        if (!image.isNull())
        {
            *m_picture = Paintable(image);
            m_frameCount = 1;
        }
        return;
    }
    // Every frame costs its whole canvas; frames past the budget are left out.
    std::vector<int> delays;
    qint64 pixels = 0;
    qint64 canvas = 0;
    // The first frame is always read, and each further one only if the pixels so far plus one more
    // canvas of the last size stay within the budget. With a budget of 1,000,000 and 400 by 300
    // frames, the eighth frame brings the total to 960,000 and the loop stops before a ninth. A
    // null read or maxFrames also stops it.
    while (int(delays.size()) < m_use.maxFrames && (delays.empty() || pixels + canvas <= budget))
    {
        const QImage image = reader.read();
        if (image.isNull())
            break;
        canvas = qint64(image.width()) * image.height();
        pixels += canvas;
        // Only the first frame becomes the picture; later frames keep just their delays and are
        // decoded again on demand.
        if (delays.empty())
            *m_picture = Paintable(image);
        delays.push_back(reader.nextImageDelay());
    }
    m_frameCount = int(delays.size());
    // A single frame keeps no delays, so GetPropertyItem returns E_NOTIMPL for it.
    if (m_frameCount > 1)
        m_delays.swap(delays);
}

// A fresh reader whose next frame is the given one (readers that cannot jump
// read their way there).
void VDImage::OpenReaderAt(int position)
{
    // The old reader is dropped before the file it reads from is replaced.
    m_reader.reset();
    m_readerFile = OpenPicture(m_source);
    if (!m_readerFile)
        return;
    m_reader = PictureReader(m_readerFile.get(), m_source);
    PrepareImageReader(*m_reader, m_use);
    // When the jump fails, the reader decodes and discards each earlier frame instead.
    if (position > 0 && !m_reader->jumpToImage(position))
    {
        for (int i = 0; i < position; ++i)
            m_reader->read();
    }
}

QByteArray VDImage::FormatFromFileName(const QString& fileName)
{
    // The last dot decides, so a.tar.png gives PNG, and a name with no dot gives an empty array.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QByteArray();
    return fileName.mid(dot + 1).toUtf8().toUpper();
}

HRESULT VDImage::SaveQImage(const QImage& image, const QString& fileName, const QByteArray& format)
{
    if (image.isNull() || format.isEmpty())
        return E_FAIL;
    // Written to a temporary file beside the target and renamed over it, so a
    // failed save never leaves a damaged file behind.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return E_FAIL;
    QImageWriter writer(&file, format.toLower());
    if (!writer.write(image))
    {
        file.cancelWriting();
        return E_FAIL;
    }
    return file.commit() ? S_OK : E_FAIL;
}

QImage VDImage::ApplyRotateFlip(const QImage& image, int type)
{
    // Types outside 1 to 7, 0 included, return the picture unchanged.
    if (image.isNull() || type < 1 || type > 7)
        return image;
    QTransform t;
    // Types 1 to 3 turn the picture by 90, 180 or 270 degrees. Type 4 mirrors it horizontally, and
    // 5 to 7 combine that mirror with a turn of 90, 180 or 270 degrees, so type 6 is mirrored and
    // turned by 180.
    if (type <= 3)
    {
        t.rotate(90.0 * type);
    }
    else
    {
        t.scale(-1, 1);
        t.translate(image.width(), 0);
        if (type > 4)
            t.rotate(90.0 * (type - 4));
    }
    return image.transformed(t, Qt::FastTransformation);
}

HRESULT VDImage::Save(const CAtlString& fileName, const GUID* encoder)
{
    const QString name(fileName);
    // A name without a dot fails even when an encoder is given.
    if (name.lastIndexOf(QLatin1Char('.')) < 0)
        return E_FAIL;
    QByteArray format;
    if (encoder)
    {
        if (SameId(*encoder, VDEncoderBmp))
            format = "BMP";
        else if (SameId(*encoder, VDEncoderJpg))
            format = "JPG";
        else if (SameId(*encoder, VDEncoderGif))
            format = "GIF";
        else
            format = "PNG";
    }
    else
    {
        // With no encoder the suffix picks the format, and an empty one makes SaveQImage fail.
        format = FormatFromFileName(name);
    }
    if (!m_picture)
        return E_FAIL;
    return SaveQImage(*m_picture, name, format);
}

HRESULT VDImage::Unsupported3(void*)
{
    return E_NOTIMPL;
}
HRESULT VDImage::Unsupported4()
{
    return E_NOTIMPL;
}
HRESULT VDImage::Unsupported5(void* arg)
{
    return arg ? E_NOTIMPL : E_INVALIDARG;
}
HRESULT VDImage::Unsupported6()
{
    return E_NOTIMPL;
}
int VDImage::GetWidth() const
{
    return m_picture ? m_picture->width() : 0;
}
int VDImage::GetHeight() const
{
    return m_picture ? m_picture->height() : 0;
}
float VDImage::GetHorizontalResolution() const
{
    return 0.0f;
}

HRESULT VDImage::GetBounds(VDRectF* rect, int* unit) const
{
    if (!rect || !unit)
        return E_INVALIDARG;
    *rect = VDRectF(0.0f, 0.0f, float(GetWidth()), float(GetHeight()));
    return S_OK;
}

int VDImage::Unsupported11()
{
    return 0;
}
unsigned VDImage::GetFrameDimensionsCount() const
{
    return 1;
}
HRESULT VDImage::GetFrameDimensionsList(GUID*, unsigned) const
{
    return S_FALSE;
}
unsigned VDImage::GetFrameCount(const GUID*) const
{
    return unsigned(m_frameCount);
}

// An index at or past the frame count fails. A picture built without a file accepts any valid
// index and stays as it is.
HRESULT VDImage::SelectActiveFrame(const GUID*, unsigned index)
{
    if (index >= unsigned(m_frameCount))
        return E_INVALIDARG;
    if (m_source.isEmpty() || !m_picture)
        return S_OK;
    // Frame 0 always reopens the file. For any other index an existing reader is reused where it
    // stands, and a new one is opened past the first frame only when none exists.
    if (index == 0)
        OpenReaderAt(0);
    else if (!m_reader)
        OpenReaderAt(1); // where the reader that loaded the picture would stand
    if (!m_reader)
        return S_OK;
    m_reader->jumpToImage(int(index));
    // The frame read after the jump replaces the picture; a null read leaves the picture as it
    // was.
    const QImage image = m_reader->read();
    if (!image.isNull())
        *m_picture = Paintable(image);
    return S_OK;
}

unsigned VDImage::GetPropertyItemSize(unsigned id) const
{
    return id == VDPropertyTagFrameDelay ? 16u : 0u;
}

HRESULT VDImage::GetPropertyItem(unsigned id, unsigned, VDPropertyItem* item) const
{
    if (!item)
        return E_INVALIDARG;
    if (id != VDPropertyTagFrameDelay || m_delays.empty() || m_frameCount < 2)
        return E_NOTIMPL;
    // The array is allocated with new[] and left with the item. Qt reports delays in milliseconds,
    // so each is stored in hundredths of a second: 100 ms becomes 10.
    int* values = new int[m_delays.size()];
    for (size_t i = 0; i < m_delays.size(); ++i)
        values[i] = m_delays[i] / 10;
    item->value = values;
    return S_OK;
}

HRESULT VDImage::RotateFlip(int type)
{
    if (m_picture)
        *m_picture = ApplyRotateFlip(*m_picture, type);
    return S_OK;
}

HRESULT VDImage::Unsupported19(void* arg)
{
    return arg ? E_NOTIMPL : E_INVALIDARG;
}
int VDImage::Unsupported20()
{
    return 0;
}
HRESULT VDImage::Unsupported21(void* arg)
{
    return arg ? E_NOTIMPL : E_INVALIDARG;
}

VDImage* VDImage::Clone() const
{
    // Copies the pixels deeply. The clone keeps no source file, reader or delays, and it has one
    // frame.
    return new VDImage(m_picture ? m_picture->copy() : QImage());
}

QImage* VDImage::GetQImage()
{
    return m_picture;
}

QPaintDevice* VDImage::GetPaintDevice()
{
    return m_picture;
}

// ---- VDBitmap --------------------------------------------------------------

VDBitmap::VDBitmap() : m_bitmap(nullptr) {}

// The size is checked in NewBitmapImage, and m_bitmap is never null here even when the image is.
VDBitmap::VDBitmap(int width, int height) : m_bitmap(new QImage(NewBitmapImage(width, height))) {}

// The extra argument is ignored, as it is in the next constructor.
VDBitmap::VDBitmap(int width, int height, int) : VDBitmap(width, height) {}

VDBitmap::VDBitmap(int width, int height, VDGraphicsContext*) : VDBitmap(width, height) {}

namespace
{
QImage ReadPageImage(const QString& path)
{
    const std::unique_ptr<QFile> file = OpenPicture(path);
    if (!file)
        return QImage();
    const std::unique_ptr<QImageReader> reader = PictureReader(file.get(), path);
    // Reads only the first image, bounded by the Page use; a refused file or a failed preparation
    // gives a null image.
    return PrepareImageReader(*reader, VDImageUse::Page()) ? reader->read() : QImage();
}
} // namespace

VDBitmap::VDBitmap(const CAtlString& path) : m_bitmap(new QImage(AsBitmapImage(ReadPageImage(QString(path)))))
{
}

VDBitmap::VDBitmap(const QImage& image) : m_bitmap(new QImage(AsBitmapImage(image))) {}

VDBitmap::VDBitmap(const QPixmap& pixmap) : m_bitmap(new QImage(AsBitmapImage(pixmap.toImage()))) {}

// A null icon gives a null image; otherwise the 32 by 32 pixmap for the normal, off state is used.
VDBitmap::VDBitmap(QIcon* icon)
    : m_bitmap(new QImage(icon ? AsBitmapImage(icon->pixmap(32, 32, QIcon::Normal, QIcon::Off).toImage())
                               : QImage()))
{
}

VDBitmap::~VDBitmap()
{
    delete m_bitmap;
}

VDBitmap* VDBitmap::FromFile(const CAtlString& path)
{
    return new VDBitmap(path);
}

HRESULT VDBitmap::Save(const CAtlString& fileName, const GUID*)
{
    const QString name(fileName);
    const QByteArray format = FormatFromFileName(name);
    // Only the suffix picks the format, and the encoder argument is ignored.
    if (format.isNull() || !m_bitmap)
        return E_FAIL;
    return SaveQImage(*m_bitmap, name, format);
}

HRESULT VDBitmap::Unsupported3(void* arg)
{
    return arg ? E_FAIL : E_INVALIDARG;
}
HRESULT VDBitmap::Unsupported5(void* arg)
{
    return arg ? E_FAIL : E_INVALIDARG;
}
HRESULT VDBitmap::Unsupported6()
{
    return E_FAIL;
}
int VDBitmap::GetWidth() const
{
    return m_bitmap ? m_bitmap->width() : 0;
}
int VDBitmap::GetHeight() const
{
    return m_bitmap ? m_bitmap->height() : 0;
}

unsigned VDBitmap::GetFrameDimensionsCount() const
{
    return 0;
}
HRESULT VDBitmap::GetFrameDimensionsList(GUID*, unsigned) const
{
    return E_FAIL;
}
unsigned VDBitmap::GetFrameCount(const GUID*) const
{
    return 0;
}
HRESULT VDBitmap::SelectActiveFrame(const GUID*, unsigned)
{
    return E_FAIL;
}
unsigned VDBitmap::GetPropertyItemSize(unsigned) const
{
    return 0;
}
HRESULT VDBitmap::GetPropertyItem(unsigned, unsigned, VDPropertyItem*) const
{
    return E_FAIL;
}

HRESULT VDBitmap::RotateFlip(int type)
{
    if (m_bitmap)
        *m_bitmap = ApplyRotateFlip(*m_bitmap, type);
    return S_OK;
}

HRESULT VDBitmap::Unsupported19(void* arg)
{
    return arg ? E_FAIL : E_INVALIDARG;
}
HRESULT VDBitmap::Unsupported21(void* arg)
{
    return arg ? E_FAIL : E_INVALIDARG;
}
VDImage* VDBitmap::Clone() const
{
    return nullptr;
}
QImage* VDBitmap::GetQImage()
{
    return m_bitmap;
}
QPaintDevice* VDBitmap::GetPaintDevice()
{
    return m_bitmap;
}

HRESULT VDBitmap::GetPixel(int x, int y, VDColor* out) const
{
    // valid() bounds the coordinates, so a point outside the image or a null bitmap gives
    // E_INVALIDARG.
    if (!out || !m_bitmap || !m_bitmap->valid(x, y))
        return E_INVALIDARG;
    *out = VDColor(m_bitmap->pixel(x, y));
    return S_OK;
}

HRESULT VDBitmap::SetPixel(int x, int y, const VDColor* colour)
{
    if (!colour || !m_bitmap || !m_bitmap->valid(x, y))
        return E_INVALIDARG;
    m_bitmap->setPixel(x, y, colour->argb);
    return S_OK;
}

HRESULT VDBitmap::Unsupported27()
{
    return E_FAIL;
}
HRESULT VDBitmap::Unsupported28()
{
    return E_FAIL;
}

// Accepts only a rectangle matching the whole image's width and height; its position is not read.
// The data points straight into the image's memory with a stride of bytesPerLine, for example 400
// for a 100-pixel row. It stays valid until the bitmap's image is replaced, as RotateFlip does.
HRESULT VDBitmap::LockBits(const VDRectF* rect, unsigned, int, VDBitmapData* data)
{
    if (!rect || !data)
        return E_INVALIDARG;
    if (!m_bitmap || m_bitmap->isNull())
        return E_FAIL;
    if (rect->width != float(GetWidth()) || rect->height != float(GetHeight()))
        return E_NOTIMPL;
    data->width = uint32_t(GetWidth());
    data->height = uint32_t(GetHeight());
    data->stride = int32_t(m_bitmap->bytesPerLine());
    data->scan0 = m_bitmap->bits();
    return S_OK;
}

// Writes through scan0 already reached the image, so unlocking only checks the argument.
HRESULT VDBitmap::UnlockBits(VDBitmapData* data)
{
    return data ? S_OK : E_INVALIDARG;
}
HRESULT VDBitmap::Unsupported31(void* arg)
{
    return arg ? E_FAIL : E_INVALIDARG;
}

// ---- attributes ------------------------------------------------------------

HRESULT VDImageAttributes::Unsupported2()
{
    return E_FAIL;
}

HRESULT VDImageAttributes::SetColorMatrix(const ColorMatrix* matrix, int, int)
{
    return matrix ? E_FAIL : E_INVALIDARG;
}

// The matrix starts all zero, not as the identity; SetIdentity is needed for a matrix that leaves
// colours unchanged.
VDColorMatrix::VDColorMatrix() : m_matrix(std::make_shared<ColorMatrix>())
{
    std::memset(m_matrix->m, 0, sizeof(m_matrix->m));
}

void VDColorMatrix::SetIdentity()
{
    // Writes the 5 by 5 identity, overwriting every entry.
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            m_matrix->m[r][c] = r == c ? 1.0f : 0.0f;
}
