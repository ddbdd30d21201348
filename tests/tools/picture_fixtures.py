#!/usr/bin/python3
"""Write preview pictures of every kind the thumbnailer decodes, each with what Pillow reads.

Usage: /usr/bin/python3 picture_fixtures.py OUTDIR SIZE

For every case NAME: NAME.pic holds the picture's bytes (GIF, JPEG, PNG or BMP, made here with
Pillow or, where Pillow writes no such file, packed by hand), NAME.rgba what Pillow decodes
from it, and NAME.fit.rgba that scaled by exact area averaging (`area_fit`) to fit within SIZE. Each
.rgba file is the width and height as little-endian 32-bit numbers, then RGBA rows, top first.
cases.txt lists the names, one a line.
"""

import io
import os
import math
import struct
import sys

from PIL import Image, ImageDraw


def artwork(size, mode="RGB"):
    """Shapes with sharp edges and a gradient, so that scaling faults show."""
    w, h = size
    img = Image.new("RGB", size, (250, 240, 220))
    px = img.load()
    for y in range(h):
        for x in range(w // 3):
            px[x, y] = (x * 255 // max(1, w // 3), y * 255 // max(1, h), 128)
    draw = ImageDraw.Draw(img)
    draw.ellipse((w // 4, h // 5, w - 4, h - 6), fill=(200, 30, 40))
    draw.rectangle((w // 2, 2, w // 2 + w // 8, h - 3), fill=(20, 60, 200))
    draw.line((0, h - 1, w - 1, 0), fill=(0, 0, 0), width=3)
    return img.convert(mode) if mode != "RGB" else img


def with_alpha(img):
    rgba = img.convert("RGBA")
    w, h = rgba.size
    alpha = Image.new("L", rgba.size, 255)
    draw = ImageDraw.Draw(alpha)
    draw.rectangle((0, 0, w // 3, h // 2), fill=0)
    draw.ellipse((w // 2, h // 2, w - 1, h - 1), fill=100)
    rgba.putalpha(alpha)
    return rgba


def save(img, fmt, **options):
    out = io.BytesIO()
    img.save(out, fmt, **options)
    return out.getvalue()


def bmp(width, height, bits, rows, palette=(), top_down=False):
    """A BI_RGB BMP: rows are packed rows, top first, without padding."""
    stride = (width * bits + 31) // 32 * 4
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    stored = rows if top_down else rows[::-1]
    data = b"".join(row.ljust(stride, b"\0") for row in stored)
    offset = 14 + 40 + len(table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, bits, 0,
                       len(data), 2835, 2835, len(palette), 0)
    return header + info + table + data


def packed(indices, bits):
    out = bytearray()
    acc, n = 0, 0
    for i in indices:
        acc = (acc << bits) | i
        n += bits
        if n == 8:
            out.append(acc)
            acc, n = 0, 0
    if n:
        out.append(acc << (8 - n))
    return bytes(out)


def indexed_bmp(size, bits, top_down):
    w, h = size
    colours = 1 << bits
    palette = [((i * 73) % 256, (i * 151) % 256, (255 - i * 37) % 256) for i in range(colours)]
    # Blocks of colour, as a drawing's preview has, rather than noise.
    rows = [packed([((x * 7) // w + (y * 5) // h * 7) % colours for x in range(w)], bits)
            for y in range(h)]
    return bmp(w, h, bits, rows, palette, top_down)


def truecolour_bmp(img, bits, top_down):
    w, h = img.size
    px = img.load()
    rows = []
    for y in range(h):
        row = bytearray()
        for x in range(w):
            r, g, b = px[x, y][:3]
            row += bytes((b, g, r)) + (b"\x7f" if bits == 32 else b"")
        rows.append(bytes(row))
    return bmp(w, h, bits, rows, (), top_down)


def gif_with_transparency(size):
    img = artwork(size).quantize(colors=32)
    return save(img, "GIF", transparency=3)


def cases():
    yield "gif", save(artwork((96, 70)).quantize(colors=64), "GIF")
    yield "gif_transparent", gif_with_transparency((80, 60))
    yield "gif_interlaced", save(artwork((64, 90)).quantize(colors=16), "GIF", interlace=True)
    yield "jpeg", save(artwork((512, 355)), "JPEG", quality=90)
    yield "jpeg_grey", save(artwork((300, 200), "L"), "JPEG", quality=85)
    yield "jpeg_progressive", save(artwork((257, 129)), "JPEG", quality=80, progressive=True)
    yield "png_rgb", save(artwork((333, 222)), "PNG")
    yield "png_rgba", save(with_alpha(artwork((200, 150))), "PNG")
    yield "png_palette", save(artwork((120, 90)).quantize(colors=8), "PNG")
    # Pillow reads 16-bit grey unscaled, so the 8-bit picture it came from is the reference.
    grey = artwork((90, 300), "L")
    yield "png_grey16", save(grey.point(lambda v: v * 257, "I").convert("I;16"), "PNG"), grey
    yield "png_small", save(artwork((40, 30)), "PNG")
    yield "bmp1", indexed_bmp((37, 21), 1, False)
    yield "bmp4_top_down", indexed_bmp((51, 33), 4, True)
    yield "bmp8", indexed_bmp((130, 60), 8, False)
    yield "bmp24_top_down", truecolour_bmp(artwork((301, 145)), 24, True)
    yield "bmp24", save(artwork((275, 277)), "BMP")
    yield "bmp32", truecolour_bmp(artwork((64, 48)), 32, False)


def fit(w, h, size):
    """The size within a box of side size, keeping the aspect, never larger."""
    if w <= size and h <= size:
        return w, h
    if w >= h:
        return size, max(1, (h * size + w // 2) // w)
    return max(1, (w * size + h // 2) // h), size


def area_fit(img, size):
    """Exact area averaging by Pillow alone: along each axis, every pixel is repeated (NEAREST)
    until both sizes divide the length, then whole blocks are averaged (reduce). Pillow
    averages RGBA premultiplied."""
    rgba = img.convert("RGBA")
    target = fit(*rgba.size, size)
    for axis in (0, 1):
        length = rgba.size[axis]
        common = math.gcd(length, target[axis])
        up, down = target[axis] // common, length // common
        if up > 1:
            grown = list(rgba.size)
            grown[axis] *= up
            rgba = rgba.resize(tuple(grown), Image.Resampling.NEAREST)
        if down > 1:
            rgba = rgba.reduce((down, 1) if axis == 0 else (1, down))
    return rgba


def raw(img):
    img = img.convert("RGBA")
    return struct.pack("<II", *img.size) + img.tobytes()


def main(argv):
    outdir, size = argv[1], int(argv[2])
    os.makedirs(outdir, exist_ok=True)
    names = []
    for name, data, *reference in cases():
        with open(os.path.join(outdir, name + ".pic"), "wb") as f:
            f.write(data)
        img = reference[0] if reference else Image.open(io.BytesIO(data))
        img.load()
        # Pillow keeps a GIF's or palette PNG's transparency in its palette mode.
        rgba = img.convert("RGBA")
        with open(os.path.join(outdir, name + ".rgba"), "wb") as f:
            f.write(raw(rgba))
        scaled = area_fit(rgba, size)
        with open(os.path.join(outdir, name + ".fit.rgba"), "wb") as f:
            f.write(raw(scaled))
        names.append(name)
    with open(os.path.join(outdir, "cases.txt"), "w") as f:
        f.write("\n".join(names) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
