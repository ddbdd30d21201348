#!/usr/bin/python3
"""Write a folder of small drawings of our own, in the three formats Glemu reads.

Usage (run with Debian's /usr/bin/python3, which has python3-pil):

  /usr/bin/python3 tests/tools/demo_drawings.py OUTDIR

Every drawing carries a preview picture drawn here with PIL (a few coloured shapes and a word),
stored the way the drawing programs store it: a GIF in a Xara preview record, a DIB in a CMX
`DISP` chunk (8 bits with a colour table, or 24 bits without), a hex "%AI7_Thumbnail" block in
an Illustrator file. One Xara file has no preview record and one Illustrator file no thumbnail.
`write_drawings(outdir)` returns the list of `Drawing`s with the pictures that were encoded, so
that a test can compare them with what Glemu extracts.
"""

import io
import os
import struct
import sys
from dataclasses import dataclass
from typing import Optional

from PIL import Image, ImageDraw, ImageFont

FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

# Colours of the artwork: all on the 6-level cube (0, 51, ..., 255), which the halftone palette
# holds, so that an Illustrator thumbnail survives the conversion to 8 bits unchanged.
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
RED = (204, 0, 0)
ORANGE = (255, 153, 0)
YELLOW = (255, 255, 51)
GREEN = (51, 153, 51)
DARK_GREEN = (0, 102, 51)
SKY = (153, 204, 255)
BLUE = (0, 102, 204)
NAVY = (0, 0, 102)
BROWN = (153, 102, 51)
GREY = (153, 153, 153)
PINK = (255, 153, 204)
PURPLE = (102, 51, 153)
SAND = (255, 204, 153)


@dataclass
class Drawing:
    name: str                         # file name in OUTDIR
    kind: str                         # "xar", "cmx" or "ai"
    picture: Optional[Image.Image]    # the RGB preview encoded in the file; None when it has none


def _font(size):
    try:
        return ImageFont.truetype(FONT_FILE, size)
    except OSError:
        return ImageFont.load_default()


