#!/usr/bin/env python3
"""sorvanta-cli run as a user runs it, beside ImageMagick: exit codes, the streams, and the
pixels of every flat format we write, compared in both directions with ImageMagick's decode.

Usage: end_to_end.py <path to sorvanta-cli>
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
    subprocess.run([MAGICK, *args], check=True, capture_output=True, timeout=120)


def pixels(path, *options):
    """The image as 16-bit RGBA samples, decoded by ImageMagick."""
    out = subprocess.run([MAGICK, path, *options, "-depth", "16", "rgba:-"],
                         check=True, capture_output=True, timeout=120).stdout
    return out


def identify(path, fmt):
    return subprocess.run([MAGICK, path, "-format", fmt, "info:"], check=True,
                          capture_output=True, text=True, timeout=120).stdout


def max_difference(a, b):
    """The largest difference of two 16-bit RGBA buffers, colours compared premultiplied so that
    the colour under a transparent pixel does not count."""
    if len(a) != len(b):
        return 65535
    worst = 0
    for i in range(0, len(a), 8):
        pa = [int.from_bytes(a[i + k:i + k + 2], "little") for k in range(0, 8, 2)]
        pb = [int.from_bytes(b[i + k:i + k + 2], "little") for k in range(0, 8, 2)]
        worst = max(worst, abs(pa[3] - pb[3]))
        for c in range(3):
            worst = max(worst, abs(pa[c] * pa[3] - pb[c] * pb[3]) // 65535)
    return worst


def psnr(a, b):
    """Peak signal-to-noise ratio of two 16-bit buffers, in dB."""
    import math
    n = len(a) // 2
    total = sum((int.from_bytes(a[i:i + 2], "little") - int.from_bytes(b[i:i + 2], "little")) ** 2
                for i in range(0, len(a), 2))
    return float("inf") if total == 0 else 10 * math.log10(65535 ** 2 * n / total)


ONE_STEP = 257  # one 8-bit code value in 16-bit units


@unittest.skipIf(MAGICK is None, "ImageMagick is not installed")
class Interop(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="sorvanta-cli-")
        self.rgb = self.path("rgb.png")
        magick("-size", "40x30", "gradient:red-blue", "(", "-size", "40x30",
               "gradient:lime-black", "-rotate", "90", ")", "-compose", "Multiply",
               "-composite", "-depth", "8", "PNG24:" + self.rgb)
        self.rgba = self.path("rgba.png")
        magick(self.rgb, "(", "-size", "40x30", "gradient:white-black", ")", "-alpha", "off",
               "-compose", "CopyOpacity", "-composite", "-depth", "8", "PNG32:" + self.rgba)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def convert_ok(self, src, dst, *flags):
        r = cli("convert", src, dst, *flags)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, "")
        return r

    # (extension, ImageMagick write options, read options, keeps alpha). ImageMagick 6 writes
    # TGA rows in the opposite order to the origin its header states and reads its own files
    # back the same way; read with -auto-orient it follows the header, as we do.
    LOSSLESS = [
        ("png", [], [], True),
        ("tif", [], [], True),
        ("webp", ["-define", "webp:lossless=true"], [], True),
        ("bmp", [], [], True),
        ("ppm", [], [], False),
        ("dpx", [], [], False),
        ("tga", [], ["-auto-orient"], True),
    ]
    # Formats whose code values ImageMagick reads through a transfer curve: the reference is
    # its reading of its own file of the format.
    CURVED = {"dpx"}

    def sources(self, keeps_alpha):
        return (self.rgb, self.rgba) if keeps_alpha else (self.rgb,)

    def test_formats_we_write_read_back_in_imagemagick(self):
        for ext, write, read, keeps_alpha in self.LOSSLESS:
            for source in self.sources(keeps_alpha):
                with self.subTest(ext=ext, source=os.path.basename(source)):
                    ours = self.path(f"ours.{ext}")
                    self.convert_ok(source, ours)
                    reference = pixels(source)
                    if ext in self.CURVED:
                        theirs = self.path(f"theirs.{ext}")
                        magick(source, *write, theirs)
                        reference = pixels(theirs)
                    self.assertLessEqual(max_difference(reference, pixels(ours, *read)), ONE_STEP)

    def test_files_imagemagick_writes_open_with_the_same_pixels(self):
        for ext, write, read, keeps_alpha in self.LOSSLESS:
            for source in self.sources(keeps_alpha):
                with self.subTest(ext=ext, source=os.path.basename(source)):
                    theirs = self.path(f"theirs.{ext}")
                    magick(source, *write, theirs)
                    back = self.path("back.png")
                    self.convert_ok(theirs, back)
                    reference = pixels(theirs, *read) if read else pixels(source)
                    self.assertLessEqual(max_difference(reference, pixels(back)), ONE_STEP)

    def test_jpeg_both_ways(self):
        ours = self.path("ours.jpg")
        self.convert_ok(self.rgb, ours)
        self.assertGreater(psnr(pixels(self.rgb), pixels(ours)), 30)
        theirs = self.path("theirs.jpg")
        magick(self.rgb, "-quality", "95", theirs)
        back = self.path("back.png")
        self.convert_ok(theirs, back)
        self.assertGreater(psnr(pixels(theirs), pixels(back)), 45)

    def test_sixteen_bit_samples_survive(self):
        deep = self.path("deep.png")
        magick("-size", "64x2", "gradient:black-white", "-depth", "16", "PNG48:" + deep)
        for ext in ("png", "tif"):
            with self.subTest(ext=ext):
                out = self.path(f"deep.{ext}")
                self.convert_ok(deep, out)
                self.assertEqual(identify(out, "%z"), "16")
                self.assertEqual(max_difference(pixels(deep), pixels(out)), 0)

    def test_exif_orientation_is_applied(self):
        plain = self.path("plain.jpg")
        magick(self.rgb, "-quality", "100", plain)
        # An APP1 Exif segment holding only Orientation = 6 (turn 90 degrees clockwise).
        tiff = (b"II*\0" + (8).to_bytes(4, "little") + (1).to_bytes(2, "little") +
                (0x0112).to_bytes(2, "little") + (3).to_bytes(2, "little") +
                (1).to_bytes(4, "little") + (6).to_bytes(2, "little") + b"\0\0" +
                (0).to_bytes(4, "little"))
        app1 = b"Exif\0\0" + tiff
        with open(plain, "rb") as f:
            data = f.read()
        turned = self.path("turned.jpg")
        with open(turned, "wb") as f:
            f.write(data[:2] + b"\xff\xe1" + (len(app1) + 2).to_bytes(2, "big") + app1 + data[2:])
        upright = self.path("upright.png")
        self.convert_ok(turned, upright)
        self.assertEqual(identify(upright, "%wx%h"), "30x40")
        self.assertGreater(psnr(pixels(turned, "-auto-orient"), pixels(upright)), 40)

    def test_psd_and_psb_we_write_read_in_imagemagick(self):
        # ImageMagick lists the composite first and the layer after it.
        for ext in ("psd", "psb"):
            for source in (self.rgb, self.rgba):
                with self.subTest(ext=ext, source=os.path.basename(source)):
                    ours = self.path(f"ours.{ext}")
                    self.convert_ok(source, ours)
                    with open(ours, "rb") as f:
                        self.assertEqual(f.read(6), b"8BPS\0" + (b"\2" if ext == "psb" else b"\1"))
                    self.assertLessEqual(max_difference(pixels(source), pixels(ours + "[0]")),
                                         ONE_STEP)
                    self.assertLessEqual(max_difference(pixels(source), pixels(ours + "[1]")),
                                         ONE_STEP)

    def test_layered_psd_imagemagick_writes_converts_to_its_composite(self):
        # ImageMagick writes its first image as the file's composite and the others as layers.
        # Its own reading of a partly transparent 8-bit composite is off (un-matted colour), so
        # the reference is its composite of the two sources; for an opaque base, file[0] too.
        dot = self.path("dot.png")
        magick("-size", "40x30", "xc:none", "-fill", "lime", "-draw", "circle 20,15 20,25",
               "PNG32:" + dot)
        for base in (self.rgb, self.rgba):
            reference = self.path("reference.png")
            magick(base, dot, "-compose", "over", "-composite", "PNG32:" + reference)
            for ext, options in (("psd", ["-depth", "8"]), ("psd", ["-depth", "16"]),
                                 ("psd", ["-compress", "RLE"]), ("psb", ["-depth", "16"])):
                with self.subTest(base=os.path.basename(base), ext=ext, options=options):
                    theirs = self.path(f"layers.{ext}")
                    magick(reference, base, dot, *options, theirs)
                    back = self.path("back.png")
                    self.convert_ok(theirs, back)
                    self.assertLessEqual(max_difference(pixels(reference), pixels(back)),
                                         ONE_STEP)
                    if base == self.rgb:
                        self.assertLessEqual(
                            max_difference(pixels(theirs + "[0]"), pixels(back)), ONE_STEP)
                    info = json.loads(cli("info", theirs).stdout)
                    self.assertEqual([layer["name"] for layer in info["layers"]], ["L2", "L1"])

    def test_velmar_round_trip_is_pixel_equal(self):
        deep = self.path("deep.png")
        magick("-size", "64x2", "gradient:black-white", "-depth", "16", "PNG48:" + deep)
        for source in (self.rgb, self.rgba, deep):
            with self.subTest(source=os.path.basename(source)):
                bundle = self.path("doc.velmar")
                self.convert_ok(source, bundle)
                with open(bundle, "rb") as f:
                    self.assertEqual(f.read(4), b"PK\3\4")
                back = self.path("back.png")
                self.convert_ok(bundle, back)
                self.assertEqual(identify(back, "%wx%h %z"), identify(source, "%wx%h %z"))
                self.assertEqual(max_difference(pixels(source), pixels(back)), 0)

    def test_bit_flags_decide_what_tga_and_dpx_hold(self):
        # (source, flags, file, what ImageMagick reports: channels for TGA, depth for DPX)
        cases = [
            (self.rgba, ["--tga-bits", "24"], "a.tga", "%[channels]", "srgb"),
            (self.rgba, [], "b.tga", "%[channels]", "srgba"),
            (self.rgb, [], "c.tga", "%[channels]", "srgb"),
            (self.rgb, ["--tga-bits", "32"], "d.tga", "%[channels]", "srgba"),
            (self.rgb, ["--dpx-bits", "10"], "e.dpx", "%z", "10"),
            (self.rgb, ["--dpx-bits", "12"], "f.dpx", "%z", "12"),
            (self.rgb, ["--dpx-bits", "16"], "g.dpx", "%z", "16"),
            (self.rgb, [], "h.dpx", "%z", "8"),
        ]
        for source, flags, name, fmt, expected in cases:
            with self.subTest(flags=flags, name=name):
                out = self.path(name)
                self.convert_ok(source, out, *flags)
                self.assertEqual(identify(out, fmt), expected)
        # 24 bits keep the colours of the pixels that show, without their alpha; a fully
        # transparent pixel has no colour to keep.
        source, ours = pixels(self.rgba), pixels(self.path("a.tga"), "-auto-orient")
        worst = 0
        for at in range(0, len(source), 8):
            if int.from_bytes(source[at + 6:at + 8], "little") == 0:
                continue
            opaque = b"\xff\xff"
            worst = max(worst, max_difference(source[at:at + 6] + opaque, ours[at:at + 6] + opaque))
        self.assertLessEqual(worst, ONE_STEP)

    def test_webp_quality_makes_it_lossy(self):
        lossless = self.path("lossless.webp")
        lossy = self.path("lossy.webp")
        self.convert_ok(self.rgb, lossless)
        self.convert_ok(self.rgb, lossy, "--quality", "40")
        self.assertEqual(max_difference(pixels(self.rgb), pixels(lossless)), 0)
        self.assertGreater(max_difference(pixels(self.rgb), pixels(lossy)), 0)

    def test_format_flag_overrides_the_extension(self):
        out = self.path("really-a-tiff.png")
        self.convert_ok(self.rgb, out, "--format", ".TIF")
        with open(out, "rb") as f:
            self.assertIn(f.read(4), (b"II*\0", b"MM\0*"))


class Behaviour(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="sorvanta-cli-")
        self.png = os.path.join(self.dir, "in.png")
        # A 2 x 1 RGB PNG written by hand, so these cases need no ImageMagick.
        import struct
        import zlib

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        raw = b"\0" + bytes([255, 0, 0, 0, 0, 255])
        png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 2, 1, 8, 2, 0, 0, 0))
               + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
        with open(self.png, "wb") as f:
            f.write(png)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def test_missing_input_fails_naming_the_file(self):
        missing = os.path.join(self.dir, "missing.png")
        for args in (("convert", missing, os.path.join(self.dir, "o.png")), ("info", missing),
                     ("run", missing, "--out", os.path.join(self.dir, "o.png"))):
            with self.subTest(cmd=args[0]):
                r = cli(*args)
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stdout, "")
                self.assertIn("missing.png", r.stderr)
                self.assertTrue(r.stderr.startswith("error: "))
        self.assertFalse(os.path.exists(os.path.join(self.dir, "o.png")))

    def test_info_prints_one_json_object(self):
        r = cli("info", self.png)
        self.assertEqual(r.returncode, 0, r.stderr)
        info = json.loads(r.stdout)
        self.assertEqual((info["width"], info["height"], info["file"]), (2, 1, self.png))
        self.assertEqual(info["warnings"], [])
        for key in ("history", "canUndo", "canRedo", "revision"):
            self.assertNotIn(key, info)
        self.assertIn('\n  "depth": 8,\n', r.stdout)
        compact = cli("info", self.png, "--compact")
        self.assertEqual(compact.stdout.count("\n"), 1)
        self.assertEqual(json.loads(compact.stdout), info)

    def test_run_exits_non_zero_on_an_unbuilt_command_and_saves_nothing(self):
        out = os.path.join(self.dir, "out.png")
        r = cli("run", self.png, "--cmd", "document.inspect", "--cmd", "filter.blur.gaussianBlur",
                "--out", out)
        self.assertEqual(r.returncode, 1)
        lines = r.stdout.splitlines()
        self.assertEqual(len(lines), 1)
        self.assertEqual(json.loads(lines[0])["command"], "document.inspect")
        self.assertIn("not part of this build yet", r.stderr)
        self.assertFalse(os.path.exists(out))

    def test_run_with_only_out_converts(self):
        out = os.path.join(self.dir, "out.tif")
        r = cli("run", self.png, "--out", out)
        self.assertEqual((r.returncode, r.stdout), (0, ""), r.stderr)
        self.assertTrue(os.path.getsize(out) > 0)

    def test_params_must_follow_a_cmd(self):
        r = cli("run", self.png, "--params", "{}", "--cmd", "document.inspect")
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr, "error: --params must follow a --cmd\n")

    def test_failed_save_leaves_the_old_file(self):
        out = os.path.join(self.dir, "keep.pcx")
        with open(out, "wb") as f:
            f.write(b"old bytes")
        r = cli("convert", self.png, out)
        self.assertEqual(r.returncode, 1)
        with open(out, "rb") as f:
            self.assertEqual(f.read(), b"old bytes")
        self.assertEqual([n for n in os.listdir(self.dir) if n.endswith(".tmp")], [])

    def test_velmar_info_and_write_back(self):
        bundle = os.path.join(self.dir, "doc.velmar")
        r = cli("convert", self.png, bundle)
        self.assertEqual(r.returncode, 0, r.stderr)
        info = json.loads(cli("info", bundle, "--compact").stdout)
        self.assertEqual((info["width"], info["height"], info["file"]), (2, 1, bundle))
        self.assertEqual(len(info["layers"]), 1)
        # Found by its bytes whatever it is called.
        disguised = os.path.join(self.dir, "bundle.png")
        shutil.copy(bundle, disguised)
        self.assertEqual(json.loads(cli("info", disguised, "--compact").stdout)["layers"],
                         info["layers"])

    def test_damaged_velmar_fails_clearly(self):
        bundle = os.path.join(self.dir, "doc.velmar")
        self.assertEqual(cli("convert", self.png, bundle).returncode, 0)
        with open(bundle, "rb") as f:
            data = f.read()
        # One byte of the first tile's stored data, past its local header.
        header = data.find(b"tiles/") - 30
        self.assertEqual(data[header:header + 4], b"PK\3\4")
        start = (header + 30 + int.from_bytes(data[header + 26:header + 28], "little") +
                 int.from_bytes(data[header + 28:header + 30], "little"))
        flipped = bytearray(data)
        flipped[start + 4] ^= 0xFF
        cases = {
            "truncated": data[:len(data) // 2],
            "not a zip": b"velmar? no" * 10,
            "empty": b"",
            "flipped byte": bytes(flipped),
        }
        out = os.path.join(self.dir, "out.png")
        for name, damaged in cases.items():
            with self.subTest(case=name):
                path = os.path.join(self.dir, "damaged.velmar")
                with open(path, "wb") as f:
                    f.write(damaged)
                for args in (("convert", path, out), ("info", path)):
                    r = cli(*args)
                    self.assertEqual(r.returncode, 1, r.stdout)
                    self.assertTrue(r.stderr.startswith(f"error: {path}: "), r.stderr)
                    self.assertRegex(r.stderr, r"corrupt \.velmar bundle|I/O|manifest JSON")
                self.assertFalse(os.path.exists(out))

    def test_commands_lists_the_catalogue(self):
        listing = json.loads(cli("commands", "--json").stdout)
        self.assertGreater(len(listing), 100)
        ids = [e["id"] for e in listing]
        upper = [e["id"] for e in json.loads(cli("commands", "--json", "--filter", "BLUR").stdout)]
        lower = [e["id"] for e in json.loads(cli("commands", "--json", "--filter", "blur").stdout)]
        self.assertEqual(upper, lower)
        self.assertIn("filter.blur.gaussianBlur", lower)
        self.assertTrue(set(lower) < set(ids))
        text = cli("commands", "--filter", "blur", "extra", "words")
        self.assertEqual(text.returncode, 0)
        lines = text.stdout.splitlines()
        self.assertEqual(len(lines), len(lower))
        self.assertEqual(lines[0][44], " ")
        self.assertEqual(json.loads(cli("commands", "--json", "--filter", "zzzzqqq").stdout), [])


if __name__ == "__main__":
    CLI = os.path.abspath(sys.argv.pop(1))
    unittest.main()
