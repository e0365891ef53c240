#!/usr/bin/env python3
"""Draws the program's icon, a table sheet on a blue tile, and writes it to
Zandorvik.ico beside this script. Each size Windows asks for (16, 20, 24, 32,
40, 48, 64 and 256 pixels) has a layout of its own, its lines on whole
pixels, so that none is a scaled copy of another; the large ones carry more
rows, a shadow and the rebuild arrows. The images below 256 are 32-bit BMPs
with alpha, the 256 one a PNG. Python's standard library alone; run it
again after changing the drawing, the .ico is committed."""

import math
import os
import struct
import zlib

SAMPLES = 4  # per pixel and axis, for smooth edges

TILE_TOP = (0x3A, 0x7B, 0xC8)
TILE_BOTTOM = (0x1A, 0x42, 0x78)
SHEET = (0xFA, 0xFA, 0xF5)
HEADER = (0xF2, 0xA9, 0x00)
HEADER_EDGE = (0xD0, 0x8C, 0x00)
RULE = (0x6E, 0x80, 0x98)
SHADOW = (0x0A, 0x1E, 0x3C)
BADGE = (0x2E, 0x9E, 0x4F)
BADGE_EDGE = (0x1E, 0x72, 0x38)
ARROW = (0xFF, 0xFF, 0xFF)

# Per size, in that size's pixels; boxes are (left, top, right, bottom), the
# right and bottom edges outside the box.
#   radius   the tile's corner radius
#   sheet    the sheet's box; corner: its corner radius
#   header   the height of the coloured band at the sheet's top; edge: the
#            height of its darker lower edge
#   rows     the top of each rule line; rule: a line's thickness; inset: how
#            far the rules stay from the sheet's sides and bottom
#   column   the left of the column rule, which starts a line below the header
#   shadow   (dx, dy, blur, opacity) of the sheet's shadow, or None
#   badge    (x, y, radius) of the rebuild arrows' disc, or None
LAYOUTS = {
    16: dict(radius=3, sheet=(3, 3, 13, 13), header=3, rows=(8, 10), column=7),
    20: dict(radius=4, sheet=(4, 3, 16, 17), header=3, rows=(8, 11, 14), column=9),
    24: dict(radius=5, sheet=(5, 4, 19, 20), header=4, rows=(10, 13, 16), column=11),
    32: dict(radius=6, sheet=(7, 6, 25, 26), header=5, rows=(14, 18, 22), column=14),
    40: dict(radius=8, sheet=(9, 7, 31, 33), header=6, edge=1, rows=(16, 20, 24, 28), column=18,
             shadow=(0, 1, 1, 0.35)),
    48: dict(radius=9, sheet=(11, 8, 37, 40), header=7, edge=1, rows=(19, 24, 29, 34), column=21,
             shadow=(0, 1, 1.5, 0.35)),
    64: dict(radius=12, sheet=(14, 9, 50, 55), header=9, edge=2, rows=(24, 30, 36, 42, 48), rule=2,
             inset=3, column=27, shadow=(0, 2, 2, 0.35), badge=(48, 49, 12.5)),
    256: dict(radius=44, sheet=(58, 36, 198, 220), corner=6, header=36, edge=6,
              rows=(94, 118, 142, 166, 190), rule=6, inset=14, column=110, shadow=(0, 6, 10, 0.4),
              badge=(192, 194, 46)),
}


