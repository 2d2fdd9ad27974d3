#!/usr/bin/python3
"""Hostile files: broken videos and pictures made at run time from small clips, each opened
through the menu of a running program. Prints the outcome of every file:
plays, one box, refused by the dialog (a folder it goes into), or a fault: crash, hang, more
than one box, sanitizer report. The program is started again after a crash or a hang.

    hostile.py PROGRAM [--bound SECONDS] [--only SUBSTRING] [--workers N]

The files are made once and shared out among N programs (1 unless told), each on an X server
of its own, each taking the next file left when it is done with one.

Exit code 1 when a file gives a fault or the bound ran out before the last file.
"""

import argparse
import concurrent.futures
import os
import queue
import random
import stat
import struct
import sys
import tempfile
import threading
import time

# No bytecode cache left in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import session  # noqa: E402

FAULTS = ("crash", "hang", "more than one box", "nothing shown", "sanitizer report")
# The open of a file that never answers gives up after five seconds.
OPEN_WAIT = 8
RELOAD_WAIT = 3


def write(path, data):
    with open(path, "wb") as out:
        out.write(data)
    return path


def flipped(data, seed, count=12):
    rng = random.Random(seed)
    out = bytearray(data)
    for _ in range(count):
        out[rng.randrange(len(out))] ^= 1 << rng.randrange(8)
    return bytes(out)


def with_huge_sizes(data, width, height):
    """Every place near the start that holds the picture's width or height, made enormous."""
    out = bytearray(data)
    head = min(len(out), 8192)
    for value in (width, height):
        for fmt, huge in (("<I", 0x7FFFFFFF), (">I", 0x7FFFFFFF), (">H", 0xFFFF), ("<H", 0xFFFF)):
            needle = struct.pack(fmt, value)
            at = out.find(needle, 0, head)
            while at >= 0:
                out[at:at + len(needle)] = struct.pack(fmt, huge)
                at = out.find(needle, at + len(needle), head)
    return bytes(out)


def rle_bomb(width, height):
    """A small run-length picture whose header claims width x height."""
    runs = b"\xff\x01" * 64 + b"\x00\x01"
    header = b"BM" + struct.pack("<IHHI", 54 + 8 + len(runs), 0, 0, 54 + 8)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, len(runs), 0, 0, 2, 0)
    return header + info + b"\x00\x00\x00\x00\xff\xff\xff\x00" + runs


