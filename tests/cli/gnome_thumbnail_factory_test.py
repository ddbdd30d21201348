#!/usr/bin/python3
"""GNOME's thumbnail factory, the client of every GNOME file manager, runs glemu-thumbnailer.

Usage: /usr/bin/python3 gnome_thumbnail_factory_test.py BUILD_DIR GLEMU_PAGE SAMPLES_DIR

Installs the build tree (`cmake --install`) into a fresh prefix under /usr/local, because the
factory runs thumbnailers in a bubblewrap sandbox that sees /usr and little else, and removes it
afterwards. With XDG_DATA_DIRS naming that prefix, a child process asks the factory
(GnomeDesktop.DesktopThumbnailFactory through python3-gi) for the large (256) thumbnail of
each demo drawing and each sample, and saves it as file managers do. Every saved thumbnail must
be the drawing's preview (as glemu-page extracts it) scaled by exact area averaging in Pillow;
a drawing without a preview gets none. Exits 77 (skipped) when /usr/local is not writable.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))

SKIP = 77
SIZE = 256  # GNOME's "large" thumbnails


def factory_child(paths):
    """Runs in the prepared environment: {path: [content type, saved thumbnail or error]}."""
    import gi

    gi.require_version("GnomeDesktop", "3.0")
    from gi.repository import GLib, Gio, GnomeDesktop

    factory = GnomeDesktop.DesktopThumbnailFactory.new(GnomeDesktop.DesktopThumbnailSize.LARGE)
    result = {}
    for path in paths:
        gfile = Gio.File.new_for_path(path)
        info = gfile.query_info("standard::content-type,time::modified", 0, None)
        mime = info.get_content_type()
        mtime = info.get_attribute_uint64("time::modified")
        uri = gfile.get_uri()
        if not factory.can_thumbnail(uri, mime, mtime):
            result[path] = [mime, "cannot thumbnail"]
            continue
        message = ""
        try:
            pixbuf = factory.generate_thumbnail(uri, mime)
        except GLib.Error as error:
            pixbuf = None
            message = error.message
        if pixbuf is None:
            result[path] = [mime, "failed: " + message]
            continue
        factory.save_thumbnail(pixbuf, uri, mtime)
        saved = GnomeDesktop.desktop_thumbnail_path_for_uri(
            uri, GnomeDesktop.DesktopThumbnailSize.LARGE)
        result[path] = [mime, saved]
    return result


def main(argv):
    if len(argv) >= 2 and argv[1] == "--child":
        print(json.dumps(factory_child(argv[2:])))
        return 0
    build, glemu_page, samples = argv[1:4]
    if not os.access("/usr/local", os.W_OK):
        print("skipped: /usr/local is not writable (run as root, as CI does)")
        return SKIP
    for tool in ("bwrap", "update-mime-database"):
        if shutil.which(tool) is None:
            print(f"missing tool: {tool} (scripts/setup-deps.sh installs it)", file=sys.stderr)
            return 1

    import demo_drawings
    import preview_oracle
    from PIL import Image

    failures = []
    prefix = tempfile.mkdtemp(prefix="glemu-test-", dir="/usr/local")
    scratch = tempfile.mkdtemp(prefix="glemu-factory-test-")
    try:
        os.chmod(prefix, 0o755)  # the sandbox's user must reach the programs
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL)
        subprocess.run(["update-mime-database", os.path.join(prefix, "share", "mime")],
                       check=True, capture_output=True)
        demo = os.path.join(scratch, "demo")
        drawings = demo_drawings.write_drawings(demo)
        expected = {os.path.join(demo, n): p
                    for n, p in preview_oracle.extracted_previews(glemu_page, demo).items()}
        if os.path.isdir(samples):
            # CMX samples without their thumbnail, which the drawing helper draws.
            drawn = os.path.join(scratch, "drawn")
            os.mkdir(drawn)
            cmx = os.path.join(samples, "cmx")
            for name in sorted(os.listdir(cmx)) if os.path.isdir(cmx) else []:
                with open(os.path.join(cmx, name), "rb") as f:
                    data = bytearray(f.read())
                data[112:116] = b"\xff\xff\xff\xff"
                with open(os.path.join(drawn, "drawn-" + name), "wb") as f:
                    f.write(data)
            for folder in [os.path.join(samples, k) for k in ("xar", "cmx", "ai", "cdr")] + [drawn]:
                if os.path.isdir(folder):
                    for name, picture in preview_oracle.extracted_previews(
                            glemu_page, folder).items():
                        expected[os.path.join(folder, name)] = picture
        # An archive named .xar stays an archive, which nothing here thumbnails.
        archive = os.path.join(scratch, "installer.xar")
        with open(archive, "wb") as f:
            f.write(b"xar!\x00\x1c\x00\x01" + bytes(56))

        env = dict(os.environ)
        env.update(XDG_DATA_DIRS=os.path.join(prefix, "share") + ":/usr/share",
                   XDG_DATA_HOME=os.path.join(scratch, "data"),
                   XDG_CACHE_HOME=os.path.join(scratch, "cache"),
                   XDG_CONFIG_HOME=os.path.join(scratch, "config"),
                   PATH=os.path.join(prefix, "bin") + ":" + env.get("PATH", "/usr/bin:/bin"),
                   GSETTINGS_BACKEND="memory")
        child = subprocess.run([sys.executable, os.path.abspath(__file__), "--child",
                                *expected.keys(), archive],
                               env=env, capture_output=True, text=True, timeout=600)
        if child.returncode != 0:
            print(child.stderr, file=sys.stderr)
            return 1
        got = json.loads(child.stdout)

        mime, outcome = got[archive]
        if mime != "application/x-xar" or outcome != "cannot thumbnail":
            failures.append(f"installer.xar: {mime}, {outcome}")
        for path, picture in sorted(expected.items()):
            mime, outcome = got[path]
            name = os.path.basename(path)
            if picture is None:
                status = "ok" if outcome.startswith("failed") else "UNEXPECTED THUMBNAIL"
                print(f"{name}: {mime}: no preview, no thumbnail: {status}")
                if status != "ok":
                    failures.append(f"{name}: {outcome}")
                continue
            if not outcome.startswith("/"):
                failures.append(f"{name} ({mime}): {outcome}")
                print(f"{name}: {mime}: {outcome}")
                continue
            with Image.open(outcome) as thumb:
                thumb.load()
                problem = preview_oracle.matches(thumb, picture, SIZE)
                uri = thumb.info.get("Thumb::URI", "")
            if not uri.startswith("file://"):
                problem = (problem or "") + " no Thumb::URI"
            print(f"{name}: {mime}: {thumb.size[0]} x {thumb.size[1]}: {problem or 'ok'}")
            if problem:
                failures.append(f"{name}: {problem}")
        if not any(d.picture is not None and got[os.path.join(demo, d.name)][1].startswith("/")
                   for d in drawings):
            failures.append("no demo drawing was thumbnailed")
    finally:
        shutil.rmtree(prefix, ignore_errors=True)
        shutil.rmtree(scratch, ignore_errors=True)
    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