def inside_rounded(x, y, box, radius):
    left, top, right, bottom = box
    if not (left <= x <= right and top <= y <= bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def rounded_distance(x, y, box, radius):
    """How far (x, y) lies outside a rounded box; negative inside."""
    left, top, right, bottom = box
    half_w, half_h = (right - left) / 2, (bottom - top) / 2
    qx = abs(x - (left + right) / 2) - half_w + radius
    qy = abs(y - (top + bottom) / 2) - half_h + radius
    outside = math.hypot(max(qx, 0), max(qy, 0))
    return outside + min(max(qx, qy), 0) - radius


def arrows(cx, cy, radius):
    """The rebuild arrows: two arcs round the disc's centre, each ending in a
    head that points on round the circle. Returns an inside test."""
    middle = radius * 0.56
    width = radius * 0.17
    head = radius * 0.30
    arcs = ((200, 340), (20, 160))  # degrees, clockwise from the right on screen

    def on_arc(angle, start, end):
        return start <= angle <= end

    def inside(x, y):
        dx, dy = x - cx, y - cy
        distance = math.hypot(dx, dy)
        angle = math.degrees(math.atan2(dy, dx)) % 360
        for start, end in arcs:
            if abs(distance - middle) <= width / 2 and on_arc(angle, start, end - 12):
                return True
            # The head: a triangle at the arc's end, across the ring.
            tip = math.radians(end + 14)
            base = math.radians(end - 12)
            ux, uy = math.cos(base), math.sin(base)
            a = (cx + ux * (middle - head), cy + uy * (middle - head))
            b = (cx + ux * (middle + head), cy + uy * (middle + head))
            c = (cx + math.cos(tip) * middle, cy + math.sin(tip) * middle)
            if in_triangle((x, y), a, b, c):
                return True
        return False

    return inside


def in_triangle(p, a, b, c):
    def side(p1, p2, p3):
        return (p1[0] - p3[0]) * (p2[1] - p3[1]) - (p2[0] - p3[0]) * (p1[1] - p3[1])

    d1, d2, d3 = side(p, a, b), side(p, b, c), side(p, c, a)
    negative = d1 < 0 or d2 < 0 or d3 < 0
    positive = d1 > 0 or d2 > 0 or d3 > 0
    return not (negative and positive)


def shapes(size, layout):
    """What is drawn, bottom first: (box to cover, inside test or None for the
    whole box, colour or colour of a row, opacity)."""
    left, top, right, bottom = layout["sheet"]
    header = layout["header"]
    rule = layout.get("rule", 1)
    inset = layout.get("inset", 1)
    corner = layout.get("corner", 0)
    tile = (0, 0, size, size)

    def tile_colour(y):
        t = y / size
        return tuple(a + (b - a) * t for a, b in zip(TILE_TOP, TILE_BOTTOM))

    drawn = [(tile, lambda x, y: inside_rounded(x, y, tile, layout["radius"]), tile_colour, 1.0)]
    if layout.get("shadow"):
        dx, dy, blur, opacity = layout["shadow"]
        moved = (left + dx, top + dy, right + dx, bottom + dy)
        reach = math.ceil(blur) + 1
        drawn.append(((moved[0] - reach, moved[1] - reach, moved[2] + reach, moved[3] + reach),
                      ("soft", moved, corner, blur), SHADOW, opacity))
    sheet = (left, top, right, bottom)
    drawn.append((sheet, lambda x, y: inside_rounded(x, y, sheet, corner), SHEET, 1.0))
    band = (left, top, right, top + header)
    drawn.append((band, lambda x, y: inside_rounded(x, y, sheet, corner), HEADER, 1.0))
    edge = layout.get("edge", 0)
    if edge:
        drawn.append(((left, top + header - edge, right, top + header), None, HEADER_EDGE, 1.0))
    for row in layout["rows"]:
        drawn.append(((left + inset, row, right - inset, row + rule), None, RULE, 1.0))
    column_top = top + header + inset
    column_bottom = bottom - inset
    if rule == 1:
        column_bottom = bottom - 1
        column_top = top + header + 1
    x = layout["column"]
    drawn.append(((x, column_top, x + rule, column_bottom), None, RULE, 1.0))
    if layout.get("badge"):
        cx, cy, radius = layout["badge"]
        disc = (cx - radius, cy - radius, cx + radius, cy + radius)
        rim = max(1, radius / 12)
        drawn.append((disc, lambda x, y: math.hypot(x - cx, y - cy) <= radius, BADGE_EDGE, 1.0))
        drawn.append((disc, lambda x, y: math.hypot(x - cx, y - cy) <= radius - rim, BADGE, 1.0))
        drawn.append((disc, arrows(cx, cy, radius), ARROW, 1.0))
    return drawn


def coverage(px, py, test):
    """How much of the pixel the shape covers: whole-pixel boxes exactly,
    curves by sampling."""
    if test is None:
        return 1.0
    if isinstance(test, tuple):
        _, box, corner, blur = test
        distance = rounded_distance(px + 0.5, py + 0.5, box, corner)
        return min(max(0.5 - distance / (2 * blur), 0.0), 1.0)
    hits = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            hits += test(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES)
    return hits / SAMPLES ** 2


def render(size):
    """Rows of RGBA bytes, top first: each shape laid over the ones below."""
    pixels = [[(0.0, 0.0, 0.0, 0.0)] * size for _ in range(size)]  # premultiplied
    for box, test, colour, opacity in shapes(size, LAYOUTS[size]):
        left, top, right, bottom = (max(0, min(size, math.floor(v) if i < 2 else math.ceil(v)))
                                    for i, v in enumerate(box))
        for py in range(top, bottom):
            rgb = colour(py + 0.5) if callable(colour) else colour
            for px in range(left, right):
                alpha = coverage(px, py, test) * opacity
                if alpha <= 0:
                    continue
                r, g, b, a = pixels[py][px]
                keep = 1 - alpha
                pixels[py][px] = (rgb[0] * alpha + r * keep, rgb[1] * alpha + g * keep,
                                  rgb[2] * alpha + b * keep, alpha + a * keep)
    rows = []
    for line in pixels:
        row = bytearray()
        for r, g, b, a in line:
            if a <= 0:
                row += bytes(4)
            else:
                row += bytes((round(r / a), round(g / a), round(b / a), round(255 * a)))
        rows.append(bytes(row))
    return rows


def bmp_image(size, rows):
    """A BITMAPINFOHEADER, bottom-up BGRA rows and the AND mask, set where
    the image is wholly clear (for systems that draw icons without alpha)."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    mask = bytearray()
    mask_row = ((size + 31) // 32) * 4
    for row in reversed(rows):
        bits = bytearray(mask_row)
        for px in range(size):
            r, g, b, a = row[px * 4 : px * 4 + 4]
            pixels += bytes((b, g, r, a))
            if a == 0:
                bits[px // 8] |= 0x80 >> (px % 8)
        mask += bits
    return header + bytes(pixels) + bytes(mask)


def png_image(size, rows):
    """An RGBA PNG: unfiltered rows, deflated."""

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def icon(sizes):
    """The .ico: its header, one directory entry per image, the images."""
    images = [(png_image if size >= 256 else bmp_image)(size, render(size)) for size in sizes]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries = b""
    for size, image in zip(sizes, images):
        side = size % 256  # 256 is written as 0
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return directory + entries + b"".join(images)


if __name__ == "__main__":
    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "Zandorvik.ico")
    with open(target, "wb") as out:
        out.write(icon(sorted(LAYOUTS)))
