#!/usr/bin/env python3
"""Draws the program's icon, a table sheet on a blue tile, and writes it to
Zandorvik.ico beside this script: 16x16 and 32x32, 32-bit BMP images with
alpha. Run it again after changing the drawing; the .ico is committed."""

import os
import struct

SAMPLES = 4  # per pixel and axis, for smooth rounded corners

TILE_TOP = (0x3A, 0x7B, 0xC8)
TILE_BOTTOM = (0x1A, 0x42, 0x78)
SHEET = (0xFA, 0xFA, 0xF5)
HEADER = (0xF2, 0xA9, 0x00)
RULE = (0x6E, 0x80, 0x98)

# Per size: tile corner radius, sheet box, header height, rule rows, and
# the column rule's x; boxes are (left, top, right, bottom) in pixels.
LAYOUTS = {
    16: dict(radius=3, sheet=(3, 3, 13, 13), header=3, rows=(8, 10), column=7),
    32: dict(radius=6, sheet=(7, 6, 25, 26), header=5, rows=(14, 18, 22), column=14),
}


def inside_rounded(x, y, size, radius):
    cx = min(max(x, radius), size - radius)
    cy = min(max(y, radius), size - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def tile_colour(y, size):
    t = y / size
    return tuple(round(a + (b - a) * t) for a, b in zip(TILE_TOP, TILE_BOTTOM))


def pixel(px, py, size, layout):
    """RGBA of one pixel: the tile's coverage gives alpha, the sheet is opaque."""
    left, top, right, bottom = layout["sheet"]
    if left <= px < right and top <= py < bottom:
        if py < top + layout["header"]:
            return HEADER + (255,)
        on_row = py in layout["rows"] and left + 1 <= px < right - 1
        on_column = px == layout["column"] and py >= top + layout["header"] + 1 and py < bottom - 1
        return (RULE if on_row or on_column else SHEET) + (255,)
    covered = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = px + (sx + 0.5) / SAMPLES
            y = py + (sy + 0.5) / SAMPLES
            covered += inside_rounded(x, y, size, layout["radius"])
    alpha = round(255 * covered / SAMPLES ** 2)
    return tile_colour(py + 0.5, size) + (alpha,)


def bmp_image(size):
    """A BITMAPINFOHEADER, bottom-up BGRA rows and an all-clear AND mask."""
    layout = LAYOUTS[size]
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for py in reversed(range(size)):
        for px in range(size):
            r, g, b, a = pixel(px, py, size, layout)
            pixels += bytes((b, g, r, a))
    mask_row = ((size + 31) // 32) * 4
    return header + bytes(pixels) + bytes(mask_row * size)


def icon(sizes):
    images = [bmp_image(size) for size in sizes]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries = b""
    for size, image in zip(sizes, images):
        entries += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return directory + entries + b"".join(images)


if __name__ == "__main__":
    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "Zandorvik.ico")
    with open(target, "wb") as out:
        out.write(icon(sorted(LAYOUTS)))
