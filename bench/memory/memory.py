#!/usr/bin/python3
"""What the program holds once the work is done: its resident size after a resize storm while
playing and after many reopens in a row, each beside the resident size after one open measured
in the same program run. A third run reopens every few seconds and prints the growth per minute.

    memory.py PROGRAM [--storm-seconds S] [--reopens N] [--soak-minutes M] [--only NAME]

Targets: after the storm and after the reopens at most 1.3x the size after one open; the soak
within 0.2 MiB a minute over its second half.
"""

import argparse
import os
import random
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "stress"))
import session  # noqa: E402

SETTLE = 10  # seconds left to the program before a figure is read
RATIO_TARGET = 1.3
SOAK_TARGET = 0.2
# Sizes a user reaches besides the random ones: tiny, the screen's, past every screen.
EXTREMES = ((1, 1), (40, 30), (1280, 1024), (4000, 3000), (20000, 20000))


def rss_mib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def slope(points):
    """Least-squares growth per minute of (seconds, value) points."""
    n = len(points)
    mean_t = sum(t for t, _ in points) / n
    mean_v = sum(v for _, v in points) / n
    var = sum((t - mean_t) ** 2 for t, _ in points)
    return 60 * sum((t - mean_t) * (v - mean_v) for t, v in points) / var if var else 0.0


class Run:
    """One program on its own X server, playing the clip with the picture flashing over it."""

    def __init__(self, executable, clip, picture):
        self.server = session.XServer()
        self.program = session.Program(self.server, executable)
        self.clip = clip
        try:
            if not self.program.start():
                raise RuntimeError("the main window did not appear")
            if not self.program.choose_file("p", picture):
                raise RuntimeError("the picture was not taken")
            self.open()
        except RuntimeError:
            self.program.stop()
            self.server.stop()
            raise

    def open(self):
        # Typing into the dialog on a loaded machine may miss; the figures are not about that.
        if not any(self.program.choose_file("o", self.clip) for _ in range(3)):
            raise RuntimeError("the open dialog did not take the clip")
        if self.program.wait_for(self.program.boxes, 0.3):
            raise RuntimeError("the clip did not open: an error box")

    def rss(self):
        return rss_mib(self.program.process.pid)

    def settled(self):
        """The resident size once the program has been left alone for a while, still playing."""
        time.sleep(SETTLE)
        if not self.program.responsive(10):
            raise RuntimeError("the program stopped answering")
        return self.rss()

    def stop(self):
        code = self.program.stop()
        self.server.stop()
        if code != 0:
            raise RuntimeError(f"the program ended with exit code {code}")


def verdict(ratio, target):
    return f"{'PASS' if ratio <= target else 'MISS'} (target <= {target:g}x)"


def storm(executable, clip, picture, seconds, rng):
    run = Run(executable, clip, picture)
    try:
        reference = run.settled()
        window = str(run.program.main)
        designed = run.server.geometry(run.program.main)
        peak = [reference]
        storming = threading.Event()
        storming.set()

        def sample():
            while storming.is_set():
                peak[0] = max(peak[0], run.rss())
                time.sleep(0.05)

        sampler = threading.Thread(target=sample)
        sampler.start()
        resizes = 0
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if rng.random() < 0.1:
                w, h = rng.choice(EXTREMES)
            else:
                w, h = rng.randint(1, 2560), rng.randint(1, 2048)
            run.program.xdotool("windowsize", window, str(w), str(h))
            resizes += 1
        run.program.xdotool("windowsize", window, str(designed[2]), str(designed[3]))
        storming.clear()
        sampler.join()
        after = run.settled()
    finally:
        run.stop()
    print(f"resize storm: {resizes} resizes in {seconds:g} s while playing")
    print(f"  RSS after one open (reference) {reference:8.1f} MiB")
    print(f"  peak during the storm          {peak[0]:8.1f} MiB")
    print(f"  {SETTLE} s after the storm          {after:8.1f} MiB  "
          f"{after / reference:.2f}x  {verdict(after / reference, RATIO_TARGET)}")
    return after / reference <= RATIO_TARGET


def reopens(executable, clip, picture, count):
    run = Run(executable, clip, picture)
    try:
        reference = run.settled()
        started = time.monotonic()
        for i in range(count):
            run.open()
        took = time.monotonic() - started
        after = run.settled()
    finally:
        run.stop()
    print(f"reopens: {count} in a row in {took:.0f} s")
    print(f"  RSS after one open (reference) {reference:8.1f} MiB")
    print(f"  {SETTLE} s after the reopens        {after:8.1f} MiB  "
          f"{after / reference:.2f}x  {verdict(after / reference, RATIO_TARGET)}")
    print(f"  held per reopen                {(after - reference) * 1024 / count:8.1f} KiB")
    return after / reference <= RATIO_TARGET


def soak(executable, clip, picture, minutes):
    """Reopens the clip every 6 s, as the soak does on average, sampling every 5 s."""
    run = Run(executable, clip, picture)
    samples = []
    try:
        reference = run.settled()
        start = time.monotonic()
        next_open = start + 6
        while time.monotonic() - start < 60 * minutes:
            samples.append((time.monotonic() - start, run.rss()))
            if time.monotonic() >= next_open:
                run.open()
                next_open += 6
            time.sleep(max(0.0, min(5.0, next_open - time.monotonic())))
    finally:
        run.stop()
    half = [s for s in samples if s[0] >= 30 * minutes]
    growth = slope(half)
    print(f"reopening soak: {minutes:g} min, a reopen every 6 s")
    print(f"  RSS after one open (reference) {reference:8.1f} MiB")
    print(f"  at the end                     {samples[-1][1]:8.1f} MiB  "
          f"{samples[-1][1] / reference:.2f}x")
    print(f"  growth over the second half    {growth:+8.2f} MiB/min  "
          f"{'PASS' if growth <= SOAK_TARGET else 'MISS'} (target <= {SOAK_TARGET:g} MiB/min)")
    return growth <= SOAK_TARGET


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--storm-seconds", type=float, default=60)
    parser.add_argument("--reopens", type=int, default=200)
    parser.add_argument("--soak-minutes", type=float, default=10)
    parser.add_argument("--only", choices=("storm", "reopens", "soak"))
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    executable = os.path.abspath(args.program)
    passed = True
    with tempfile.TemporaryDirectory() as folder:
        clip = session.make_clip(folder, "clip.mp4", 600, size="640x360",
                                 codec=("-c:v", "libx264", "-preset", "ultrafast"))
        picture = session.make_bmp(folder, "flash.bmp", 320, 240)
        if args.only in (None, "storm"):
            passed &= storm(executable, clip, picture, args.storm_seconds,
                            random.Random(args.seed))
        if args.only in (None, "reopens"):
            passed &= reopens(executable, clip, picture, args.reopens)
        if args.only in (None, "soak"):
            passed &= soak(executable, clip, picture, args.soak_minutes)
    print("memory:", "PASS" if passed else "MISS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
