#!/usr/bin/python3
"""Loads thumbnail pages in headless Chromium and checks every image: it loads and decodes, and
its width and height attributes are its natural size at the page's scale.

Usage: page_images.py SCALE PAGE [PAGE...]
Prints one line per problem; exit status 1 when there is any.
"""

import os
import pathlib
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tools"))
from page_probe import probe  # noqa: E402

PROBE = """<script>
window.addEventListener('load', () => {
  const pre = document.createElement('pre');
  pre.id = 'probe';
  pre.textContent = JSON.stringify([...document.images].map(i => [
      i.getAttribute('src'), i.complete && i.naturalWidth > 0, i.naturalWidth, i.naturalHeight,
      i.getAttribute('width'), i.getAttribute('height')]));
  document.body.appendChild(pre);
});
</script>"""


def images_of(page, chromium, tmp):
    # The probe page sits beside nothing: image sources on the page are absolute paths.
    probe_page = pathlib.Path(tmp) / (pathlib.Path(page).name + ".probe.htm")
    images, _ = probe(page, PROBE, chromium, pathlib.Path(tmp) / "profile", probe_page)
    return images


def main():
    scale, pages = int(sys.argv[1]), sys.argv[2:]
    chromium = os.environ.get("GLEMU_CHROMIUM", "/usr/bin/chromium")
    problems = []
    with tempfile.TemporaryDirectory() as tmp:
        for page in pages:
            images = images_of(page, chromium, tmp)
            if images is None:
                problems.append(f"{page}: chromium gave no probe result")
                continue
            if not images:
                problems.append(f"{page}: no images")
            for src, loaded, width, height, attr_width, attr_height in images:
                if not loaded:
                    problems.append(f"{page}: {src} did not load")
                    continue
                want = (None, None) if scale == 100 else (str(width * scale // 100),
                                                          str(height * scale // 100))
                if (attr_width, attr_height) != want:
                    problems.append(f"{page}: {src} is {width}x{height}, attributes "
                                    f"{attr_width}x{attr_height}, expected {want[0]}x{want[1]}")
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
