#!/usr/bin/env python3
"""Writes the program icon's pixels for the resources: src/desktop/icons/morvel-N.argb32 from
packaging/icons/morvel-N.png, N = 16, 32, 64, 128. Each file is the picture's rows, top first, of
32-bit 0xAARRGGBB pixels (not premultiplied) in little-endian byte order: a QImage of format
ARGB32 as Qt's PNG reader makes it, which the program wraps without decoding anything.
Run it after changing an icon PNG:  python3 tools/icon_pixels.py"""
import pathlib
import struct
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent


def rgba_rows(png: bytes):
    """The rows of an 8-bit RGBA, non-interlaced PNG, as bytes R, G, B, A per pixel."""
    assert png[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, data, header = 8, b"", None
    while pos < len(png):
        length, kind = struct.unpack(">I4s", png[pos:pos + 8])
        body = png[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            data += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert (depth, colour, interlace) == (8, 6, 0), "only 8-bit RGBA, non-interlaced"
    raw, stride, rows, previous = zlib.decompress(data), width * 4, [], bytearray(width * 4)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = row[i - 4] if i >= 4 else 0
            up = previous[i]
            upper_left = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                row[i] = (row[i] + left) & 255
            elif kind == 2:
                row[i] = (row[i] + up) & 255
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - upper_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - upper_left)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else upper_left
                row[i] = (row[i] + predictor) & 255
        rows.append(bytes(row))
        previous = row
    return width, height, rows


for size in (16, 32, 64, 128):
    width, height, rows = rgba_rows((ROOT / f"packaging/icons/morvel-{size}.png").read_bytes())
    assert (width, height) == (size, size)
    out = bytearray()
    for row in rows:
        for i in range(0, len(row), 4):
            r, g, b, a = row[i:i + 4]
            out += bytes((b, g, r, a))
    target = ROOT / f"src/desktop/icons/morvel-{size}.argb32"
    target.parent.mkdir(exist_ok=True)
    target.write_bytes(bytes(out))
