#pragma once
// What a picture file is decoded for, and what that may cost. Picture files
// come from downloaded collections: a file of a few dozen bytes can declare
// a canvas of millions of pixels that takes a second and hundreds of
// megabytes to decode. Before decoding, the declared size is read (for GIF
// the logical screen, which the decoder allocates for every frame) and
// refused when no use needs it; thumbnails are decoded scaled down; every
// reader gets the use's allocation limit.

#include <QSize>
#include <QString>

class QImageReader;

struct VDImageUse
{
    int maxSide;           // a declared width or height above this is refused
    qint64 maxPixels;      // a declared width × height above this is refused
    int allocationLimitMB; // Qt's limit for each image this use decodes
    QSize box;             // not empty: decoded scaled down to fit inside it
    int maxFrames;         // frames read at most
    qint64 maxFramePixels; // pixels of all frames read together, at most

    // Page images: pictures shown at their size, animated GIFs with their
    // frames.
    static VDImageUse Page();
    // Gallery thumbnails: the first frame, scaled to fit the box.
    static VDImageUse Thumbnail(int maxWidth, int maxHeight);
};

// The size the file declares, told from its bytes before any decoder runs
// (invalid when it declares none, or its kind cannot be told): for bytes
// that begin "GIF" the logical screen of a "GIF87a"/"GIF89a" header (none
// for an empty screen or any other bytes), for bytes no image format recognises none, otherwise
// QImageReader::size().
QSize DeclaredImageSize(QImageReader& reader);

// Sets the reader up for the use: allocation limit and, for a box, the
// scaled size. False (nothing to decode) when the kind of the bytes cannot
// be told (bytes that begin "GIF" without a GIF's signature and a screen
// of at least 1 x 1,
// bytes no image format recognises), when the declared size is beyond
// the use, or the canvas is far larger than any encoding of a file that
// size can fill: more than a megapixel and more than 16,384 pixels for each
// byte of the file (vector formats excepted). `framePixels`, when given,
// receives what all frames decoded from the file may cost together: the
// use's bound, and no more than the same pixels per byte of the file allow
// (a megapixel at least), so that many frames over one large canvas cannot
// multiply the cost.
bool PrepareImageReader(QImageReader& reader, const VDImageUse& use, qint64* framePixels = nullptr);
