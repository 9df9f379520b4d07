#!/usr/bin/env python3
"""Draws the wizard's plain resource pictures (run once; the PNGs are kept).

LeftImageDummy.png 600 x 400: a soft blue gradient, the placeholder side
picture. add.png, update.png, remove.png 24 x 24: a green plus, a blue
arrow circle approximated by a ring, a red minus.
"""
import struct
import zlib


def png(path, width, height, pixel):
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(rows, 9)))
        out.write(chunk(b"IEND", b""))


def side(x, y):
    t = x / 599.0
    u = y / 399.0
    return (int(200 + 40 * t), int(220 + 25 * u), 255, 255)


def icon(colour, shape):
    def pixel(x, y):
        return colour + (255,) if shape(x - 11.5, y - 11.5) else (0, 0, 0, 0)
    return pixel


plus = lambda dx, dy: (abs(dx) <= 2 and abs(dy) <= 9) or (abs(dy) <= 2 and abs(dx) <= 9)
minus = lambda dx, dy: abs(dy) <= 2 and abs(dx) <= 9
ring = lambda dx, dy: 5.5 <= (dx * dx + dy * dy) ** 0.5 <= 9.5 or (dx > 2 and -9 <= dy <= -2 and dx - 2 >= -dy - 9)

png("LeftImageDummy.png", 600, 400, side)
png("add.png", 24, 24, icon((40, 150, 60), plus))
png("update.png", 24, 24, icon((40, 90, 190), ring))
png("remove.png", 24, 24, icon((190, 40, 40), minus))
