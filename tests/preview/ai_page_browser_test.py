#!/usr/bin/python3
"""Illustrator previews on the page as Chromium sees them, after a first refresh: every image
loads, decodes, and its size attributes (at scale 200) are twice its own size. Fixtures are made here (the JPEG by
Pillow); the samples are added when present, the one without a thumbnail drawn as N.png.

Usage: ai_page_browser_test.py GLEMU_PAGE SAMPLES_DIR
"""

import base64
import io
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tools"))
from page_probe import IMAGE_SIZES, probe  # noqa: E402

from PIL import Image  # noqa: E402


def jpeg(width, height):
    im = Image.new("RGB", (width, height))
    im.putdata([(x * 255 // width, y * 255 // height, 90) for y in range(height)
                for x in range(width)])
    out = io.BytesIO()
    im.save(out, "JPEG", quality=90)
    return out.getvalue()


def xmp_drawing(picture, end=b"\n"):
    text = base64.b64encode(picture)
    text = b"&#xA;".join(text[i:i + 76] for i in range(0, len(text), 76))
    packet = (b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF '
              b'xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">\n'
              b'<rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/"\n'
              b' xmlns:xmpGImg="http://ns.adobe.com/xap/1.0/g/img/">\n'
              b'<xmp:Thumbnails><rdf:Alt><rdf:li rdf:parseType="Resource">\n'
              b"<xmpGImg:format>JPEG</xmpGImg:format>\n<xmpGImg:image>" + text +
              b"</xmpGImg:image>\n</rdf:li></rdf:Alt></xmp:Thumbnails>\n"
              b"</rdf:Description></rdf:RDF></x:xmpmeta>")
    lines = [b"%PDF-1.5", b"1 0 obj", b"<</Length 1/Type/Metadata>>stream", packet,
             b"endstream", b"endobj"] + [b"%d 0 m l" % i for i in range(80)] + [b"%%EOF"]
    return end.join(lines) + end


def hex_drawing(end=b"\n", lines_before=1):
    palette = b"".join(b"%02x%02x%02x" % (k, 255 - k, 7 * k % 256) for k in range(256))
    stream = palette + b"524c45" + b"fd0c01fd0c80"  # 6 x 4: 12 pixels of 1, 12 of 128
    lines = [b"%!PS-Adobe-3.0"] + [b"%%c"] * lines_before + [b"%AI7_Thumbnail: 6 4 8",
                                                            b"%%BeginData: 1 Hex Bytes"]
    lines += [b"%" + stream[i:i + 60] for i in range(0, len(stream), 60)]
    lines += [b"%%EndData", b"%%EOF"]
    return end.join(lines) + end


def main():
    glemu_page, samples = sys.argv[1], pathlib.Path(sys.argv[2])
    chromium = os.environ.get("GLEMU_CHROMIUM", "/usr/bin/chromium")
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        drawings = tmp / "drawings"
        drawings.mkdir()
        picture = jpeg(48, 36)
        damaged = bytearray(xmp_drawing(picture))
        damaged[damaged.index(b"<xmpGImg:image>") + 40] = ord("*")
        fixtures = {
            "xmp.ai": xmp_drawing(picture),
            "xmp mac.ai": xmp_drawing(picture, b"\r"),
            "mac.ai": hex_drawing(b"\r"),
            "late.ai": hex_drawing(b"\r\n", 700),
            "damaged.ai": bytes(damaged),
        }
        for name, content in fixtures.items():
            (drawings / name).write_bytes(content)
        for name in ["2241.ai", "ai_one.ai", "bit_gear.ai", "HWT_v8ai.ai", "rect2_color.ai"]:
            if (samples / "ai" / name).exists():
                shutil.copy(samples / "ai" / name, drawings / name)
        want = {"xmp.ai": (".jpg", 48, 36), "xmp mac.ai": (".jpg", 48, 36),
                "mac.ai": (".BMP", 6, 4), "late.ai": (".BMP", 6, 4),
                "damaged.ai": (".BMP", 100, 50), "2241.ai": (".jpg", 256, 196),
                "ai_one.ai": (".jpg", 168, 256), "bit_gear.ai": (".jpg", 248, 256),
                "HWT_v8ai.ai": (".BMP", 112, 128), "rect2_color.ai": (".png", 209, 256)}
        env = dict(os.environ, temp=str(tmp / "temp"))
        (tmp / "temp").mkdir()
        page = subprocess.run([glemu_page, "--types=ai", "--scale=200", str(drawings)],
                              env=env, capture_output=True, text=True, check=True).stdout.strip()
        seen, dom = probe(page, IMAGE_SIZES, chromium, tmp / "profile",
                          pathlib.Path(page).with_name("probe.htm"))
        if seen is None:
            print("chromium gave no probe result:\n" + dom[:2000], file=sys.stderr)
            return 1
        problems = []
        listed = sorted((p.name for p in drawings.iterdir()), key=lambda n: n.upper().encode())
        if len(seen) != len(listed):
            problems.append(f"{len(seen)} images for {len(listed)} drawings")
        work = pathlib.Path(page).parent
        for (src, loaded, width, height, attr_w, attr_h), name in zip(seen, listed):
            path = urllib.parse.unquote(urllib.parse.urlparse(src).path)
            ext, w, h = want[name]
            if path != str(work / (name + ext)):
                problems.append(f"{name}: image source {path}")
            if not loaded:
                problems.append(f"{name}: image did not load")
            elif (width, height) != (w, h) or (attr_w, attr_h) != (str(2 * w), str(2 * h)):
                problems.append(f"{name}: {width}x{height}, attributes {attr_w}x{attr_h}")
        for p in problems:
            print(p, file=sys.stderr)
        return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
