#!/usr/bin/env python3
"""ZIP fixtures for the installer base tests, made at test time.

  zipfixtures.py make OUT.zip SPEC_JSON
      SPEC_JSON is a list of entries, each an object with:
        name      entry name, stored exactly as given ("../x", "a\\b" ...)
        data      text content (default empty), repeated `repeat` times
        base64    true: data is base64 of the bytes (binary content)
        stored    true: no compression (default: deflated)
        dir       true: a folder entry
        symlink   true: a symbolic-link entry (data is the link target)
        mode      unix permission bits (default 0o644)
        size      patch the declared uncompressed size (both headers)
        csize     patch the declared compressed size (both headers)
        badcrc    true: patch a wrong CRC into both headers
  zipfixtures.py many OUT.zip COUNT
      writes COUNT empty stored entries "e0", "e1", ... (ZIP64 past 65,535)
  zipfixtures.py zeros OUT.zip SPEC_JSON
      a list of entries {name, data} or {name, zeros}: zeros is a count of zero
      bytes (below 4 GiB, whole MiB), deflated as repeated pieces that each
      unpack a MiB from about a KiB, so a package of a few MB declares and
      holds GiBs; written in a second or so. An entry of zeros with
      "declare" states that many bytes in both headers instead (and the CRC
      of that many zeros): it holds more than it declares
  zipfixtures.py list IN.zip
      prints a JSON object {"entries": [{name, size, method, dir}], "bad": name-or-null}
"""
import base64
import io
import json
import struct
import sys
import zipfile
import zlib


def make(out, spec):
    patches = {}
    with zipfile.ZipFile(out, "w") as z:
        for e in spec:
            data = e.get("data", "").encode("utf-8")
            if e.get("base64"):
                data = base64.b64decode(data)
            data *= int(e.get("repeat", 1))
            info = zipfile.ZipInfo(e["name"], date_time=(2020, 1, 2, 3, 4, 6))
            info.create_system = 3
            info.compress_type = zipfile.ZIP_STORED if e.get("stored") else zipfile.ZIP_DEFLATED
            if e.get("symlink"):
                info.external_attr = 0o120777 << 16
            elif e.get("dir"):
                info.external_attr = (0o40755 << 16) | 0x10
                info.compress_type = zipfile.ZIP_STORED
            else:
                info.external_attr = (0o100000 | int(e.get("mode", 0o644))) << 16
            z.writestr(info, data)
            if any(k in e for k in ("size", "csize", "badcrc")):
                patches[e["name"].encode("utf-8")] = e
    if patches:
        patch(out, patches)


def patch(path, patches):
    raw = bytearray(open(path, "rb").read())
    pos = 0
    while True:
        pos = raw.find(b"PK\x01\x02", pos)
        if pos < 0:
            break
        nlen, = struct.unpack_from("<H", raw, pos + 28)
        name = bytes(raw[pos + 46:pos + 46 + nlen])
        e = patches.get(name)
        if e is not None:
            local, = struct.unpack_from("<I", raw, pos + 42)
            for crc_at, csize_at, size_at in ((pos + 16, pos + 20, pos + 24),
                                             (local + 14, local + 18, local + 22)):
                if e.get("badcrc"):
                    crc, = struct.unpack_from("<I", raw, crc_at)
                    struct.pack_into("<I", raw, crc_at, crc ^ 0x5A5A5A5A)
                if "csize" in e:
                    struct.pack_into("<I", raw, csize_at, int(e["csize"]))
                if "size" in e:
                    struct.pack_into("<I", raw, size_at, int(e["size"]))
        pos += 46 + nlen
    open(path, "wb").write(raw)


def many(out, count):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_STORED) as z:
        for i in range(count):
            z.writestr(zipfile.ZipInfo("e%d" % i, date_time=(2020, 1, 2, 3, 4, 6)), b"")
    open(out, "wb").write(buffer.getvalue())


def zeros(out, spec):
    mib = bytes(1 << 20)
    # A MiB of zeros, flushed so that the piece refers to nothing before it:
    # pieces in a row, and an empty last block, make one deflate stream.
    piece_maker = zlib.compressobj(9, zlib.DEFLATED, -15)
    piece = piece_maker.compress(mib) + piece_maker.flush(zlib.Z_FULL_FLUSH)
    last = zlib.compressobj(9, zlib.DEFLATED, -15).flush(zlib.Z_FINISH)
    when = (3 << 11) | (4 << 5) | 3  # 03:04:06
    day = (40 << 9) | (1 << 5) | 2  # 2020-01-02
    central = b""
    with open(out, "wb") as f:
        for e in spec:
            name = e["name"].encode("utf-8")
            if "zeros" in e:
                holds = int(e["zeros"])
                assert holds % len(mib) == 0 and holds < (1 << 32)
                count = holds // len(mib)
                packed = len(piece) * count + len(last)
                size = int(e.get("declare", holds))
                assert size < (1 << 32)
                crc = 0
                for _ in range(size // len(mib)):
                    crc = zlib.crc32(mib, crc)
                crc = zlib.crc32(bytes(size % len(mib)), crc)
            else:
                data = e.get("data", "").encode("utf-8")
                size, crc = len(data), zlib.crc32(data)
                maker = zlib.compressobj(6, zlib.DEFLATED, -15)
                body = maker.compress(data) + maker.flush()
                packed = len(body)
            offset = f.tell()
            f.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, when, day, crc, packed, size,
                                len(name), 0) + name)
            if "zeros" in e:
                for _ in range(count):
                    f.write(piece)
                f.write(last)
            else:
                f.write(body)
            central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, (3 << 8) | 20, 20, 0, 8, when, day,
                                   crc, packed, size, len(name), 0, 0, 0, 0, 0o100644 << 16,
                                   offset) + name
        start = f.tell()
        f.write(central)
        f.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(spec), len(spec), len(central), start, 0))


def listing(path):
    with zipfile.ZipFile(path) as z:
        entries = [{"name": i.filename, "size": i.file_size, "method": i.compress_type,
                    "dir": i.is_dir()} for i in z.infolist()]
        bad = z.testzip()
    return {"entries": entries, "bad": bad}


def main():
    if sys.argv[1] == "make":
        make(sys.argv[2], json.loads(sys.argv[3]))
    elif sys.argv[1] == "many":
        many(sys.argv[2], int(sys.argv[3]))
    elif sys.argv[1] == "zeros":
        zeros(sys.argv[2], json.loads(sys.argv[3]))
    elif sys.argv[1] == "list":
        print(json.dumps(listing(sys.argv[2])))
    else:
        sys.exit("unknown command")


if __name__ == "__main__":
    main()
