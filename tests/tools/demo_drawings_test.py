#!/usr/bin/python3
"""The demo drawings through glemu-page: every drawing's cell shows the picture it carries.

Usage: /usr/bin/python3 demo_drawings_test.py GLEMU_PAGE

Builds the demo folder, runs `glemu-page --types=xar,cmx,ai` on it with a private work folder,
reads the page's links and image sources, and compares each preview file, decoded by PIL, with
the picture that was encoded: dimensions exactly, colours exactly for GIF and CMX previews and
within the halftone palette's steps for Illustrator thumbnails. A drawing without a preview
must get the 100 x 50 no-thumbnail picture.
"""

import html.parser
import os
import subprocess
import sys
import tempfile

from PIL import Image, ImageChops

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demo_drawings  # noqa: E402

# The halftone cube's steps are 51 apart, so a nearest colour is at most 26 off per channel.
HALFTONE_TOLERANCE = 26
NO_THUMBNAIL_SIZE = (100, 50)


class Cells(html.parser.HTMLParser):
    """(link target, image source) of every thumbnail on the page."""

    def __init__(self):
        super().__init__()
        self.cells = []
        self._href = None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "a":
            self._href = attrs.get("href")
        elif tag == "img" and self._href is not None:
            self.cells.append((self._href, attrs.get("src")))

    def handle_endtag(self, tag):
        if tag == "a":
            self._href = None


def largest_difference(a, b):
    return max(high for _, high in ImageChops.difference(a, b).getextrema())


def check(drawing, preview_path):
    """The problem with one drawing's preview, or None."""
    try:
        with Image.open(preview_path) as img:
            shown = img.convert("RGB")
    except OSError as e:
        return f"preview {preview_path} unreadable: {e}"
    if drawing.picture is None:
        if shown.size != NO_THUMBNAIL_SIZE:
            return f"no-preview drawing shows a {shown.size} picture, not the no-thumbnail one"
        return None
    if shown.size != drawing.picture.size:
        return f"size {shown.size}, encoded {drawing.picture.size}"
    allowed = HALFTONE_TOLERANCE if drawing.kind == "ai" else 0
    diff = largest_difference(shown, drawing.picture)
    if diff > allowed:
        return f"colours differ by up to {diff} (allowed {allowed})"
    return None


def main(argv):
    if len(argv) != 2:
        print("usage: demo_drawings_test.py GLEMU_PAGE", file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory(prefix="glemu-demo-") as root:
        folder = os.path.join(root, "drawings")
        temp = os.path.join(root, "temp")
        os.mkdir(temp, 0o700)
        drawings = demo_drawings.write_drawings(folder)
        env = {k: v for k, v in os.environ.items() if k.lower() != "temp"}
        env["temp"] = temp
        run = subprocess.run([argv[1], "--types=xar,cmx,ai", folder], env=env,
                             capture_output=True, text=True, timeout=120)
        if run.returncode != 0:
            print(f"glemu-page failed ({run.returncode}): {run.stderr}", file=sys.stderr)
            return 1
        page = run.stdout.strip()
        parser = Cells()
        with open(page, encoding="utf-8") as f:
            parser.feed(f.read())

        failures = []
        sources = {}
        for href, src in parser.cells:
            sources.setdefault(os.path.basename(href), []).append(src)
        for drawing in drawings:
            found = sources.pop(drawing.name, [])
            if len(found) != 1:
                failures.append(f"{drawing.name}: {len(found)} cells on the page")
                continue
            problem = check(drawing, found[0])
            if problem:
                failures.append(f"{drawing.name}: {problem}")
        for name in sources:
            failures.append(f"{name}: on the page but not a demo drawing")
        for failure in failures:
            print(failure, file=sys.stderr)
        if failures:
            return 1
        print(f"{len(drawings)} drawings show their own pictures")
        return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
