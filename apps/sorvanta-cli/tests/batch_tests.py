#!/usr/bin/env python3
"""sorvanta-cli batch and droplet run as a user runs them: which files a folder gives, the output
names and their clashes, the per-file lines and their order, the exit codes, and the results read
back by ImageMagick.

Usage: batch_tests.py <path to sorvanta-cli>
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
    return subprocess.run([CLI, *args], capture_output=True, text=True, timeout=300)


@unittest.skipIf(MAGICK is None, "ImageMagick is not installed")
class Batch(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="sorvanta-batch-")
        self.input = os.path.join(self.dir, "in")
        self.out = os.path.join(self.dir, "out")
        os.makedirs(self.input)
        self.steps = self.write("steps.json", json.dumps([["document.inspect", {}]]))

    def tearDown(self):
        shutil.rmtree(self.dir)

    def write(self, name, text):
        path = os.path.join(self.dir, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def image(self, name, colour="red", size="12x8"):
        path = os.path.join(self.input, name)
        fmt = {"jpg": "JPG", "png": "PNG", "PNG": "PNG", "tif": "TIFF"}[name.rsplit(".", 1)[1]]
        subprocess.run([MAGICK, "-size", size, "xc:" + colour, fmt + ":" + path], check=True)
        return path

    def batch(self, *extra, actions=None):
        return cli("batch", "--actions", actions or self.steps, "--in", self.input, "--out",
                   self.out, *extra)

    def test_required_flags_in_order(self):
        r = cli("batch")
        self.assertEqual((r.returncode, r.stderr), (1, "error: batch needs --actions <file>\n"))
        r = cli("batch", "--actions", self.steps, "--out", self.out)
        self.assertEqual(r.stderr, "error: batch needs --in <dir>\n")
        r = cli("batch", "--actions", self.steps, "--in", self.input)
        self.assertEqual(r.stderr, "error: batch needs --out <dir>\n")
        self.assertFalse(os.path.exists(self.out))

    def test_an_empty_folder_succeeds_and_makes_the_output_folder(self):
        r = self.batch()
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, "0 succeeded, 0 failed\n", ""))
        self.assertTrue(os.path.isdir(self.out))

    def test_only_images_directly_inside_are_taken_in_name_order(self):
        for name in ["b.png", "a.png", "C.tif", "archive.tar.png"]:
            self.image(name)
        for name in ["notes.txt", ".png", "photo.avif"]:
            self.write(os.path.join("in", name), "x")
        os.makedirs(os.path.join(self.input, "x.png"))
        self.image(os.path.join("x.png", "deep.png"))
        r = self.batch("--format", ".jpg")
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = r.stdout.splitlines()
        names = ["C.tif", "a.png", "archive.tar.png", "b.png"]
        expected = [f"ok    {os.path.join(self.input, n)} -> "
                    f"{os.path.join(self.out, n.rsplit('.', 1)[0] + '.jpg')}" for n in names]
        self.assertEqual(lines, expected + ["4 succeeded, 0 failed"])
        self.assertEqual(sorted(os.listdir(self.out)),
                         ["C.jpg", "a.jpg", "archive.tar.jpg", "b.jpg"])
        size = subprocess.run([MAGICK, os.path.join(self.out, "a.jpg"), "-format", "%w %h %m",
                               "info:"], capture_output=True, text=True, check=True).stdout
        self.assertEqual(size, "12 8 JPEG")

    def test_two_inputs_with_one_output_name_write_the_first(self):
        self.image("a.PNG", "blue")
        self.image("a.png", "red")
        r = self.batch()
        first, second = os.path.join(self.input, "a.PNG"), os.path.join(self.input, "a.png")
        self.assertEqual(r.returncode, 1)
        self.assertIn(f"ok    {first} -> {os.path.join(self.out, 'a.PNG')}", r.stdout)
        self.assertIn(f"FAIL  {second}: not written: {os.path.join(self.out, 'a.png')} already "
                      f"holds the result of {first} from this run (same output name)", r.stderr)
        self.assertTrue(r.stdout.endswith("1 succeeded, 1 failed\n"))
        self.assertTrue(r.stderr.endswith("error: 1 file(s) failed\n"))

    def test_a_failing_step_fails_that_file_and_the_run_goes_on(self):
        for i in range(6):
            self.image(f"{i}.png")
        self.write(os.path.join("in", "3.png"), "not a png")
        r = self.batch()
        self.assertEqual(r.returncode, 1)
        ok = [line for line in r.stdout.splitlines() if line.startswith("ok")]
        self.assertEqual(len(ok), 5)
        self.assertEqual(ok, sorted(ok))
        fail = [line for line in r.stderr.splitlines() if line.startswith("FAIL")]
        self.assertEqual(len(fail), 1)
        self.assertTrue(fail[0].startswith(f"FAIL  {os.path.join(self.input, '3.png')}: "))
        self.assertFalse(os.path.exists(os.path.join(self.out, "3.png")))

    def test_an_unbuilt_step_fails_every_file_and_saves_nothing(self):
        self.image("a.png")
        blur = self.write("blur.json", json.dumps(
            {"steps": [["file.save", {}], ["filter.blur.gaussianBlur", {"radius": 2}]]}))
        r = self.batch(actions=blur)
        self.assertEqual(r.returncode, 1)
        self.assertIn("FAIL  " + os.path.join(self.input, "a.png") +
                      ": `filter.blur.gaussianBlur`: ", r.stderr)
        self.assertEqual(os.listdir(self.out), [])

    def test_the_input_folder_is_no_output_folder_without_in_place(self):
        self.image("a.png")
        r = cli("batch", "--actions", self.steps, "--in", self.input, "--out", self.input + "/")
        self.assertEqual(r.returncode, 1)
        self.assertIn("is the --in folder, so the results would replace the originals", r.stderr)
        r = cli("batch", "--actions", self.steps, "--in", self.input, "--out", self.input,
                "--in-place", "--format", "tif")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(sorted(os.listdir(self.input)), ["a.png", "a.tif"])

    def test_a_set_needs_an_action_name_when_it_holds_two(self):
        self.image("a.png")
        actions = self.write("set.json", json.dumps({"actions": [
            {"name": "Resize", "steps": [["document.inspect", {}]]},
            {"name": "Other", "steps": []}]}))
        r = self.batch(actions=actions)
        self.assertEqual(r.stderr, "error: the Actions set holds 2 actions: pick one with "
                                   "--action <name> (`Resize`, `Other`)\n")

    def pixel(self, path):
        return subprocess.run([MAGICK, path, "-format", "%w %h %[pixel:p{0,0}]", "info:"],
                              capture_output=True, text=True, check=True).stdout

    def test_an_action_set_plays_its_action_on_every_file(self):
        self.image("a.png", "red", "6x4")
        self.image("b.png", "lime", "6x4")
        actions = self.write("set.json", json.dumps({"actions": [
            {"name": "Invert and halve", "steps": [
                ["image.applyImage", {"source": {"invert": True}, "blending": "normal"}],
                ["no.such", {}],
                ["image.imageSize", {"width": 3, "height": 2, "resample": "nearest"}]],
             "disabled": [1]},
            {"name": "Other", "steps": [["no.such", {}]]}]}))
        r = self.batch("--action", "Invert and halve", actions=actions)
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        self.assertEqual(r.stdout.splitlines()[-1], "2 succeeded, 0 failed")
        self.assertEqual(self.pixel(os.path.join(self.out, "a.png")), "3 2 srgb(0,255,255)")
        self.assertEqual(self.pixel(os.path.join(self.out, "b.png")), "3 2 srgb(255,0,255)")

    def test_a_failing_step_of_the_action_names_the_action_and_the_step(self):
        self.image("a.png")
        actions = self.write("set.json", json.dumps({"actions": [
            {"name": "Calls", "steps": [["image.imageSize", {"width": 3, "height": 2}],
                                        ["actions.play", {"action": "Broken"}]]},
            {"name": "Broken", "steps": [["no.such", {}]]}]}))
        r = self.batch("--action", "Calls", actions=actions)
        self.assertEqual(r.returncode, 1)
        self.assertIn(f"FAIL  {os.path.join(self.input, 'a.png')}: `actions.play`: action `Calls` "
                      "step 2 failed: action `Broken` step 1 failed: unknown command `no.such`\n",
                      r.stderr)
        self.assertEqual(os.listdir(self.out), [])

    def test_many_files_keep_their_order(self):
        for i in range(40):
            self.image(f"{i:02}.png", size="64x64")
        r = self.batch("--format", "png")
        self.assertEqual(r.returncode, 0, r.stderr)
        inputs = [line.split()[1] for line in r.stdout.splitlines()[:-1]]
        self.assertEqual(inputs, [os.path.join(self.input, f"{i:02}.png") for i in range(40)])


class Droplet(unittest.TestCase):
    def test_arguments(self):
        r = cli("droplet")
        self.assertEqual((r.returncode, r.stderr),
                         (1, "error: droplet needs <file.vmdroplet> and inputs\n"))
        r = cli("droplet", "a.vmdroplet")
        self.assertEqual(r.stderr, "error: droplet needs at least one input file or folder\n")

    def test_the_engine_command_decides(self):
        # Running a droplet is the engine's "file.automate.runDroplet"; its answer is passed on.
        r = cli("droplet", "missing.vmdroplet", "in", "--out", "o")
        self.assertEqual(r.returncode, 1)
        self.assertTrue(r.stderr.startswith("error: "), r.stderr)
        self.assertEqual(r.stdout, "")


if __name__ == "__main__":
    CLI = os.path.abspath(sys.argv.pop(1))
    unittest.main()
