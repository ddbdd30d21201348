#!/usr/bin/python3
"""The page of a folder as Chromium sees it: every link resolves to its drawing, every image
loads and decodes, every caption reads the file's name.

Usage: page_browser_test.py GLEMU_PAGE SAMPLES_DIR
"""

import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tools"))
from page_probe import probe  # noqa: E402

PROBE = """<script>
window.addEventListener('load', () => {
  const out = {
    links: [...document.querySelectorAll('a')].map(a => a.href),
    images: [...document.images].map(i => [i.src, i.complete && i.naturalWidth > 0,
                                           i.naturalWidth, i.naturalHeight]),
    captions: [...document.querySelectorAll('font')].map(f => f.textContent),
  };
  const pre = document.createElement('pre');
  pre.id = 'probe';
  pre.textContent = JSON.stringify(out);
  document.body.appendChild(pre);
});
</script>"""


def main():
    glemu_page, samples = sys.argv[1], pathlib.Path(sys.argv[2])
    chromium = os.environ.get("GLEMU_CHROMIUM", "/usr/bin/chromium")
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        drawings = tmp / "drawings"
        drawings.mkdir()
        # A backslash (which Chromium reads as '/' in a file URL) and a Latin-1 name that is
        # not valid UTF-8 (held here as surrogate escapes, as the file system gives it).
        names = ['a&b <c> "d" #1 50%.cmx', "\u00fcber.cmx", "x?y 'q'.cmx", "plain.cmx",
                 "sub\\other.cmx", os.fsdecode(b"caf\xe9.cmx")]
        cmx = samples / "cmx" / "probe.cmx"
        for name in names:
            if cmx.exists():
                shutil.copy(cmx, drawings / name)
            else:
                (drawings / name).write_bytes(b"damaged")
        (drawings / "broken.ai").write_bytes(b"%!PS\n")
        # What "sub\\other.cmx" would name if the backslash were read as a separator.
        (drawings / "sub").mkdir()
        (drawings / "sub" / "other.cmx").write_bytes(b"damaged")
        env = dict(os.environ, temp=str(tmp / "temp"))
        (tmp / "temp").mkdir()
        page = subprocess.run([glemu_page, "--types=cmx,ai", str(drawings)], env=env,
                              capture_output=True, text=True, check=True).stdout.strip()
        seen, dom = probe(page, PROBE, chromium, tmp / "profile",
                          pathlib.Path(page).with_name("probe.htm"))
        if seen is None:
            print("chromium gave no probe result:\n" + dom[:2000], file=sys.stderr)
            return 1
        if os.environ.get("GLEMU_VERBOSE"):
            print(json.dumps(seen, indent=1))
        expected = sorted(names + ["broken.ai"], key=lambda n: os.fsencode(n).upper())
        cmx_names = [n for n in expected if n.endswith(".cmx")]
        listed = cmx_names + ["broken.ai"]
        problems = []
        links = [urllib.parse.unquote_to_bytes(urllib.parse.urlparse(u).path)
                 for u in seen["links"]]
        if links != [os.fsencode(drawings / n) for n in listed]:
            problems.append(f"links {links}")
        # A byte that is not UTF-8 shows as U+FFFD in the caption.
        captions = [os.fsencode(n).decode("utf-8", "replace") for n in listed]
        if seen["captions"] != captions:
            problems.append(f"captions {seen['captions']} != {captions}")
        work = pathlib.Path(page).parent
        for (src, loaded, width, height), name in zip(seen["images"], listed):
            path = urllib.parse.unquote_to_bytes(urllib.parse.urlparse(src).path)
            want = os.fsencode(work / (name + (".bmp" if name.endswith(".cmx") else ".BMP")))
            if path != want:
                problems.append(f"image source {path} != {want}")
            if not loaded:
                problems.append(f"image {name} did not load")
            elif name.endswith(".cmx") and cmx.exists() and (width, height) != (96, 96):
                problems.append(f"image {name} is {width}x{height}")
        if len(seen["images"]) != len(listed):
            problems.append(f"{len(seen['images'])} images")
        for p in problems:
            print(p, file=sys.stderr)
        return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
