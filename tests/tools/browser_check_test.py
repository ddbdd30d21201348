#!/usr/bin/python3
"""Proves browser_check.py: a picture on a page is seen, a blank or broken page is caught."""

import os
import subprocess
import sys
import tempfile
import unittest

from PIL import Image

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "browser_check.py")
RED = (200, 30, 40)


def run_tool(*args):
    return subprocess.run([sys.executable, TOOL, *args], capture_output=True, text=True,
                          timeout=200)


class BrowserCheckTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        Image.new("RGB", (64, 48), RED).save(self.path("red.bmp"))

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def page(self, name, body):
        with open(self.path(name), "w", encoding="utf-8") as f:
            f.write('<!DOCTYPE html><html><head><meta charset="utf-8"></head>'
                    f'<body style="margin:0;background:#fff">{body}</body></html>')
        return self.path(name)

    def test_image_is_rendered_where_the_page_puts_it(self):
        page = self.page("index.htm", '<img src="red.bmp" alt="red">')
        shot, dom = self.path("shot.png"), self.path("dom.html")
        r = run_tool(page, "--size", "320x200", "--not-flat", "--out", shot, "--dump-dom", dom,
                     "--pixel", "10,10=c81e28", "--pixel", "63,47=c81e28",
                     "--pixel", "64,10=ffffff", "--pixel", "300,180=ffffff")
        self.assertEqual(r.returncode, 0, r.stderr)
        with Image.open(shot) as im:
            self.assertEqual(im.size, (320, 200))
        with open(dom, encoding="utf-8") as f:
            self.assertIn('<img src="red.bmp"', f.read())

    def test_failed_checks_exit_1_with_the_reason(self):
        cases = [
            ("blank page", self.page("blank.htm", ""), ["--not-flat"], "flat colour"),
            ("image missing", self.page("gone.htm", '<img src="gone.bmp" width=64 height=48>'),
             ["--pixel", "10,10=c81e28"], "pixel 10,10"),
            ("pixel outside", self.page("small.htm", '<img src="red.bmp">'),
             ["--size", "100x100", "--pixel", "100,5=ffffff"], "outside"),
        ]
        for label, page, args, reason in cases:
            with self.subTest(label):
                r = run_tool(page, *args)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertIn(reason, r.stderr)

    def test_usage_errors_exit_2(self):
        page = self.page("index.htm", "")
        for args in ([self.path("absent.htm")], [page, "--size", "0x10"],
                     [page, "--pixel", "1,2=red"]):
            with self.subTest(args=args):
                self.assertEqual(run_tool(*args).returncode, 2)


if __name__ == "__main__":
    unittest.main(verbosity=2)
