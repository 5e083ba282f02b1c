#!/usr/bin/env python3
"""sorvanta-cli beside ImageMagick and libvips on the same files, start-up included: `info` on a
24-megapixel TIFF beside `identify` and `vipsheader`, `convert` PNG -> TIFF and JPEG -> PNG of
6000 x 4000 beside `vips copy`, and 100 JPEGs -> PNG through one `sorvanta-cli batch` (files in
parallel inside it) and through `sorvanta-cli convert` and `vips copy`, each under
`xargs -P $(nproc)`. Prints the median wall time of each and the ratios. With `--before`, a
second sorvanta-cli (an earlier build) runs every row too, its runs alternating with the first's
so that both see the same machine load, and each line gains its time and the ratio to it.

Usage: python3 bench/cli_vs_tools.py <path to sorvanta-cli> [repeats] [--before <sorvanta-cli>]
"""

import argparse
import os
import shutil
import statistics
import subprocess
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


def timed_side_by_side(commands, repeats):
    """The median of each command's runs, the commands taking turns run after run."""
    times = [[] for _ in commands]
    for _ in range(repeats):
        for i, command in enumerate(commands):
            times[i].append(timed(command, 1))
    return [statistics.median(t) for t in times]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli")
    parser.add_argument("repeats", nargs="?", type=int, default=5)
    parser.add_argument("--before")
    args = parser.parse_args()
    cli = os.path.abspath(args.cli)
    repeats = args.repeats
    clis = [cli] + ([os.path.abspath(args.before)] if args.before else [])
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

        def row(name, make, tools, runs=repeats):
            """Our command for each build and the tools' commands, taking turns run by run."""
            times = timed_side_by_side([make(c) for c in clis] + list(tools.values()), runs)
            rows.append((name, times[:len(clis)], dict(zip(tools, times[len(clis):]))))

        row("info 24 MP TIFF", lambda c: [c, "info", tif, "--compact"],
            {"identify": ["identify", tif], "vipsheader": ["vipsheader", tif]})
        row("convert PNG -> TIFF", lambda c: [c, "convert", png, os.path.join(out, "a.tif")],
            {"vips copy": ["vips", "copy", png, os.path.join(out, "b.tif")]})
        row("convert JPEG -> PNG", lambda c: [c, "convert", jpg, os.path.join(out, "a.png")],
            {"vips copy": ["vips", "copy", jpg, os.path.join(out, "b.png")]})
        listing = f"ls {small}/*.jpg"
        vips_batch = (f"{listing} | xargs -P {jobs} -I{{}} sh -c "
                      f"'vips copy {{}} {out}/v$(basename {{}} .jpg).png'")
        row("100 JPEG -> PNG, xargs -P",
            lambda c: (f"{listing} | xargs -P {jobs} -I{{}} sh -c '{c} convert {{}} "
                       f"{out}/$(basename {{}} .jpg).png'"),
            {"vips copy": vips_batch}, max(1, repeats // 2))
        steps = os.path.join(work, "steps.json")
        with open(steps, "w") as f:
            f.write("[]")
        batch_out = os.path.join(work, "batch-out")
        row("100 JPEG -> PNG, batch",
            lambda c: (f"rm -rf {batch_out} && {c} batch --actions {steps} --in {small} "
                       f"--out {batch_out} --format png"),
            {"vips copy xargs -P": vips_batch}, max(1, repeats // 2))
        print(f"load average {' '.join(f'{v:.2f}' for v in os.getloadavg())}, {jobs} CPUs")
        for name, mine, others in rows:
            line = f"{name:28} sorvanta-cli {mine[0] * 1000:8.1f} ms"
            if len(mine) > 1:
                line += f" (before {mine[1] * 1000:8.1f} ms, ratio {mine[0] / mine[1]:5.2f})"
            for tool, theirs in others.items():
                line += f" | {tool} {theirs * 1000:8.1f} ms (ratio {mine[0] / theirs:5.2f})"
            print(line)
        print(f"load average {' '.join(f'{v:.2f}' for v in os.getloadavg())}")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
