#!/usr/bin/python3
"""Thumbnails that fit the grid, as headless Chromium lays the page out.

On the demo drawings (previews of about 128 pixels) with previews of 512 x 363 and 448 x 512
and an extreme 65,535 x 1 one added, and a caption of one long word: at window widths of 400
to 1600 pixels, for column counts that leave each cell 64 pixels or more and scales of 50 to
300 %, the page has no horizontal scroll bar, and every preview is shown whole, in its own
proportions, no larger than its size times the scale and inside its cell. And a page whose
previews all fit (the demo drawings, four columns, a wide window) draws the same pixels as the
page without the rules that make them fit.

Usage: page_fit_browser_test.py GLEMU_PAGE
"""

import json
import os
import pathlib
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tools"))
import demo_drawings  # noqa: E402
from PIL import Image, ImageChops  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent
BROWSER_CHECK = HERE.parent / "tools" / "browser_check.py"
STYLE = (b"<style>table{table-layout:fixed}img{max-width:100%;height:auto}"
         b"font{overflow-wrap:anywhere}</style>\n\r")

PROBE = b"""<script>
window.addEventListener('load', () => {
  const doc = document.documentElement;
  const out = {scroll: doc.scrollWidth, client: doc.clientWidth, images: []};
  for (const i of document.images) {
    const box = i.getBoundingClientRect();
    const cell = i.closest('td').getBoundingClientRect();
    out.images.push([i.getAttribute('src').split('/').pop(), box.left, box.right, box.width,
        box.height, cell.left, cell.right, i.naturalWidth, i.naturalHeight, i.complete]);
  }
  document.title = JSON.stringify(out);
});
</script>"""


def render(page, size, out_png=None, dom=None):
    args = ["/usr/bin/python3", str(BROWSER_CHECK), str(page), "--size", size]
    if out_png:
        args += ["--out", str(out_png)]
    if dom:
        args += ["--dump-dom", str(dom)]
    subprocess.run(args, check=True, capture_output=True)


def build_page(glemu_page, folder, temp, columns, scale):
    env = dict(os.environ, temp=str(temp))
    env.pop("TMPDIR", None)
    out = subprocess.run([glemu_page, "--types=xar,cmx,ai", f"--columns={columns}",
                          f"--scale={scale}", str(folder)], env=env, check=True,
                         capture_output=True, text=True).stdout.strip()
    return pathlib.Path(out)


def main():
    glemu_page = sys.argv[1]
    problems = []
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        demo = tmp / "demo"
        demo_drawings.write_drawings(str(demo))
        temp = tmp / "temp"
        temp.mkdir()

        # The page whose previews all fit, with and without the rules: the same pixels.
        page = build_page(glemu_page, demo, temp, 4, 100)
        text = page.read_bytes()
        if STYLE not in text:
            problems.append("the page's head holds no fitting rules")
        page.with_name("without.htm").write_bytes(text.replace(STYLE, b""))
        render(page, "1600x1000", tmp / "with.png")
        render(page.with_name("without.htm"), "1600x1000", tmp / "without.png")
        a = Image.open(tmp / "with.png").convert("RGB")
        b = Image.open(tmp / "without.png").convert("RGB")
        if a.size != b.size or ImageChops.difference(a, b).getbbox() is not None:
            problems.append("a page whose previews fit is drawn differently")

        # Today's large previews and a hostile one, and a caption without blanks.
        big = tmp / "big"
        big.mkdir()
        for name, size in [("wide.cmx", (512, 363)), ("tall.cmx", (448, 512)),
                           ("line.cmx", (65535, 1)),
                           ("a_caption_of_one_word_that_never_ends_at_all_really.cmx", (96, 96))]:
            picture = Image.new("RGB", size, (200, 30, 30))
            (big / name).write_bytes(demo_drawings._cmx_bytes(picture, 24)[0])
        for path in demo.iterdir():
            (big / path.name).write_bytes(path.read_bytes())
        for width in (400, 800, 1600):
            for columns, scale in ((1, 300), (4, 100), (4, 300), (8, 50), (12, 200)):
                if (width - 40) / columns < 64:
                    continue
                page = build_page(glemu_page, big, temp, columns, scale)
                probe = page.with_name("probe.htm")
                probe.write_bytes(page.read_bytes().replace(b"</head>", PROBE + b"</head>", 1))
                dom = tmp / "dom.htm"
                render(probe, f"{width}x700", dom=dom)
                html = dom.read_text(errors="replace")
                start = html.index("<title>") + 7
                seen = json.loads(html[start:html.index("</title>", start)].replace("&amp;", "&"))
                where = f"{width} px, {columns} columns, {scale} %"
                if seen["scroll"] > seen["client"]:
                    problems.append(f"{where}: scrolls sideways ({seen['scroll']} > "
                                    f"{seen['client']})")
                for (src, left, right, w, h, cell_left, cell_right, nw, nh, done) in seen["images"]:
                    if not done or nw == 0:
                        problems.append(f"{where}: {src} did not load")
                        continue
                    if left < cell_left - 0.5 or right > cell_right + 0.5:
                        problems.append(f"{where}: {src} leaves its cell")
                    if w > nw * scale / 100 + 1:
                        problems.append(f"{where}: {src} is {w:.1f} wide, over its size")
                    if h >= 2 and nh >= 2 and abs(w / h - nw / nh) > 0.05 * (nw / nh) + 1 / h:
                        problems.append(f"{where}: {src} is {w:.1f} x {h:.1f}, not {nw} x {nh}")
    for p in problems:
        print(p, file=sys.stderr)
    print("pages checked" if not problems else f"{len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
