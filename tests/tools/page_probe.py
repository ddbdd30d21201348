"""Loads a thumbnail page in headless Chromium with a probe script added before its end, and
reads back what the script wrote into a <pre id="probe"> element as JSON. Shared by the page
tests that check links, images and captions as the browser sees them."""

import html.parser
import json
import os
import pathlib
import subprocess

FLAGS = [
    "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--allow-file-access-from-files",
    "--virtual-time-budget=10000",
]


# Each image's source, whether it loaded, its natural size and its size attributes.
IMAGE_SIZES = """<script>
window.addEventListener('load', () => {
  const out = [...document.images].map(i => [i.src, i.complete && i.naturalWidth > 0,
      i.naturalWidth, i.naturalHeight, i.getAttribute('width'), i.getAttribute('height')]);
  const pre = document.createElement('pre');
  pre.id = 'probe';
  pre.textContent = JSON.stringify(out);
  document.body.appendChild(pre);
});
</script>"""


class ProbeParser(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.inside = False
        self.text = ""

    def handle_starttag(self, tag, attrs):
        if tag == "pre" and ("id", "probe") in attrs:
            self.inside = True

    def handle_endtag(self, tag):
        if tag == "pre":
            self.inside = False

    def handle_data(self, data):
        if self.inside:
            self.text += data


def probe(page, script, chromium, profile, probe_page):
    """Writes page with script into probe_page and loads that in chromium with the profile
    folder given. Returns (the probe's JSON value or None, the dumped DOM)."""
    probe_page = pathlib.Path(probe_page)
    probe_page.write_bytes(pathlib.Path(page).read_bytes().replace(
        b"</body></html>", script.encode() + b"</body></html>"))
    args = [chromium, *FLAGS, f"--user-data-dir={profile}", "--dump-dom", probe_page.as_uri()]
    if os.geteuid() == 0:
        args.insert(1, "--no-sandbox")
    dom = subprocess.run(args, capture_output=True, text=True, timeout=120).stdout
    parser = ProbeParser()
    parser.feed(dom)
    return (json.loads(parser.text) if parser.text else None), dom
