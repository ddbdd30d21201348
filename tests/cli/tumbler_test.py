#!/usr/bin/python3
"""tumbler, the thumbnail service of Thunar and Xfce, runs glemu-thumbnailer.

Usage: /usr/bin/python3 tumbler_test.py BUILD_DIR GLEMU_PAGE

Installs the build tree (`cmake --install`) into a scratch prefix and, in a private D-Bus
session (dbus-run-session) whose XDG_DATA_DIRS names that prefix, asks tumbler's service
org.freedesktop.thumbnails.Thumbnailer1 (started by D-Bus activation) for the normal (128)
thumbnails of the demo drawings and of small CorelDRAW files made here. tumbler finds
glemu.thumbnailer, makes each output file itself, runs the thumbnailer on it and reads the
result through the descriptor it holds, then saves the thumbnail in the cache. Each one in
~/.cache/thumbnails/normal must be the drawing's preview (as glemu-page extracts it) scaled by
exact area averaging in Pillow; a drawing without a preview gets an error and no thumbnail.
"""

import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))

SIZE = 128  # the "normal" flavor
TYPES = {".xar": "application/vnd.xara", ".cmx": "image/x-cmx", ".ai": "application/illustrator",
         ".cdr": "application/vnd.corel-draw"}


def queue_child(uris, mimes):
    """Runs inside the D-Bus session: {uri: "ready" or an error} for one Queue request."""
    from gi.repository import Gio, GLib

    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    outcome = {}
    handle = []
    loop = GLib.MainLoop()

    def on_signal(_connection, _sender, _path, _interface, signal, params):
        values = params.unpack()
        if not handle or values[0] != handle[0]:
            return
        if signal == "Ready":
            for uri in values[1]:
                outcome[uri] = "ready"
        elif signal == "Error":
            for uri in values[1]:
                outcome[uri] = f"error {values[2]}: {values[3]}"
        elif signal == "Finished":
            loop.quit()

    bus.signal_subscribe("org.freedesktop.thumbnails.Thumbnailer1",
                         "org.freedesktop.thumbnails.Thumbnailer1", None,
                         "/org/freedesktop/thumbnails/Thumbnailer1", None,
                         Gio.DBusSignalFlags.NONE, on_signal)
    reply = bus.call_sync("org.freedesktop.thumbnails.Thumbnailer1",
                          "/org/freedesktop/thumbnails/Thumbnailer1",
                          "org.freedesktop.thumbnails.Thumbnailer1", "Queue",
                          GLib.Variant("(asasssu)", (uris, mimes, "normal", "foreground", 0)),
                          GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, 60000, None)
    handle.append(reply.unpack()[0])
    GLib.timeout_add_seconds(120, loop.quit)
    loop.run()
    return outcome


def main(argv):
    if len(argv) >= 2 and argv[1] == "--child":
        half = (len(argv) - 2) // 2
        print(json.dumps(queue_child(argv[2:2 + half], argv[2 + half:])))
        return 0
    build, glemu_page = argv[1:3]
    if shutil.which("dbus-run-session") is None:
        print("missing tool: dbus-run-session (scripts/setup-deps.sh installs it)", file=sys.stderr)
        return 1
    if not os.path.exists("/usr/share/dbus-1/services/org.xfce.Tumbler.Thumbnailer1.service"):
        print("tumbler is not installed (scripts/setup-deps.sh installs it)", file=sys.stderr)
        return 1

    import demo_drawings
    import preview_oracle
    from PIL import Image

    failures = []
    scratch = tempfile.mkdtemp(prefix="glemu-tumbler-test-")
    try:
        prefix = os.path.join(scratch, "prefix")
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL)
        demo = os.path.join(scratch, "drawings")
        demo_drawings.write_drawings(demo)
        demo_drawings.write_cdr_drawings(demo)
        expected = preview_oracle.extracted_previews(glemu_page, demo)
        if not any(n.endswith(".cdr") and p is not None for n, p in expected.items()):
            failures.append("the CorelDRAW fixtures carry no preview that glemu-page reads")
        paths = sorted(os.path.join(demo, n) for n in expected)
        uris = ["file://" + urllib.parse.quote(p) for p in paths]
        mimes = [TYPES[os.path.splitext(p)[1].lower()] for p in paths]

        home = os.path.join(scratch, "home")
        os.mkdir(home)
        env = dict(os.environ)
        for name in ("DBUS_SESSION_BUS_ADDRESS", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
            env.pop(name, None)
        env.update(HOME=home,
                   XDG_DATA_DIRS=os.path.join(prefix, "share") + ":/usr/share",
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                   XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   PATH=os.path.join(prefix, "bin") + ":" + env.get("PATH", "/usr/bin:/bin"))
        child = subprocess.run(["dbus-run-session", "--", sys.executable,
                                os.path.abspath(__file__), "--child", *uris, *mimes],
                               env=env, capture_output=True, text=True, timeout=300)
        if child.returncode != 0:
            print(child.stdout, child.stderr, file=sys.stderr)
            return 1
        got = json.loads(child.stdout.strip().splitlines()[-1])

        cache = os.path.join(home, ".cache", "thumbnails", "normal")
        for path, uri in zip(paths, uris):
            name = os.path.basename(path)
            picture = expected[name]
            outcome = got.get(uri, "no answer")
            saved = os.path.join(cache, hashlib.md5(uri.encode()).hexdigest() + ".png")
            if picture is None:
                ok = outcome.startswith("error") and not os.path.exists(saved)
                print(f"{name}: no preview: {outcome}: {'ok' if ok else 'UNEXPECTED'}")
                if not ok:
                    failures.append(f"{name}: {outcome}")
                continue
            if outcome != "ready" or not os.path.exists(saved):
                failures.append(f"{name}: {outcome}, saved: {os.path.exists(saved)}")
                print(f"{name}: {outcome}")
                continue
            with Image.open(saved) as thumb:
                thumb.load()
                problem = preview_oracle.matches(thumb, picture, SIZE)
                if thumb.info.get("Thumb::URI") != uri:
                    problem = (problem or "") + " Thumb::URI is " + repr(thumb.info.get("Thumb::URI"))
            print(f"{name}: {thumb.size[0]} x {thumb.size[1]}: {problem or 'ok'}")
            if problem:
                failures.append(f"{name}: {problem}")
        for kind in TYPES:
            if not any(n.endswith(kind) and got.get("file://" + urllib.parse.quote(os.path.join(demo, n)))
                       == "ready" for n in expected):
                failures.append(f"no {kind} drawing was thumbnailed")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
