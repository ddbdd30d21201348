#!/usr/bin/python3
"""glemu-thumbnailer as file managers run it: thumbnails, exit codes, nothing left behind.

Usage: /usr/bin/python3 thumbnailer_test.py GLEMU_THUMBNAILER GLEMU_PAGE SAMPLES_DIR

Each thumbnail is compared with Pillow's own scaling of the preview that glemu-page extracts
for the same drawing (read by Pillow): the demo drawings of tests/tools, and the samples when
present.
"""

import io
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import demo_drawings  # noqa: E402
import preview_oracle  # noqa: E402


def note_samples_absent(test_case):
    """Names a case skipped for want of the samples, for scripts/test.sh's summary."""
    log = os.environ.get("GLEMU_SKIP_LOG")
    if log:
        with open(log, "a", encoding="utf-8") as out:
            out.write(test_case + "\n")


THUMBNAILER, GLEMU_PAGE, SAMPLES = sys.argv[1:4] if len(sys.argv) >= 4 else (None, None, None)


def listing(folder):
    found = []
    for top, dirs, files in os.walk(folder):
        found += [os.path.relpath(os.path.join(top, n), folder) for n in dirs + files]
    return sorted(found)


class Thumbnailer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="glemu-thumbnailer-test-")
        cls.demo = os.path.join(cls.root, "demo")
        cls.drawings = demo_drawings.write_drawings(cls.demo)
        cls.previews = preview_oracle.extracted_previews(GLEMU_PAGE, cls.demo)
        cls.tmp = os.path.join(cls.root, "tmp")
        os.mkdir(cls.tmp, 0o700)
        # The window program's work folder, with a preview of the same name in it.
        cls.work = os.path.join(cls.tmp, "_Glemu")
        os.mkdir(cls.work, 0o700)
        with open(os.path.join(cls.work, "Sunrise.xar.gif"), "wb") as f:
            f.write(b"the window's own")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root)

    def run_thumbnailer(self, *args, env_changes=None):
        env = dict(os.environ, TMPDIR=self.tmp)
        for name in ("temp", "TEMP"):
            env.pop(name, None)
        for name, value in (env_changes or {}).items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        return subprocess.run([THUMBNAILER, *args], env=env, capture_output=True, timeout=60)

    def out_dir(self):
        return tempfile.mkdtemp(dir=self.root)

    def test_thumbnails_match_the_preview_scaled_by_pillow(self):
        with_preview = [d for d in self.drawings if d.picture is not None]
        self.assertGreaterEqual(len(with_preview), 8)
        for size in (16, 64, 128, 1024):
            for i, drawing in enumerate(with_preview):
                with self.subTest(drawing=drawing.name, size=size):
                    out = os.path.join(self.out_dir(), "thumb.png")
                    path = os.path.join(self.demo, drawing.name)
                    # Both forms file managers pass: %u (a percent-encoded URI) and %i.
                    source = "file://" + urllib.parse.quote(path) if i % 2 == 0 else path
                    result = self.run_thumbnailer("-s", str(size), source, out)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(os.listdir(os.path.dirname(out)), ["thumb.png"])
                    with Image.open(out) as thumb:
                        self.assertEqual(thumb.format, "PNG")
                        thumb.load()
                        problem = preview_oracle.matches(
                            thumb, self.previews[drawing.name], size)
                    self.assertIsNone(problem)

    def test_no_preview_or_unreadable_gives_status_1_and_no_file(self):
        folder = self.out_dir()
        text = os.path.join(folder, "notes.xar")
        with open(text, "w") as f:
            f.write("not a drawing at all\n" * 50)
        empty = os.path.join(folder, "empty.cmx")
        open(empty, "wb").close()
        cases = {
            "Xara file without a preview": os.path.join(self.demo, "blank Page.xar"),
            "Illustrator file without a thumbnail": os.path.join(self.demo, "old Logo.ai"),
            "text named .xar": text,
            "empty .cmx": empty,
            "missing file": os.path.join(folder, "gone.xar"),
            "a folder": folder,
            "another kind of file": "/etc/hostname",
            "a remote URI": "sftp://host/drawing.xar",
            "a URI with a bad escape": "file://" + self.demo + "/Sunrise%2.xar",
        }
        for what, source in cases.items():
            with self.subTest(what):
                out_folder = self.out_dir()
                out = os.path.join(out_folder, "thumb.png")
                result = self.run_thumbnailer("-s", "128", source, out)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertEqual(os.listdir(out_folder), [])
        # An existing output is left as it was.
        out = os.path.join(self.out_dir(), "thumb.png")
        with open(out, "wb") as f:
            f.write(b"earlier")
        self.assertEqual(self.run_thumbnailer("-s", "128", text, out).returncode, 1)
        with open(out, "rb") as f:
            self.assertEqual(f.read(), b"earlier")

    def test_usage_errors_give_status_2_and_no_file(self):
        source = os.path.join(self.demo, "Sunrise.xar")
        out_folder = self.out_dir()
        out = os.path.join(out_folder, "thumb.png")
        cases = [
            [],
            ["-s", "128"],
            ["-s", "128", source],
            [source, out],
            ["-s"],
            ["-s", "15", source, out],
            ["-s", "1025", source, out],
            ["-s", "12x", source, out],
            ["-s", "-128", source, out],
            ["-s", "128", source, out, "extra"],
            ["-q", "-s", "128", source, out],
            ["--size"],
            ["--size=0", source, out],
            ["--sizes=128", source, out],
            ["-s", "128", "-", out],
            ["-s", "128", source, "-"],
        ]
        for args in cases:
            with self.subTest(args=args):
                result = self.run_thumbnailer(*args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(b"Usage", result.stderr)
        self.assertEqual(os.listdir(out_folder), [])

    def test_option_forms(self):
        source = os.path.join(self.demo, "Sunrise.xar")
        for args in (["--size", "64"], ["--size=64"], ["-s64"], ["-s", "64", "--"]):
            with self.subTest(args=args):
                folder = self.out_dir()
                # After "--" an output named like an option is a file.
                out = "-t.png" if args[-1] == "--" else "t.png"
                result = subprocess.run([THUMBNAILER, *args, source, out], cwd=folder,
                                        capture_output=True, timeout=60)
                self.assertEqual(result.returncode, 0, result.stderr)
                with Image.open(os.path.join(folder, out)) as thumb:
                    self.assertEqual(max(thumb.size), 64)
        for option in ("-h", "--help"):
            result = self.run_thumbnailer(option)
            self.assertEqual(result.returncode, 0)
            self.assertIn(b"Usage: glemu-thumbnailer", result.stdout)

    def test_a_missing_input_is_named_as_missing(self):
        missing = os.path.join(self.out_dir(), "gone.cmx")
        for source in (missing, "file://" + urllib.parse.quote(missing)):
            result = self.run_thumbnailer("-s", "128", source, os.path.join(self.out_dir(), "t.png"))
            self.assertEqual(result.returncode, 1)
            self.assertIn(b": No such file or directory", result.stderr)

    def test_an_existing_output_is_written_in_place(self):
        # tumbler makes the output file, keeps it open and reads the thumbnail through that
        # descriptor: a file renamed over the name would never reach it.
        source = os.path.join(self.demo, "Lighthouse.cmx")
        folder = self.out_dir()
        out = os.path.join(folder, "thumb.png")
        with open(out, "wb") as f:
            f.write(b"x" * 100000)  # longer than the thumbnail: the rest must go
        inode = os.stat(out).st_ino
        with open(out, "rb") as held:
            result = self.run_thumbnailer("-s", "128", source, out)
            self.assertEqual(result.returncode, 0, result.stderr)
            data = held.read()
        self.assertEqual(os.stat(out).st_ino, inode)
        self.assertEqual(os.listdir(folder), ["thumb.png"])
        self.assertLess(len(data), 100000)
        with Image.open(io.BytesIO(data)) as thumb:
            thumb.load()
            self.assertIsNone(preview_oracle.matches(thumb, self.previews["Lighthouse.cmx"], 128))
        # A link at the output's name is replaced, never written through.
        target = os.path.join(folder, "target")
        with open(target, "wb") as f:
            f.write(b"keep")
        link = os.path.join(folder, "link.png")
        os.symlink(target, link)
        self.assertEqual(self.run_thumbnailer("-s", "128", source, link).returncode, 0)
        self.assertFalse(os.path.islink(link))
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"keep")

    def test_a_failed_write_leaves_no_partial_file(self):
        source = os.path.join(self.demo, "Sunrise.xar")
        folder = self.out_dir()
        in_the_way = os.path.join(folder, "thumb.png")
        os.mkdir(in_the_way)  # the rename over it fails
        result = self.run_thumbnailer("-s", "128", source, in_the_way)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(listing(folder), ["thumb.png"])
        missing = os.path.join(folder, "no-such-folder", "thumb.png")
        self.assertEqual(self.run_thumbnailer("-s", "128", source, missing).returncode, 1)
        self.assertEqual(listing(folder), ["thumb.png"])

    def test_leaves_the_work_folder_and_temporary_folder_as_they_were(self):
        before = listing(self.tmp)
        with open(os.path.join(self.work, "Sunrise.xar.gif"), "rb") as f:
            own = f.read()
        for drawing in self.drawings:
            out = os.path.join(self.out_dir(), "t.png")
            self.run_thumbnailer("-s", "64", os.path.join(self.demo, drawing.name), out)
        self.assertEqual(listing(self.tmp), before)
        with open(os.path.join(self.work, "Sunrise.xar.gif"), "rb") as f:
            self.assertEqual(f.read(), own)

    def test_runs_where_the_temporary_folder_is_missing_or_unset(self):
        # A sandbox may pass on a TMPDIR it does not provide, or none at all.
        source = os.path.join(self.demo, "ROBOT.cmx")
        for tmpdir in (os.path.join(self.root, "not-there"), None):
            with self.subTest(tmpdir=tmpdir):
                out = os.path.join(self.out_dir(), "t.png")
                result = self.run_thumbnailer("-s", "64", source, out,
                                              env_changes={"TMPDIR": tmpdir})
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(os.listdir(os.path.dirname(out)), ["t.png"])

    def test_a_drawing_without_its_extension_is_known_by_its_content(self):
        folder = self.out_dir()
        for name in ("Sunrise.xar", "Lighthouse.cmx"):
            with self.subTest(name):
                renamed = os.path.join(folder, "download-" + name.replace(".", "-"))
                shutil.copy(os.path.join(self.demo, name), renamed)
                out = os.path.join(self.out_dir(), "t.png")
                result = self.run_thumbnailer("-s", "48", renamed, out)
                self.assertEqual(result.returncode, 0, result.stderr)
                with Image.open(out) as thumb:
                    thumb.load()
                    self.assertIsNone(preview_oracle.matches(thumb, self.previews[name], 48))

    def test_samples(self):
        if not SAMPLES or not os.path.isdir(SAMPLES):
            note_samples_absent("cli.thumbnailer test_samples")
            self.skipTest("no samples")
        for kind in ("xar", "cmx", "ai"):
            folder = os.path.join(SAMPLES, kind)
            if not os.path.isdir(folder):
                continue
            previews = preview_oracle.extracted_previews(GLEMU_PAGE, folder)
            for name, picture in sorted(previews.items()):
                with self.subTest(sample=name):
                    out = os.path.join(self.out_dir(), "t.png")
                    result = self.run_thumbnailer("-s", "256", os.path.join(folder, name), out)
                    if picture is None:
                        self.assertEqual(result.returncode, 1, "the page shows no thumbnail")
                        continue
                    self.assertEqual(result.returncode, 0, result.stderr)
                    with Image.open(out) as thumb:
                        thumb.load()
                        self.assertIsNone(preview_oracle.matches(thumb, picture, 256))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
