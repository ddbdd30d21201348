#!/usr/bin/python3
"""Render an HTML file in headless Chromium and check the picture it draws.

Usage (run with Debian's /usr/bin/python3, which has python3-pil):

  /usr/bin/python3 tests/tools/browser_check.py PAGE.html [options]

  --out OUT.png        keep the screenshot here (default: a temporary file, removed)
  --size WxH           window size in pixels (default 1024x768)
  --not-flat           fail when the screenshot is a single flat colour (a blank page)
  --pixel X,Y=RRGGBB   fail unless the screenshot's pixel at X,Y is this colour (repeatable)
  --tolerance N        largest difference per channel allowed by --pixel (default 8)
  --dump-dom OUT.html  also write the DOM that Chromium built from the page
  --timeout S          seconds allowed for each Chromium run (default 60)

Exit status: 0 when Chromium rendered the page and every check holds; 1 when rendering or a
check failed (the reason is printed on standard error); 2 for a usage error. The browser is
`/usr/bin/chromium` unless GLEMU_CHROMIUM names another. Each run uses a fresh profile folder;
--no-sandbox is passed only when running as root.
"""

import argparse
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import tempfile

from PIL import Image

CHROMIUM_FLAGS = [
    "--headless",
    "--disable-gpu",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--hide-scrollbars",
    "--force-color-profile=srgb",
    "--virtual-time-budget=5000",
]


class CheckFailed(Exception):
    pass


def parse_size(text):
    m = re.fullmatch(r"(\d+)x(\d+)", text)
    if not m or int(m.group(1)) == 0 or int(m.group(2)) == 0:
        raise argparse.ArgumentTypeError(f"bad size '{text}', expected WxH")
    return int(m.group(1)), int(m.group(2))


def parse_pixel(text):
    m = re.fullmatch(r"(\d+),(\d+)=#?([0-9a-fA-F]{6})", text)
    if not m:
        raise argparse.ArgumentTypeError(f"bad pixel '{text}', expected X,Y=RRGGBB")
    rgb = bytes.fromhex(m.group(3))
    return int(m.group(1)), int(m.group(2)), tuple(rgb)


def run_chromium(args, work, extra, timeout):
    """Runs Chromium once with a fresh profile; returns its standard output."""
    profile = tempfile.mkdtemp(prefix="profile-", dir=work)
    cmd = [os.environ.get("GLEMU_CHROMIUM", "/usr/bin/chromium"), *CHROMIUM_FLAGS,
           f"--user-data-dir={profile}"]
    if os.geteuid() == 0:
        cmd.append("--no-sandbox")
    cmd += extra
    cmd.append(pathlib.Path(args.page).resolve().as_uri())
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"),
               XDG_CACHE_HOME=os.path.join(work, "cache"))
    try:
        proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                                start_new_session=True)
    except OSError as e:
        raise CheckFailed(f"cannot start {cmd[0]}: {e}")
    try:
        out, err = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.communicate()
        raise CheckFailed(f"chromium did not finish within {timeout} s")
    if proc.returncode != 0:
        tail = "\n".join(err.decode(errors="replace").splitlines()[-10:])
        raise CheckFailed(f"chromium exited with status {proc.returncode}:\n{tail}")
    return out


def check_screenshot(path, args):
    if not os.path.isfile(path) or os.path.getsize(path) == 0:
        raise CheckFailed("chromium wrote no screenshot")
    with Image.open(path) as shot:
        if shot.format != "PNG":
            raise CheckFailed(f"screenshot is {shot.format}, not PNG")
        rgb = shot.convert("RGB")
    if rgb.size != args.size:
        raise CheckFailed(f"screenshot is {rgb.size[0]}x{rgb.size[1]}, "
                          f"expected {args.size[0]}x{args.size[1]}")
    if args.not_flat and rgb.getcolors(maxcolors=1) is not None:
        colour = rgb.getpixel((0, 0))
        raise CheckFailed("screenshot is one flat colour #%02x%02x%02x" % colour)
    for x, y, want in args.pixel:
        if x >= rgb.size[0] or y >= rgb.size[1]:
            raise CheckFailed(f"pixel {x},{y} lies outside the screenshot")
        got = rgb.getpixel((x, y))
        if any(abs(g - w) > args.tolerance for g, w in zip(got, want)):
            raise CheckFailed("pixel %d,%d is #%02x%02x%02x, expected #%02x%02x%02x" %
                              (x, y, *got, *want))


def main():
    parser = argparse.ArgumentParser(description="Render an HTML file in headless Chromium.")
    parser.add_argument("page")
    parser.add_argument("--out")
    parser.add_argument("--size", type=parse_size, default=(1024, 768))
    parser.add_argument("--not-flat", action="store_true")
    parser.add_argument("--pixel", type=parse_pixel, action="append", default=[])
    parser.add_argument("--tolerance", type=int, default=8)
    parser.add_argument("--dump-dom")
    parser.add_argument("--timeout", type=float, default=60)
    args = parser.parse_args()
    if not os.path.isfile(args.page):
        parser.error(f"no such file: {args.page}")

    work = tempfile.mkdtemp(prefix="browser_check-")
    try:
        shot = os.path.abspath(args.out) if args.out else os.path.join(work, "shot.png")
        if os.path.exists(shot):
            os.remove(shot)
        run_chromium(args, work, [f"--screenshot={shot}",
                                  f"--window-size={args.size[0]},{args.size[1]}"], args.timeout)
        check_screenshot(shot, args)
        if args.dump_dom:
            dom = run_chromium(args, work, ["--dump-dom"], args.timeout)
            if not dom.strip():
                raise CheckFailed("chromium dumped an empty DOM")
            with open(args.dump_dom, "wb") as f:
                f.write(dom)
    except CheckFailed as e:
        print(f"browser_check: {args.page}: {e}", file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
