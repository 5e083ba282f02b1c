#!/usr/bin/env python3
"""sorvanta-cli beside ImageMagick and libvips on the same files, start-up included: `info` on a
24-megapixel TIFF beside `identify` and `vipsheader`, `convert` PNG -> TIFF and JPEG -> PNG of
6000 x 4000 beside `vips copy`, and 100 JPEGs -> PNG through one `sorvanta-cli batch` (files in
parallel inside it) and through `sorvanta-cli convert` and `vips copy`, each under
`xargs -P $(nproc)`. Prints the median wall time of each and the ratios.

Usage: python3 bench/cli_vs_tools.py <path to sorvanta-cli> [repeats]
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def timed(command, repeats):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       shell=isinstance(command, str))
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    cli = os.path.abspath(sys.argv[1])
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    work = tempfile.mkdtemp(prefix="sorvanta-bench-")
    try:
        tif = os.path.join(work, "big.tif")
        png = os.path.join(work, "big.png")
        jpg = os.path.join(work, "big.jpg")
        subprocess.run(["convert", "-size", "6000x4000", "plasma:fractal", "-depth", "8", png],
                       check=True)
        subprocess.run(["convert", png, tif], check=True)
        subprocess.run(["convert", png, "-quality", "90", jpg], check=True)
        small = os.path.join(work, "jpegs")
        os.makedirs(small)
        subprocess.run(["convert", png, "-resize", "1200x800", os.path.join(small, "0.jpg")],
                       check=True)
        for i in range(1, 100):
            shutil.copy(os.path.join(small, "0.jpg"), os.path.join(small, f"{i}.jpg"))
        out = os.path.join(work, "out")
        os.makedirs(out)
        jobs = os.cpu_count()

        rows = []
        ours = timed([cli, "info", tif, "--compact"], repeats)
        rows.append(("info 24 MP TIFF", ours, {"identify": timed(["identify", tif], repeats),
                                               "vipsheader": timed(["vipsheader", tif], repeats)}))
        rows.append(("convert PNG -> TIFF", timed([cli, "convert", png, os.path.join(out, "a.tif")], repeats),
                     {"vips copy": timed(["vips", "copy", png, os.path.join(out, "b.tif")], repeats)}))
        rows.append(("convert JPEG -> PNG", timed([cli, "convert", jpg, os.path.join(out, "a.png")], repeats),
                     {"vips copy": timed(["vips", "copy", jpg, os.path.join(out, "b.png")], repeats)}))
        listing = f"ls {small}/*.jpg"
        ours_batch = f"{listing} | xargs -P {jobs} -I{{}} sh -c '{cli} convert {{}} {out}/$(basename {{}} .jpg).png'"
        vips_batch = f"{listing} | xargs -P {jobs} -I{{}} sh -c 'vips copy {{}} {out}/v$(basename {{}} .jpg).png'"
        vips_time = timed(vips_batch, max(1, repeats // 2))
        rows.append(("100 JPEG -> PNG, xargs -P", timed(ours_batch, max(1, repeats // 2)),
                     {"vips copy": vips_time}))
        steps = os.path.join(work, "steps.json")
        with open(steps, "w") as f:
            f.write("[]")
        batch_out = os.path.join(work, "batch-out")
        batch = (f"rm -rf {batch_out} && {cli} batch --actions {steps} --in {small} "
                 f"--out {batch_out} --format png")
        rows.append(("100 JPEG -> PNG, batch", timed(batch, max(1, repeats // 2)),
                     {"vips copy xargs -P": vips_time}))
        for name, mine, others in rows:
            line = f"{name:28} sorvanta-cli {mine * 1000:8.1f} ms"
            for tool, theirs in others.items():
                line += f" | {tool} {theirs * 1000:8.1f} ms (ratio {mine / theirs:5.2f})"
            print(line)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
