// A picture as gallery items, previews and splash screens often are: an
// uncompressed 24-bit BMP of clip-art on a plain white ground (a framed
// disc and a few bars). Such a picture is megabytes on disk and packs a
// hundred to one and more in a ZIP archive.
#pragma once

#include <cstdint>
#include <string>

namespace vxtest
{

inline std::string PlainGroundBmp(int width, int height)
{
    const uint32_t rowBytes = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    const uint32_t pixelBytes = rowBytes * static_cast<uint32_t>(height);
    std::string bmp;
    const auto put = [&bmp](uint32_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            bmp += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    bmp += "BM";
    put(54 + pixelBytes, 4);
    put(0, 4);
    put(54, 4);
    put(40, 4); // BITMAPINFOHEADER
    put(static_cast<uint32_t>(width), 4);
    put(static_cast<uint32_t>(height), 4);
    put(1, 2);
    put(24, 2);
    put(0, 4); // no compression
    put(pixelBytes, 4);
    put(2835, 4); // 72 dpi
    put(2835, 4);
    put(0, 4);
    put(0, 4);
    const long cx = width / 2;
    const long cy = height / 2;
    const long r = (width < height ? width : height) / 3;
    for (int y = 0; y < height; ++y)
    {
        std::string row(rowBytes, '\0');
        for (int x = 0; x < width; ++x)
        {
            const long dx = x - cx;
            const long dy = y - cy;
            const long d2 = dx * dx + dy * dy;
            // Blue, green, red: white ground, a red disc with a dark rim,
            // green bars along the foot.
            unsigned char b = 255, g = 255, red = 255;
            if (d2 <= r * r)
            {
                const bool rim = d2 >= (r - 6) * (r - 6);
                b = rim ? 40 : 30;
                g = rim ? 40 : 60;
                red = rim ? 40 : 220;
            }
            else if (y < height / 8 && (x / 40) % 2 == 0)
            {
                b = 60;
                g = 170;
                red = 60;
            }
            row[static_cast<size_t>(x) * 3] = static_cast<char>(b);
            row[static_cast<size_t>(x) * 3 + 1] = static_cast<char>(g);
            row[static_cast<size_t>(x) * 3 + 2] = static_cast<char>(red);
        }
        bmp += row;
    }
    return bmp;
}

} // namespace vxtest
