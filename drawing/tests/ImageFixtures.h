#pragma once
// Small picture files written by the tests themselves.

#include "platform/core/AtlString.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <string>
#include <utility>
#include <vector>

namespace drawingtest
{

inline CAtlString Wide(const std::string& s)
{
    return CAtlString(QString::fromStdString(s));
}

// A 1 x 1 GIF with one frame per entry: {palette index 0 red or 1 blue,
// delay in hundredths of a second}.
inline QByteArray MakeGif(const std::vector<std::pair<int, int>>& frames)
{
    QByteArray gif("GIF89a");
    gif.append("\x01\x00\x01\x00\x80\x00\x00", 7); // 1 x 1, two-colour table
    gif.append("\xff\x00\x00\x00\x00\xff", 6);     // red, blue
    for (const auto& frame : frames)
    {
        gif.append("\x21\xf9\x04\x00", 4); // graphic control
        gif.append(char(frame.second & 0xff));
        gif.append(char((frame.second >> 8) & 0xff));
        gif.append("\x00\x00", 2);
        gif.append("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
        // LZW: clear, the index, end; minimum code size 2.
        gif.append(frame.first ? "\x02\x02\x4c\x01\x00" : "\x02\x02\x44\x01\x00", 5);
    }
    gif.append('\x3b');
    return gif;
}

// A GIF of a few dozen bytes whose logical screen is width x height, with
// `frames` frames of 1 x 1: decoders allocate and fill the whole screen for
// every frame.
inline QByteArray MakeGifScreen(int width, int height, int frames = 1)
{
    QByteArray gif("GIF89a");
    gif.append(char(width & 0xff))
        .append(char(width >> 8))
        .append(char(height & 0xff))
        .append(char(height >> 8));
    gif.append("\x80\x00\x00", 3);
    gif.append("\x00\x00\x00\xff\xff\xff", 6);
    for (int i = 0; i < frames; ++i)
    {
        gif.append("\x21\xf9\x04\x00\x00\x00\x00\x00", 8);
        gif.append("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
        gif.append("\x02\x02\x44\x01\x00", 5);
    }
    gif.append('\x3b');
    return gif;
}

// A BMP header declaring width x height pixels of 24 bits, followed by
// `bytes` bytes of pixel data (far fewer than it declares).
inline QByteArray MakeBmpHeader(int width, int height, int bytes)
{
    auto le32 = [](QByteArray& out, quint32 v)
    {
        for (int i = 0; i < 4; ++i)
            out.append(char((v >> (8 * i)) & 0xff));
    };
    QByteArray bmp("BM");
    le32(bmp, quint32(54 + bytes));
    le32(bmp, 0);
    le32(bmp, 54);
    le32(bmp, 40);
    le32(bmp, quint32(width));
    le32(bmp, quint32(height));
    bmp.append("\x01\x00\x18\x00", 4); // one plane, 24 bits
    for (int i = 0; i < 6; ++i)
        le32(bmp, 0);
    bmp.append(QByteArray(bytes, '\0'));
    return bmp;
}

inline void WriteBytes(const std::string& path, const QByteArray& bytes)
{
    QFile file(QString::fromStdString(path));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

inline QByteArray ReadBytes(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

inline bool IsPng(const QByteArray& bytes)
{
    return bytes.startsWith("\x89PNG");
}

} // namespace drawingtest
