#!/usr/bin/python3
"""KDE's thumbnails, as Dolphin asks for them, come from the installed glemuthumbnail plugin.

Usage: /usr/bin/python3 thumbnail_plugin_test.py BUILD_DIR GLEMU_PAGE PREVIEW_CLIENT PLUGIN_DIR

Installs the build tree (`cmake --install`) into a scratch prefix with its MIME package in the
database, then runs PREVIEW_CLIENT (KIO::PreviewJob, on Qt's offscreen platform) with
QT_PLUGIN_PATH and XDG_DATA_DIRS naming that prefix: KIO's thumbnail worker finds the plugin
under PLUGIN_DIR by its metadata, the plugin runs the installed glemu-thumbnailer. Each
thumbnail must be the drawing's preview (as glemu-page extracts it) scaled by exact area
averaging in Pillow; a drawing without a preview must fail.
"""

import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))

SIZE = 128
PLUGIN = "glemuthumbnail"


def main(argv):
    build, glemu_page, client, plugin_dir = argv[1:5]
    thumbnail_worker = "/usr/lib/x86_64-linux-gnu/qt5/plugins/kf5/kio/thumbnail.so"
    if not os.path.exists(thumbnail_worker):
        print("KIO's thumbnail worker is missing (kio-extras; scripts/setup-deps.sh installs it)",
              file=sys.stderr)
        return 1

    import demo_drawings
    import preview_oracle
    from PIL import Image

    failures = []
    scratch = tempfile.mkdtemp(prefix="glemu-kio-test-")
    # KIO's sockets live in the runtime folder, and a socket's path may not pass 107 bytes: a
    # short folder of its own, wherever the temporary folder is.
    runtime = tempfile.mkdtemp(prefix="glemu-kio-", dir="/tmp")
    try:
        prefix = os.path.join(scratch, "prefix")
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL)
        plugin = os.path.join(prefix, plugin_dir, PLUGIN + ".so")
        if not os.path.isfile(plugin):
            print(f"the plugin is not installed at {plugin}", file=sys.stderr)
            return 1
        subprocess.run(["update-mime-database", os.path.join(prefix, "share", "mime")],
                       check=True, capture_output=True)
        drawings = os.path.join(scratch, "drawings")
        demo_drawings.write_drawings(drawings)
        demo_drawings.write_cdr_drawings(drawings)
        expected = preview_oracle.extracted_previews(glemu_page, drawings)
        out = os.path.join(scratch, "out")
        os.mkdir(out)
        home = os.path.join(scratch, "home")
        os.mkdir(home)

        env = dict(os.environ)
        for name in ("XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "DISPLAY",
                     "WAYLAND_DISPLAY"):
            env.pop(name, None)
        # The plugin folder is kf5/thumbcreator below a Qt plugin folder.
        qt_plugins = os.path.dirname(os.path.dirname(os.path.join(prefix, plugin_dir)))
        env.update(HOME=home, QT_QPA_PLATFORM="offscreen", QT_PLUGIN_PATH=qt_plugins,
                   XDG_DATA_DIRS=os.path.join(prefix, "share") + ":/usr/share",
                   XDG_RUNTIME_DIR=runtime,
                   PATH="/usr/bin:/bin")  # the plugin finds the thumbnailer of its own install
        names = sorted(expected)
        result = subprocess.run([client, out, str(SIZE), PLUGIN,
                                 *[os.path.join(drawings, n) for n in names]],
                                env=env, capture_output=True, text=True, timeout=300)
        if result.returncode != 0:
            print(result.stdout, result.stderr, file=sys.stderr)
            return 1
        answers = dict(reversed(line.split(" ", 1)) for line in result.stdout.splitlines()
                       if line.startswith(("ready ", "failed ")))
        for name in names:
            answer = answers.get(name, "no answer")
            picture = expected[name]
            if picture is None:
                print(f"{name}: no preview: {answer}")
                if answer != "failed":
                    failures.append(f"{name}: {answer}, expected a failure")
                continue
            if answer != "ready":
                print(f"{name}: {answer}")
                failures.append(f"{name}: {answer}")
                continue
            with Image.open(os.path.join(out, name + ".png")) as thumb:
                thumb.load()
                problem = preview_oracle.matches(thumb, picture, SIZE)
            print(f"{name}: {thumb.size[0]} x {thumb.size[1]}: {problem or 'ok'}")
            if problem:
                failures.append(f"{name}: {problem}")
        for kind in (".xar", ".cmx", ".ai", ".cdr"):
            if not any(n.lower().endswith(kind) and answers.get(n) == "ready" for n in names):
                failures.append(f"no {kind} drawing was thumbnailed")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
        shutil.rmtree(runtime, ignore_errors=True)
    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
