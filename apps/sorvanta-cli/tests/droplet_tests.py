#!/usr/bin/env python3
"""sorvanta-cli droplet run as a user runs it: a droplet file written here, two PNGs made by
ImageMagick, the outputs read back by ImageMagick; the streams and exit codes of success, of a
failing input and of a file that is no droplet.

Usage: droplet_tests.py <path to sorvanta-cli>
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CLI = None
MAGICK = shutil.which("magick") or shutil.which("convert")


def cli(*args):
    return subprocess.run([CLI, *args], capture_output=True, text=True, timeout=120)


def magick(*args):
    return subprocess.run([MAGICK, *args], check=True, capture_output=True, text=True,
                          timeout=120).stdout


@unittest.skipIf(MAGICK is None, "ImageMagick is not installed")
class Droplet(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="sorvanta-droplet-")
        self.photos = os.path.join(self.dir, "photos")
        os.mkdir(self.photos)
        self.a = os.path.join(self.photos, "a.png")
        self.b = os.path.join(self.photos, "b.png")
        magick("-size", "24x16", "gradient:red-blue", "-alpha", "set", "PNG32:" + self.a)
        magick("-size", "24x16", "xc:lime", "-alpha", "set", "PNG32:" + self.b)
        self.droplet = os.path.join(self.dir, "Half Opacity.vmdroplet")
        self.write_droplet({"lumivandreDroplet": 1, "name": "Half Opacity",
                            "action": {"name": "Half Opacity",
                                       "steps": [["layer.setProps", {"opacity": 0.5}]]},
                            "options": {}})

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def write_droplet(self, value):
        with open(self.droplet, "w", encoding="utf-8") as f:
            json.dump(value, f, indent=2)

    def mean_alpha(self, path):
        return float(magick(path, "-alpha", "extract", "-format", "%[fx:mean]", "info:"))

    def test_two_images_are_written_with_the_action_applied(self):
        out = os.path.join(self.dir, "out")
        with open(self.a, "rb") as f:
            source = f.read()
        r = cli("droplet", self.droplet, self.a, self.b, "--out", out)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, "ok    %s/a.png\nok    %s/b.png\n" % (out, out))
        self.assertEqual(r.stderr, "")
        self.assertEqual(self.mean_alpha(self.a), 1)
        for name in ("a.png", "b.png"):
            written = os.path.join(out, name)
            self.assertEqual(magick(written, "-format", "%w %h", "info:"), "24 16")
            self.assertAlmostEqual(self.mean_alpha(written), 128 / 255, delta=0.002)
        with open(self.a, "rb") as f:
            self.assertEqual(f.read(), source)  # the input is never overwritten

    def test_a_droplet_plays_the_actions_it_calls(self):
        self.write_droplet({"lumivandreDroplet": 1, "name": "Calls",
                            "action": {"name": "Calls",
                                       "steps": [["actions.play", {"action": "Half"}]]},
                            "calledActions": [{"name": "Half", "steps": [
                                ["no.such", {}], ["layer.setProps", {"opacity": 0.5}]],
                                "disabled": [0]}],
                            "options": {}})
        out = os.path.join(self.dir, "out")
        r = cli("droplet", self.droplet, self.b, "--out", out)
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        self.assertAlmostEqual(self.mean_alpha(os.path.join(out, "b.png")), 128 / 255,
                               delta=0.002)

    def test_a_folder_goes_to_droplet_output_beside_its_images(self):
        r = cli("droplet", self.droplet, self.photos)
        self.assertEqual(r.returncode, 0, r.stderr)
        out = os.path.join(self.photos, "droplet-output")
        self.assertEqual(sorted(os.listdir(out)), ["a.png", "b.png"])

    def test_a_failing_input_is_reported_and_the_others_written(self):
        missing = os.path.join(self.dir, "missing.png")
        out = os.path.join(self.dir, "out")
        r = cli("droplet", self.droplet, missing, self.b, "--out", out)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout, "ok    %s/b.png\n" % out)
        self.assertEqual(r.stderr.splitlines(),
                         ["FAIL  %s: %s: No such file or directory" % (missing, missing),
                          "error: 1 file(s) failed"])

    def test_a_file_that_is_no_droplet_fails_and_writes_nothing(self):
        self.write_droplet({"action": {"steps": []}})
        r = cli("droplet", self.droplet, self.a)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout, "")
        self.assertEqual(r.stderr, "error: invalid parameters for `file.automate.runDroplet`: "
                                   "%s is not a Sorvanta droplet\n" % self.droplet)
        self.assertFalse(os.path.exists(os.path.join(self.photos, "droplet-output")))


if __name__ == "__main__":
    CLI = os.path.abspath(sys.argv.pop(1))
    unittest.main()
