#!/usr/bin/python3
"""Soak: the program plays a video with the picture flashing over it for the given minutes,
reopening the video at each end, with a burst of rapid reopens (one every 2 s) every other
minute. Samples the resident size, open file descriptors and threads every second, and prints
their growth per minute over the second half of the run, judged on the least value of each
15-second window.

    soak.py PROGRAM MINUTES [--rss-mib-per-min N] [--fds-per-min N] [--threads-per-min N]

Fails (exit code 1) when the program crashes, hangs, shows an error box, leaves a sanitizer
report, or grows faster than the given bounds.
"""

import argparse
import os
import sys
import tempfile
import time

# No bytecode cache left in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import session  # noqa: E402

CLIP_SECONDS = 8
SAMPLE_EVERY = 1
# A leak raises the least value of every window; what comes and goes with a reopen (the
# dialog's own thread and descriptors, an engine still ending) is gone again at the quietest
# moment of a window, however slow the machine.
WINDOW = 15


def sample(pid):
    with open(f"/proc/{pid}/status") as status:
        fields = dict(line.split(":", 1) for line in status if ":" in line)
    rss_kib = int(fields["VmRSS"].split()[0])
    return (rss_kib / 1024, len(os.listdir(f"/proc/{pid}/fd")),
            len(os.listdir(f"/proc/{pid}/task")))


def slope(points):
    """Least-squares growth per minute of (seconds, value) points."""
    n = len(points)
    if n < 2:
        return 0.0
    mean_t = sum(t for t, _ in points) / n
    mean_v = sum(v for _, v in points) / n
    var = sum((t - mean_t) ** 2 for t, _ in points)
    if var == 0:
        return 0.0
    return 60 * sum((t - mean_t) * (v - mean_v) for t, v in points) / var


def window_minima(points, since, until):
    """The least value of each WINDOW seconds from since to until, at the window's middle."""
    minima = []
    start = since
    while start < until:
        values = [v for t, v in points if start <= t < start + WINDOW]
        if values:
            minima.append((start + WINDOW / 2, min(values)))
        start += WINDOW
    return minima


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("minutes", type=float)
    parser.add_argument("--rss-mib-per-min", type=float, default=8.0)
    parser.add_argument("--fds-per-min", type=float, default=0.5)
    parser.add_argument("--threads-per-min", type=float, default=0.5)
    args = parser.parse_args()

    server = session.XServer()
    program = session.Program(server, os.path.abspath(args.program), session.sanitizer_env())
    failures = []
    samples = []
    reopens = 0
    with tempfile.TemporaryDirectory() as folder:
        video = session.make_clip(folder, "soak.avi", CLIP_SECONDS)
        picture = session.make_bmp(folder, "flash.bmp", 320, 240)
        try:
            if not program.start():
                failures.append("the main window did not appear")
                raise RuntimeError
            # The soak judges growth, not the dialog (the hostile files and the monkey do): a
            # first choice a loaded machine lost is made again, as a user would.
            if not (any(program.choose_file("p", picture) for _ in range(3)) and
                    any(program.choose_file("o", video) for _ in range(3))):
                failures.append("the first open failed three times")
                raise RuntimeError
            start = time.monotonic()
            end = start + 60 * args.minutes
            next_open = start + CLIP_SECONDS + 1
            next_sample = start
            while time.monotonic() < end:
                now = time.monotonic()
                if now >= next_sample:
                    samples.append((now - start, *sample(program.process.pid)))
                    next_sample = now + SAMPLE_EVERY
                if now >= next_open:
                    if not program.choose_file("o", video):
                        failures.append(f"reopen {reopens + 1} found no dialog")
                        break
                    reopens += 1
                    minute = int((now - start) // 60)
                    rapid = minute % 2 == 1 and (now - start) % 60 < 30
                    next_open = time.monotonic() + (2 if rapid else CLIP_SECONDS + 1)
                if program.boxes():
                    failures.append("an error box appeared")
                    break
                if not program.responsive(10):
                    failures.append("the program stopped answering (hang)" if program.alive()
                                    else "the program ended (crash)")
                    break
                time.sleep(0.5)
        except RuntimeError:
            pass
        finally:
            code = program.stop()
            report = program.sanitizer_report()
            server.stop()
    if code != 0:
        failures.append(f"exit code {code}")
    if report:
        failures.append("sanitizer report:\n" + report.decode("utf-8", "replace"))

    if samples:
        half = 30 * args.minutes
        minima = [window_minima([(s[0], s[i]) for s in samples], half, samples[-1][0] + 1)
                  for i in (1, 2, 3)]
        growth = [slope(points) for points in minima]
        first, last = samples[0], samples[-1]
        print(f"soak: {args.minutes:g} min, {reopens} reopens, {len(samples)} samples, "
              f"{len(minima[0])} windows of {WINDOW} s in the second half")
        print(f"  RSS     {first[1]:8.1f} -> {last[1]:8.1f} MiB, second half {growth[0]:+.2f} MiB/min")
        print(f"  fds     {first[2]:8d} -> {last[2]:8d},     second half {growth[1]:+.2f}/min")
        print(f"  threads {first[3]:8d} -> {last[3]:8d},     second half {growth[2]:+.2f}/min")
        for name, i in (("fds", 1), ("threads", 2)):
            print(f"  {name} least per window: " + " ".join(f"{v:g}" for _, v in minima[i]))
        bounds = (args.rss_mib_per_min, args.fds_per_min, args.threads_per_min)
        for name, rate, bound in zip(("RSS", "fds", "threads"), growth, bounds):
            if rate > bound:
                failures.append(f"{name} grows {rate:+.2f}/min, more than {bound}")
    for failure in failures:
        print("FAIL:", failure)
    print("soak:", "FAIL" if failures else "PASS")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
