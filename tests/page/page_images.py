#!/usr/bin/python3
"""Loads thumbnail pages in headless Chromium and checks every image: it loads and decodes, and
its width and height attributes are its natural size at the page's scale.

Usage: page_images.py SCALE PAGE [PAGE...]
Prints one line per problem; exit status 1 when there is any.
"""

import html.parser
import json
import os
import pathlib
import subprocess
import sys
import tempfile

FLAGS = [
    "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--allow-file-access-from-files",
    "--virtual-time-budget=10000",
]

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


class ProbeParser(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.inside = False
        self.text = ""

    def handle_starttag(self, tag, attrs):
        self.inside = tag == "pre" and ("id", "probe") in attrs

    def handle_endtag(self, tag):
        self.inside = False

    def handle_data(self, data):
        if self.inside:
            self.text += data


def images_of(page, chromium, tmp):
    probe_page = pathlib.Path(tmp) / (pathlib.Path(page).name + ".probe.htm")
    # The probe page sits beside nothing: image sources on the page are absolute paths.
    probe_page.write_bytes(pathlib.Path(page).read_bytes().replace(
        b"</body></html>", PROBE.encode() + b"</body></html>"))
    args = [chromium, *FLAGS, f"--user-data-dir={pathlib.Path(tmp) / 'profile'}", "--dump-dom",
            probe_page.as_uri()]
    if os.geteuid() == 0:
        args.insert(1, "--no-sandbox")
    dom = subprocess.run(args, capture_output=True, text=True, timeout=120).stdout
    parser = ProbeParser()
    parser.feed(dom)
    return json.loads(parser.text) if parser.text else None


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