def build_set(folder):
    """(kind, path) pairs: kind "o" for the video dialog, "p" for the picture dialog."""
    files = []
    clips = {
        "avi": session.make_clip(folder, "good.avi", 2),
        "mp4": session.make_clip(folder, "good.mp4", 2, codec=("-c:v", "libx264", "-preset",
                                                                 "ultrafast", "-pix_fmt", "yuv420p")),
        "mkv": session.make_clip(folder, "good.mkv", 2, codec=("-c:v", "libx264", "-preset",
                                                                 "ultrafast", "-pix_fmt", "yuv420p")),
        "webm": session.make_clip(folder, "good.webm", 1, codec=("-c:v", "libvpx-vp9", "-deadline",
                                                                   "realtime"), audio=False),
    }
    wav = os.path.join(folder, "good.wav")
    os.system(f"ffmpeg -v error -y -f lavfi -i sine=duration=1 '{wav}'")
    bmp = session.make_bmp(folder, "good.bmp")
    files += [("o", path) for path in clips.values()] + [("o", wav), ("p", bmp)]

    for ext, path in clips.items():
        data = open(path, "rb").read()
        for seed in range(3):
            files.append(("o", write(os.path.join(folder, f"flip{seed}.{ext}"),
                                     flipped(data, seed))))
        for cut in (0, 1, 12, 100, len(data) // 10, len(data) // 2, len(data) * 9 // 10,
                    len(data) - 1):
            files.append(("o", write(os.path.join(folder, f"cut{cut}.{ext}"), data[:cut])))
        for zeros in (64, 4096):
            files.append(("o", write(os.path.join(folder, f"zero{zeros}.{ext}"),
                                     bytes(zeros) + data[zeros:])))
        files.append(("o", write(os.path.join(folder, f"huge.{ext}"),
                                 with_huge_sizes(data, 160, 120))))

    picture = open(bmp, "rb").read()
    for cut in (1, 14, 30, 54, len(picture) // 2, len(picture) - 1):
        files.append(("p", write(os.path.join(folder, f"cut{cut}.bmp"), picture[:cut])))
    broken = [write(os.path.join(folder, f"flip{seed}.bmp"),
                    flipped(picture[:54], seed, 4) + picture[54:]) for seed in range(3)]
    broken.append(write(os.path.join(folder, "zeroed.bmp"), bytes(54) + picture[54:]))
    files += [("p", path) for path in broken]
    # Chosen as videos too: the engine shows the good picture as a still, and of one whose
    # header is broken it may decode nothing at all.
    files += [("o", path) for path in [bmp] + broken]
    files.append(("p", write(os.path.join(folder, "rle-11000.bmp"), rle_bomb(11000, 11000))))
    files.append(("p", write(os.path.join(folder, "rle-32768.bmp"), rle_bomb(32768, 4096))))
    files.append(("p", write(os.path.join(folder, "huge.bmp"), with_huge_sizes(picture, 64, 48))))
    padded = write(os.path.join(folder, "padded.bmp"), picture)
    os.truncate(padded, 900 << 20)  # sparse: costs no disk
    files.append(("p", padded))
    files.append(("p", clips["avi"]))  # a video chosen as the picture

    fifo = os.path.join(folder, "fifo.avi")
    os.mkfifo(fifo)
    unreadable = write(os.path.join(folder, "unreadable.avi"), open(clips["avi"], "rb").read())
    os.chmod(unreadable, 0)
    os.mkdir(os.path.join(folder, "folder.avi"))
    os.symlink("/dev/zero", os.path.join(folder, "zero-device.avi"))
    os.symlink("/dev/null", os.path.join(folder, "null-device.avi"))
    os.symlink("missing-target.avi", os.path.join(folder, "dangling.avi"))
    sparse = os.path.join(folder, "sparse.avi")
    with open(sparse, "wb") as out:
        out.truncate(2 << 30)
    files += [("o", fifo), ("o", unreadable), ("o", os.path.join(folder, "folder.avi")),
              ("o", os.path.join(folder, "zero-device.avi")),
              ("o", os.path.join(folder, "null-device.avi")),
              ("o", os.path.join(folder, "dangling.avi")), ("o", sparse),
              ("p", fifo), ("p", os.path.join(folder, "zero-device.avi"))]

    avi = clips["avi"]
    playlists = {
        "list.m3u": f"#EXTM3U\n{avi}\n{clips['mp4']}\n",
        "self.m3u": "self.m3u\nself.m3u\n",
        "remote.m3u": "http://127.0.0.1:9/clip.avi\n",
        "list.pls": f"[playlist]\nFile1={avi}\nNumberOfEntries=1\n",
        "refs.edl": f"# mpv EDL v0\n{avi},0,1\n{avi},1,1\n",
        "loop.edl": "# mpv EDL v0\nloop.edl,0,1\n",
        "reference.avi": f"{avi}\n",
    }
    for name, text in playlists.items():
        files.append(("o", write(os.path.join(folder, name), text.encode())))

    good = open(avi, "rb").read()
    # No double quotes: the dialog reads a typed name in quotes as a list of names.
    for name in ("with space.avi", "видео ✓.avi", "-dash.avi", "quote'd \\back.avi",
                 "percent %20%s.avi", "hash#and&amp.avi", "x" * 200 + ".avi", ".hidden.avi",
                 "no-extension"):
        files.append(("o", write(os.path.join(folder, name), good)))
    return files


def outcome_of(program, kind, path):
    """Opens path through the menu and tells what came of it."""
    if not program.choose_file(kind, path):
        if not program.alive():
            return "crash"
        if not program.responsive(10):
            return "hang"
        return "refused by the dialog"
    expected_title = session.MAIN_TITLE + "  " + path
    if kind == "o":
        # The open ends in its box, or in the caption naming the file; the play that follows
        # the caption has its box up by the time the program answers a ping. Still opening, or
        # a box slow to come on a loaded machine, within the bound.
        program.wait_for(lambda: program.boxes() or program.title() == expected_title,
                         OPEN_WAIT + 20)
        if not program.boxes():
            program.responsive(10)
        box = program.boxes() if program.alive() else None
    else:
        box = program.wait_for(program.boxes, RELOAD_WAIT)
    if not box:
        if not program.alive():
            return "crash"
        if not program.responsive(10):
            return "hang"
        if kind == "o" and program.title() != expected_title:
            return "nothing shown"
        return "plays" if kind == "o" else "shown"
    time.sleep(0.3)
    if len(program.boxes()) > 1:
        return "more than one box"
    program.close_box(box[0])
    if program.wait_for(program.boxes, 1.5):
        return "more than one box"
    if not program.responsive(10):
        return "hang" if program.alive() else "crash"
    return "one box"


def work(executable, files, end, lock, results):
    """One program on an X server of its own, opening the files it takes from the queue until
    none is left or the bound runs out. Returns what failed at its start or end, or None."""
    server = session.XServer()
    program = session.Program(server, executable, session.sanitizer_env())
    try:
        if not program.start():
            return "the main window did not appear"
        while time.monotonic() <= end:
            try:
                kind, path = files.get_nowait()
            except queue.Empty:
                break
            result = outcome_of(program, kind, path)
            report = program.sanitizer_report()
            if report:
                result = "sanitizer report"
            dialog = "picture" if kind == "p" else "video"
            shown = os.path.basename(path)[:40]
            with lock:
                print(f"{result:22} {dialog:7} {shown}", flush=True)
                if result in FAULTS and report:
                    print(report.decode("utf-8", "replace"), flush=True)
                results.append(result)
            if result in FAULTS:
                program.stop(5)
                if not program.start():
                    return "the program did not start again"
        code = program.stop()
        report = program.sanitizer_report()
        if code != 0 or report:
            told = f"exit code {code}"
            return told + "\n" + report.decode("utf-8", "replace") if report else told
        return None
    finally:
        program.stop(5)
        server.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--bound", type=float, default=1200)
    parser.add_argument("--only", default="")
    parser.add_argument("--workers", type=int, default=1)
    args = parser.parse_args()
    began = time.monotonic()
    end = began + args.bound

    executable = os.path.abspath(args.program)
    results = []
    lock = threading.Lock()
    with tempfile.TemporaryDirectory() as folder:
        files = [(k, p) for k, p in build_set(folder) if args.only in p]
        waiting = queue.Queue()
        for entry in files:
            waiting.put(entry)
        workers = max(1, min(args.workers, len(files)))
        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            ends = [pool.submit(work, executable, waiting, end, lock, results)
                    for _ in range(workers)]
            failures = [e.result() for e in ends]
        # Leave nothing unreadable behind for the clean-up.
        for name in os.listdir(folder):
            full = os.path.join(folder, name)
            if not os.path.islink(full) and stat.S_IMODE(os.lstat(full).st_mode) == 0:
                os.chmod(full, 0o600)

    faults = sum(r in FAULTS for r in results)
    counts = {r: results.count(r) for r in sorted(set(results))}
    print("hostile:", len(results), "of", len(files), "files in",
          f"{time.monotonic() - began:.0f} s by {workers} programs;",
          ", ".join(f"{n} {r}" for r, n in counts.items()))
    failed = faults > 0 or len(results) < len(files)
    for failure in failures:
        if failure:
            print("FAIL:", failure)
            failed = True
    if len(results) < len(files) and not any(failures):
        print(f"FAIL: the bound of {args.bound:g} s ran out")
    print("hostile:", "FAIL" if failed else "PASS")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
