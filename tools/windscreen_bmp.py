#!/usr/bin/env python3
"""Writes the example picture docs/windscreen.bmp: a windscreen in its frame, 320 x 200 pixels,
8 bits per pixel with a palette, so that it stays small. Standard library only."""
import struct
import sys

WIDTH, HEIGHT = 320, 200

# Palette: 0 body paint, 1 rubber seal, 2 wiper, 3.. glass from dark at the bottom to light at the top.
palette = [(232, 197, 71), (27, 44, 64), (60, 60, 60)]
glass_shades = 64
for i in range(glass_shades):
    t = i / (glass_shades - 1)
    palette.append((int(110 + 120 * t), int(160 + 80 * t), int(200 + 50 * t)))
palette += [(0, 0, 0)] * (256 - len(palette))


TOP, BOTTOM = 24, 174  # rows of the glass's top and bottom edge


def glass_edges(y):
    """Left and right x of the glass at row y (0 at the top): a trapezoid, wider at the bottom."""
    if y < TOP or y > BOTTOM:
        return None
    t = (y - TOP) / (BOTTOM - TOP)
    return 54 - 34 * t, 266 + 34 * t


def pixel(x, y):
    edges = glass_edges(y)
    if edges is None:
        # The seal runs along the top and bottom edges of the glass too.
        left, right = glass_edges(TOP if y < TOP else BOTTOM)
        return 1 if TOP - 4 <= y <= BOTTOM + 4 and left - 4 <= x <= right + 4 else 0
    left, right = edges
    if left - 4 <= x < left or right < x <= right + 4:
        return 1
    if not left <= x <= right:
        return 0
    # Two wipers lying along the bottom of the glass, thicker towards their pivots on the right.
    for start in (90, 185):
        if start <= x <= start + 75 and 166 - (x - start) // 12 <= y <= 167:
            return 2
    shade = int((1 - (y - TOP) / (BOTTOM - TOP)) * (glass_shades - 1))
    return 3 + shade


def main(path):
    row_size = (WIDTH + 3) // 4 * 4
    pixels = bytearray()
    for y in reversed(range(HEIGHT)):  # a BMP stores its rows bottom-up
        row = bytes(pixel(x, y) for x in range(WIDTH))
        pixels += row + bytes(row_size - WIDTH)
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    offset = 14 + 40 + len(colours)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 8, 0, len(pixels), 2835, 2835, 256, 0)
    with open(path, "wb") as f:
        f.write(header + info + colours + pixels)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "docs/windscreen.bmp")