def _picture(size, background, shapes, word, ink=BLACK):
    """An RGB picture: shapes are (kind, box or points, fill); the word sits at the bottom."""
    img = Image.new("RGB", size, background)
    draw = ImageDraw.Draw(img)
    draw.fontmode = "1"  # no antialiasing: the picture keeps its few colours
    for kind, where, fill in shapes:
        if kind == "rect":
            draw.rectangle(where, fill=fill)
        elif kind == "ellipse":
            draw.ellipse(where, fill=fill)
        else:
            draw.polygon(where, fill=fill)
    font = _font(max(9, size[0] // 8))
    left, top, right, bottom = draw.textbbox((0, 0), word, font=font)
    x = (size[0] - (right - left)) // 2 - left
    y = size[1] - (bottom - top) - 4 - top
    draw.text((x, y), word, fill=ink, font=font)
    return img


# --- Xara -----------------------------------------------------------------------------------

XARA_SIGNATURE = b"XARA\xa3\xa3\r\n"
TAG_FILE_HEADER = 2
TAG_PREVIEW_GIF = 61
TAG_DOCUMENT = 40
TAG_END_OF_FILE = 0


def _record(tag, data=b""):
    return struct.pack("<II", tag, len(data)) + data


def _xar_bytes(producer, version, build, gif):
    strings = b"".join(s.encode("latin-1") + b"\0" for s in (producer, version, build))
    records = []
    if gif is not None:
        records.append(_record(TAG_PREVIEW_GIF, gif))
    records += [_record(TAG_DOCUMENT), _record(TAG_END_OF_FILE)]
    body = b"".join(records)
    header_size = 3 + 12 + len(strings)
    total = len(XARA_SIGNATURE) + 8 + header_size + len(body)
    header = b"CXN" + struct.pack("<III", total, 0, 0) + strings
    data = XARA_SIGNATURE + _record(TAG_FILE_HEADER, header) + body
    assert len(data) == total and data[31:32] == b"X"
    return data


def _gif(picture):
    """The picture as a GIF; returns the GIF bytes and the RGB picture that it decodes to."""
    indexed = picture.quantize(colors=256, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    out = io.BytesIO()
    indexed.save(out, format="GIF")
    return out.getvalue(), indexed.convert("RGB")


# --- CMX ------------------------------------------------------------------------------------

def _chunk(chunk_id, data):
    pad = b"\0" if len(data) % 2 else b""
    return chunk_id + struct.pack("<I", len(data)) + data + pad


def _cmx_cont(thumbnail_offset):
    """The `cont` chunk's data; the thumbnail offset lands at file offset 112."""
    data = b"{Corel Binary Meta File}".ljust(32, b"\0")
    data += b"Windows 3.1".ljust(16, b"\0")
    data += b"2\0\0\0"                           # byte order: little-endian
    data += b"4\0"                               # 32-bit coordinates
    data += b"2\0\0\0" + b"0\0\0\0"              # version 2.0
    data += struct.pack("<Hd", 35, 1e-6)         # unit, factor
    data += struct.pack("<IIIII", 0, 0, 0, 0, 0)  # option, foreign key, capability, index, info
    data += struct.pack("<I", thumbnail_offset)
    data += struct.pack("<iiii", 0, 0, 0, 0)     # bounding box
    data += struct.pack("<I", 0) + bytes(64)     # tally, reserved
    return data


def _dib(picture, bits):
    """BITMAPINFOHEADER, colour table and bottom-up pixel rows padded to 4 bytes."""
    width, height = picture.size
    if bits == 8:
        indexed = picture.quantize(colors=256, method=Image.Quantize.MEDIANCUT,
                                   dither=Image.Dither.NONE)
        palette = indexed.getpalette()[:768]
        palette += [0] * (768 - len(palette))
        table = b"".join(bytes((palette[3 * i + 2], palette[3 * i + 1], palette[3 * i], 0))
                         for i in range(256))
        raw = indexed.tobytes()
        row_bytes = width
        rows = [raw[y * width:(y + 1) * width] for y in range(height)]
        colours = 256
        decoded = indexed.convert("RGB")
    else:
        table = b""
        raw = picture.tobytes("raw", "BGR")
        row_bytes = width * 3
        rows = [raw[y * row_bytes:(y + 1) * row_bytes] for y in range(height)]
        colours = 0
        decoded = picture
    stride = (row_bytes + 3) & ~3
    pixels = b"".join(row.ljust(stride, b"\0") for row in reversed(rows))
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(pixels), 3779, 3779,
                         colours, 0)
    return header + table + pixels, decoded


def _cmx_bytes(picture, bits):
    dib, decoded = _dib(picture, bits)
    cont = _chunk(b"cont", _cmx_cont(0))
    thumbnail_offset = 12 + len(cont)
    cont = _chunk(b"cont", _cmx_cont(thumbnail_offset))
    disp = _chunk(b"DISP", struct.pack("<I", 8) + dib)  # clipboard format 8, CF_DIB
    page = _chunk(b"page", b"")
    body = b"CMX1" + cont + disp + page
    data = b"RIFF" + struct.pack("<I", len(body)) + body
    assert struct.unpack_from("<I", data, 112)[0] == thumbnail_offset
    assert data[thumbnail_offset:thumbnail_offset + 4] == b"DISP"
    return data, decoded


# --- Illustrator ----------------------------------------------------------------------------

CUBE_LEVELS = (0, 51, 102, 153, 204, 255)
INDEX_NOT_LITERAL = 0xFD


def ai_palette():
    """256 (red, green, blue): the 6-level cube at 0..215, then greys; 253 is magenta, unused."""
    colours = [(r, g, b) for r in CUBE_LEVELS for g in CUBE_LEVELS for b in CUBE_LEVELS]
    colours += [(v, v, v) for v in range(8, 256, 6)][:40]
    colours[INDEX_NOT_LITERAL] = (255, 0, 255)
    assert len(colours) == 256
    return colours


def _cube_index(rgb):
    r, g, b = (min(5, (c + 25) // 51) for c in rgb)
    return 36 * r + 6 * g + b


def _rle(indices):
    """Runs of 4 to 252 as FD count value, other pixels literally (never a literal FD)."""
    out = bytearray()
    i = 0
    while i < len(indices):
        value = indices[i]
        run = 1
        while i + run < len(indices) and indices[i + run] == value and run < 252:
            run += 1
        if run >= 4 or value == INDEX_NOT_LITERAL:
            out += bytes((INDEX_NOT_LITERAL, run, value))
        else:
            out += bytes([value]) * run
        i += run
    return bytes(out)


def _ai_thumbnail_lines(picture):
    """The thumbnail block's lines and the RGB picture its palette indices stand for."""
    palette = ai_palette()
    indices = [_cube_index(p) for p in picture.getdata()]
    decoded = Image.new("RGB", picture.size)
    decoded.putdata([palette[i] for i in indices])
    payload = bytes(c for rgb in palette for c in rgb) + b"RLE" + _rle(indices)
    hex_text = payload.hex()
    data_lines = ["%" + hex_text[i:i + 60] for i in range(0, len(hex_text), 60)]
    hex_bytes = sum(len(line) + 2 for line in data_lines)  # "%", digits, CR LF
    width, height = picture.size
    lines = [f"%AI7_Thumbnail: {width} {height} 8", f"%%BeginData: {hex_bytes} Hex Bytes"]
    lines += data_lines + ["%%EndData"]
    return lines, decoded


def _ai_bytes(title, size, body, picture):
    width, height = size
    lines = [
        "%!PS-Adobe-3.0",
        "%%Creator: Glemu demo drawings",
        f"%%Title: ({title})",
        "%%CreationDate: 1/1/2024",
        f"%%BoundingBox: 0 0 {width} {height}",
        "%%DocumentProcessColors: Cyan Magenta Yellow Black",
        "%AI5_FileFormat 3",
    ]
    decoded = None
    if picture is not None:
        thumb, decoded = _ai_thumbnail_lines(picture)
        lines += thumb
    lines += ["%%EndComments", "%%BeginProlog", "%%EndProlog", "%%BeginSetup", "%%EndSetup"]
    lines += body
    lines += ["showpage", "%%Trailer", "%%EOF"]
    return ("\r\n".join(lines) + "\r\n").encode("ascii"), decoded


def _ps_rect(x, y, w, h, rgb):
    r, g, b = (c / 255 for c in rgb)
    return f"{r:.2f} {g:.2f} {b:.2f} setrgbcolor {x} {y} {w} {h} rectfill"


# --- The folder -----------------------------------------------------------------------------

def _xar_drawings():
    sunrise = _picture((120, 90), SKY, [
        ("ellipse", (35, 15, 85, 65), ORANGE),
        ("rect", (0, 55, 119, 89), GREEN),
    ], "Sunrise")
    boats = _picture((110, 128), SKY, [
        ("rect", (0, 80, 109, 127), BLUE),
        ("polygon", [(20, 80), (90, 80), (78, 96), (32, 96)], BROWN),
        ("polygon", [(55, 20), (55, 76), (88, 76)], WHITE),
        ("polygon", [(52, 30), (52, 76), (24, 76)], RED),
    ], "Boats", ink=WHITE)
    garden = _picture((128, 100), DARK_GREEN, [
        ("ellipse", (50, 30, 120, 70), BLUE),
        ("ellipse", (10, 10, 34, 34), PINK),
        ("ellipse", (30, 40, 50, 60), YELLOW),
    ], "Garden", ink=WHITE)
    traffic = _picture((80, 127), GREY, [
        ("rect", (22, 6, 58, 100), BLACK),
        ("ellipse", (28, 10, 52, 34), RED),
        ("ellipse", (28, 41, 52, 65), ORANGE),
        ("ellipse", (28, 72, 52, 96), GREEN),
    ], "STOP", ink=WHITE)
    # (name, producer, version, build, picture): the header's strings move the GIF's start.
    return [
        ("Sunrise.xar", "Xara X", "3.0", "0.2704 (Demo)", sunrise),               # GIF at 65
        ("harbour_Boats.xar", "Xara Xtreme", "3.0", "0.3993 (Demo)", boats),      # at 70
        ("Garden & Pond.xar", "Xara Photo Designer", "6.0", "1.2 (Demo)", garden),  # at 74
        ("TRAFFIC Light.XAR", "Xara", "2.0", "7 (D)", traffic),                   # at 54
        ("blank Page.xar", "Xara X", "3.0", "0.2704 (Demo)", None),               # no preview
    ]


def _cmx_drawings():
    lighthouse = _picture((96, 96), NAVY, [
        ("polygon", [(0, 40), (96, 20), (96, 60)], YELLOW),
        ("polygon", [(38, 88), (58, 88), (53, 28), (43, 28)], WHITE),
        ("rect", (44, 40, 52, 48), RED),
        ("rect", (0, 86, 95, 95), BLUE),
    ], "Light", ink=WHITE)
    robot = _picture((128, 128), SAND, [
        ("rect", (34, 14, 94, 60), GREY),
        ("ellipse", (44, 26, 58, 40), BLUE),
        ("ellipse", (70, 26, 84, 40), BLUE),
        ("rect", (52, 48, 76, 54), RED),
        ("rect", (28, 64, 100, 104), PURPLE),
    ], "Robot")
    kite = _picture((126, 94), SKY, [
        ("polygon", [(63, 6), (90, 34), (63, 70), (36, 34)], RED),
        ("polygon", [(63, 6), (90, 34), (63, 34)], YELLOW),
        ("rect", (62, 70, 64, 80), BLACK),
    ], "Kite")
    return [
        ("Lighthouse.cmx", lighthouse, 8),   # 96 x 96, 256 colours
        ("ROBOT.cmx", robot, 24),            # 128 x 128, no colour table
        ("kite flying.cmx", kite, 24),       # 126 x 94: rows padded from 378 to 380 bytes
    ]


def _ai_drawings():
    mountains = _picture((128, 128), SKY, [
        ("polygon", [(0, 110), (45, 30), (90, 110)], GREY),
        ("polygon", [(45, 30), (58, 53), (32, 53)], WHITE),
        ("polygon", [(50, 110), (95, 50), (127, 110)], BROWN),
        ("rect", (0, 100, 127, 127), GREEN),
    ], "Peaks")
    umbrella = _picture((84, 128), WHITE, [
        ("polygon", [(6, 56), (42, 14), (78, 56)], PURPLE),
        ("rect", (40, 56, 44, 104), BLACK),
        ("ellipse", (30, 96, 44, 110), BLACK),
    ], "Rain")
    fish = _picture((128, 100), BLUE, [
        ("ellipse", (30, 25, 90, 65), ORANGE),
        ("polygon", [(88, 45), (118, 25), (118, 65)], ORANGE),
        ("ellipse", (42, 36, 50, 44), BLACK),
        ("ellipse", (8, 10, 18, 20), WHITE),
    ], "Fish", ink=YELLOW)
    # (name, picture or None, PostScript body drawing the same scene roughly)
    return [
        ("Mountains.ai", mountains, [_ps_rect(0, 0, 128, 128, SKY), _ps_rect(0, 0, 128, 28, GREEN)]),
        ("umbrella.AI", umbrella, [_ps_rect(40, 24, 4, 48, BLACK)]),
        ("Fish Tank.ai", fish, [_ps_rect(0, 0, 128, 100, BLUE)]),
        ("old Logo.ai", None, [_ps_rect(10, 10, 40, 40, RED)]),
    ]


def write_drawings(outdir):
    """Writes the drawings into outdir (created when missing); returns their `Drawing`s."""
    os.makedirs(outdir, exist_ok=True)
    drawings = []

    def write(name, data):
        with open(os.path.join(outdir, name), "wb") as f:
            f.write(data)

    for name, producer, version, build, picture in _xar_drawings():
        gif, decoded = _gif(picture) if picture is not None else (None, None)
        write(name, _xar_bytes(producer, version, build, gif))
        drawings.append(Drawing(name, "xar", decoded))
    for name, picture, bits in _cmx_drawings():
        data, decoded = _cmx_bytes(picture, bits)
        write(name, data)
        drawings.append(Drawing(name, "cmx", decoded))
    for name, picture, body in _ai_drawings():
        size = picture.size if picture is not None else (64, 64)
        data, decoded = _ai_bytes(os.path.splitext(name)[0], size, body, picture)
        write(name, data)
        drawings.append(Drawing(name, "ai", decoded))
    return drawings


def _riff_chunk(chunk_id, data):
    return chunk_id + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")


def write_cdr_drawings(outdir):
    """Writes small RIFF CorelDRAW files (CorelDRAW 3 to 13) into outdir, each with a DISP
    bitmap: the clipboard format word 8, then a BMP file without its 14-byte file header.
    Not among write_drawings' drawings; returns their names."""
    os.makedirs(outdir, exist_ok=True)
    names = []
    for name, size, colour in (("Plain.cdr", (90, 60), BLUE), ("Tall.cdr", (40, 300), RED)):
        picture = Image.new("RGB", size, WHITE)
        ImageDraw.Draw(picture).ellipse((4, 4, size[0] - 5, size[1] - 5), fill=colour)
        bmp = io.BytesIO()
        picture.save(bmp, "BMP")
        chunks = (_riff_chunk(b"vrsn", b"\x2c\x01")
                  + _riff_chunk(b"DISP", struct.pack("<I", 8) + bmp.getvalue()[14:]))
        with open(os.path.join(outdir, name), "wb") as f:
            f.write(b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"CDRC" + chunks)
        names.append(name)
    return names


def main(argv):
    if len(argv) != 2 or argv[1].startswith("-"):
        print("usage: demo_drawings.py OUTDIR", file=sys.stderr)
        return 2
    for d in write_drawings(argv[1]):
        print(d.name)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
