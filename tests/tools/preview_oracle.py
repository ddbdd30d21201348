"""What a drawing's thumbnail must look like, found without the thumbnailer.

`extracted_previews(glemu_page, folder)` runs glemu-page on the folder with a private work
folder and reads, with Pillow, the preview file each cell of the page shows; a cell showing the
no-thumbnail picture, or a file Pillow cannot read, gives None. `matches(thumbnail, preview,
size)` compares a thumbnail with the preview scaled by exact area averaging in Pillow
(picture_fixtures.area_fit).
"""

import html
import html.parser
import io
import os
import subprocess
import tempfile

from PIL import Image

import demo_drawings
from picture_fixtures import area_fit

NO_PREVIEW_DRAWING = "blank Page.xar"  # a demo drawing without a preview record


class _Cells(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.cells = {}
        self._href = None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "a":
            self._href = attrs.get("href")
        elif tag == "img" and self._href is not None:
            self.cells[os.path.basename(self._href)] = attrs.get("src")

    def handle_endtag(self, tag):
        if tag == "a":
            self._href = None


def _page_previews(glemu_page, folder, tmp):
    env = dict(os.environ, TMPDIR=tmp)
    for name in ("temp", "TEMP"):
        env.pop(name, None)
    page = subprocess.run([glemu_page, "--types=xar,cmx,ai,cdr", folder], env=env, check=True,
                          capture_output=True, text=True).stdout.strip()
    parser = _Cells()
    with open(page, encoding="latin-1") as f:
        parser.feed(f.read())
    previews = {}
    for name, src in parser.cells.items():
        path = html.unescape(src)
        with open(path, "rb") as f:
            previews[name] = f.read()
    return previews


def no_thumbnail_bytes(glemu_page):
    """The bytes of the no-thumbnail picture, as glemu-page writes it."""
    with tempfile.TemporaryDirectory() as tmp:
        folder = os.path.join(tmp, "drawings")
        os.mkdir(folder)
        demo_drawings.write_drawings(folder)
        work = os.path.join(tmp, "tmp")
        os.mkdir(work, 0o700)
        return _page_previews(glemu_page, folder, work)[NO_PREVIEW_DRAWING]


def extracted_previews(glemu_page, folder):
    """{drawing name: Pillow image of its preview, or None when it shows no thumbnail}."""
    placeholder = no_thumbnail_bytes(glemu_page)
    with tempfile.TemporaryDirectory() as tmp:
        os.chmod(tmp, 0o700)
        result = {}
        for name, data in _page_previews(glemu_page, folder, tmp).items():
            if data == placeholder:
                result[name] = None
                continue
            try:
                picture = Image.open(io.BytesIO(data))
                picture.load()
            except (OSError, SyntaxError, ValueError):
                picture = None  # a broken image on the page: no picture to show either
            result[name] = picture
        return result


def difference(ours, theirs):
    """Largest difference of alpha and of alpha-weighted colour channels."""
    a = ours.convert("RGBA")
    b = theirs.convert("RGBA")
    largest = 0
    for pa, pb in zip(a.getdata(), b.getdata()):
        largest = max(largest, abs(pa[3] - pb[3]),
                      *(abs(pa[c] * pa[3] - pb[c] * pb[3]) // 255 for c in range(3)))
    return largest


# Rounding only: Pillow rounds to 8 bits after each axis and premultiplies in 8 bits.
TOLERANCE = 3


def matches(ours, picture, size):
    """None when ours is the picture's thumbnail at size, else what is wrong."""
    expected = area_fit(picture, size)
    if ours.size != expected.size:
        return f"size {ours.size}, expected {expected.size}"
    if ours.mode not in ("RGB", "RGBA"):
        return f"mode {ours.mode}, expected RGB or RGBA"
    largest = difference(ours, expected)
    if largest > TOLERANCE:
        return f"differs from the area-averaged preview by up to {largest}"
    return None
