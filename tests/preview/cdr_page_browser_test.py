#!/usr/bin/python3
"""CorelDRAW previews on the page as Chromium sees them: every image loads and decodes at its
size, with size attributes (at scale 200) twice its own, and Pillow reads the same pixels in
the preview file as in the drawing's own picture. Fixtures are made here: RIFF drawings with
8- and 24-bit DISP bitmaps, zip drawings of both layouts, a file that is no drawing; the
samples (and a CMX sample with its thumbnail offset set to none, drawn) are added when present.

Usage: cdr_page_browser_test.py GLEMU_PAGE SAMPLES_DIR
"""

import io
import os
import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile
import urllib.parse
import zipfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tools"))
from page_probe import IMAGE_SIZES, probe  # noqa: E402

from PIL import Image  # noqa: E402


def picture(width, height, mode):
    im = Image.new("RGB", (width, height))
    im.putdata([(x * 255 // width, y * 255 // height, (x * y) % 256) for y in range(height)
                for x in range(width)])
    return im.convert(mode) if mode != "RGB" else im


def encoded(im, fmt):
    out = io.BytesIO()
    im.save(out, fmt)
    return out.getvalue()


def chunk(fourcc, data):
    return fourcc + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")


def riff_cdr(bmp):
    """A CorelDRAW 12-like RIFF file: a vrsn chunk, then DISP with bmp's bitmap."""
    body = b"CDRC" + chunk(b"vrsn", b"\x4c\x04") + chunk(b"DISP", struct.pack("<I", 8) + bmp[14:])
    return b"RIFF" + struct.pack("<I", len(body)) + body


def zip_cdr(members):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in members:
            z.writestr(name, data)
    return out.getvalue()


def disp_as_bmp(path):
    """The DISP chunk of a RIFF CorelDRAW file as a BMP file, read here on its own."""
    data = path.read_bytes()
    at = 12
    while at + 8 <= len(data):
        fourcc, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if fourcc == b"DISP":
            dib = data[at + 12:at + 8 + size]
            bits, used = struct.unpack("<H", dib[14:16])[0], struct.unpack("<I", dib[32:36])[0]
            table = 4 * (used or (1 << bits)) if bits <= 8 else 4 * used
            return b"BM" + struct.pack("<IHHI", 14 + len(dib), 0, 0, 14 + 40 + table) + dib
        at += 8 + size + size % 2
    return None


def main():
    glemu_page, samples = sys.argv[1], pathlib.Path(sys.argv[2])
    chromium = os.environ.get("GLEMU_CHROMIUM", "/usr/bin/chromium")
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        drawings = tmp / "drawings"
        drawings.mkdir()
        p8, p24 = picture(30, 20, "P"), picture(17, 9, "RGB")
        bmp256, png = picture(64, 48, "RGB"), picture(40, 25, "RGB")
        fixtures = {
            "eight.cdr": (riff_cdr(encoded(p8, "BMP")), ".bmp", p8),
            "rgb.CDR": (riff_cdr(encoded(p24, "BMP")), ".bmp", p24),
            "x5.cdr": (zip_cdr([("content/riffData.cdr", b"RIFF"),
                                ("metadata/thumbnails/thumbnail.bmp", encoded(bmp256, "BMP"))]),
                       ".bmp", bmp256),
            "x7.Cdr": (zip_cdr([("mimetype", b"application/vnd.corel-draw"),
                                ("previews/thumbnail.png", encoded(png, "PNG"))]), ".png", png),
            "none.cdr": (b"not a drawing", ".bmp", None),
        }
        want = {}
        for name, (content, ext, im) in fixtures.items():
            (drawings / name).write_bytes(content)
            want[name] = (ext, im.size if im else (100, 50), im)
        cdr = samples / "cdr"
        if (cdr / "probe.cdr").exists():
            shutil.copy(cdr / "probe.cdr", drawings / "probe.cdr")
            want["probe.cdr"] = (".bmp", (96, 96),
                                 Image.open(io.BytesIO(disp_as_bmp(cdr / "probe.cdr"))))
        for name, member in [("test.cdr", "metadata/thumbnails/thumbnail.bmp"),
                             ("SizeSort.cdr", "previews/thumbnail.png")]:
            if (cdr / name).exists():
                shutil.copy(cdr / name, drawings / name)
                with zipfile.ZipFile(cdr / name) as z:
                    im = Image.open(io.BytesIO(z.read(member)))
                    im.load()
                want[name] = (pathlib.Path(member).suffix, im.size, im)
        cmx = samples / "cmx" / "probe.cmx"
        drawn = []
        if cmx.exists():
            data = bytearray(cmx.read_bytes())
            data[112:116] = b"\xff\xff\xff\xff"
            (drawings / "nothumb.cmx").write_bytes(bytes(data))
            drawn.append("nothumb.cmx")
        env = dict(os.environ, temp=str(tmp / "temp"))
        (tmp / "temp").mkdir()
        page = subprocess.run([glemu_page, "--types=cmx,cdr", "--scale=200", str(drawings)],
                              env=env, capture_output=True, text=True, check=True).stdout.strip()
        seen, dom = probe(page, IMAGE_SIZES, chromium, tmp / "profile",
                          pathlib.Path(page).with_name("probe.htm"))
        if seen is None:
            print("chromium gave no probe result:\n" + dom[:2000], file=sys.stderr)
            return 1
        problems = []
        work = pathlib.Path(page).parent
        key = lambda n: n.upper().encode()  # noqa: E731
        listed = drawn + sorted((n for n in want), key=key)
        if len(seen) != len(listed):
            problems.append(f"{len(seen)} images for {len(listed)} drawings")
        for (src, loaded, width, height, attr_w, attr_h), name in zip(seen, listed):
            path = pathlib.Path(urllib.parse.unquote(urllib.parse.urlparse(src).path))
            if name in drawn:
                ext, (w, h), im = ".png", (256, 256), None
                if path == work / (name + ext):
                    w, h = Image.open(path).size
                    if max(w, h) != 256:
                        problems.append(f"{name}: drawn at {w}x{h}")
            else:
                ext, (w, h), im = want[name]
            if path != work / (name + ext):
                problems.append(f"{name}: image source {path}")
                continue
            if not loaded:
                problems.append(f"{name}: image did not load")
            elif (width, height) != (w, h) or (attr_w, attr_h) != (str(2 * w), str(2 * h)):
                problems.append(f"{name}: {width}x{height}, attributes {attr_w}x{attr_h}")
            if im is not None:
                shown = Image.open(path).convert("RGB")
                if list(shown.getdata()) != list(im.convert("RGB").getdata()):
                    problems.append(f"{name}: the preview's pixels differ from the drawing's")
        for p in problems:
            print(p, file=sys.stderr)
        print(f"{len(seen)} CorelDRAW and CMX previews checked")
        return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
