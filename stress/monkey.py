#!/usr/bin/python3
"""Monkey: random user actions on the running program, from its own keys and mouse targets:
the menus with good and bad files, the buttons, the slider's keys, clicks and drags, held
arrows, resizes from tiny to huge. After every action the program must answer a ping (a hang
is told from a menu left open, which still answers) and show no more boxes than failures.

    monkey.py PROGRAM [--seed N] [--count N] [--bound SECONDS]

Exit code 1 on a crash, a hang, more than two boxes at once, a sanitizer report or an end with an exit
code other than 0; the last 50 actions are printed then. After a close (exit code 0) the
program is started again.
"""

import argparse
import collections
import os
import random
import sys
import tempfile
import time
import xml.etree.ElementTree

# No bytecode cache left in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import session  # noqa: E402

MENU_BAR = 18  # the menu bar's height: the client area's controls sit below it
SLIDER_KEYS = ("Left", "Right", "Up", "Down", "Prior", "Next", "Home", "End")


def designed_size():
    """The main window's designed outer size, as its form gives it (main_window/Unit1.ui)."""
    form = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                        "main_window", "Unit1.ui")
    rect = xml.etree.ElementTree.parse(form).find("widget/property[@name='geometry']/rect")
    return int(rect.findtext("width")), int(rect.findtext("height"))


DESIGNED_SIZE = designed_size()
SIZES = ((1, 1), (40, 30), (200, 150), DESIGNED_SIZE, (1280, 1024), (4000, 3000), (20000, 20000))
# How often two boxes were up at once, and a box was covered by a second one as it was closed.
BOX_COUNTS = collections.Counter()


class Monkey:
    def __init__(self, program, rng, files):
        self.program = program
        self.rng = rng
        self.files = files
        self.history = collections.deque(maxlen=50)
        self.server = program.server

    def size(self):
        geometry = self.server.geometry(self.program.main)
        return (geometry[2], geometry[3]) if geometry else DESIGNED_SIZE

    def click(self, x, y, button=1):
        self.program.xdotool("mousemove", "--window", str(self.program.main), str(x), str(y),
                             "click", str(button))

    def button(self, which):
        w, h = self.size()
        x = {"Play": 40, "Pause": 126, "Close": w - 52}[which]
        self.click(x, MENU_BAR + h - 84)

    def slider_point(self):
        w, h = self.size()
        return self.rng.randint(4, max(5, w - 14)), MENU_BAR + h - 124

    # The actions, each returning the words that tell it in the history.
    def open_file(self):
        kind = self.rng.choice(("o", "p"))
        name, path = self.rng.choice(self.files[kind])
        self.program.choose_file(kind, path)
        return f"open {'video' if kind == 'o' else 'picture'} {name}"

    def about(self):
        about = self.program.open_dialog("h", "a")
        if about:
            time.sleep(self.rng.uniform(0, 0.5))
            self.server.request_close(about)
        return "Help, About, closed"

    def menu_left_open(self):
        self.server.focus(self.program.main)
        key = self.rng.choice(("f", "h"))
        self.program.keys("alt+" + key)
        if self.rng.random() < 0.5:
            self.program.keys("Escape")
            return f"Alt+{key.upper()}, Escape"
        return f"Alt+{key.upper()}, left open"

    def play_or_pause(self):
        which = self.rng.choice(("Play", "Pause"))
        self.button(which)
        return f"click {which}"

    def slider_key(self):
        self.server.focus(self.program.main)
        key = self.rng.choice(SLIDER_KEYS)
        self.program.keys(key)
        return f"key {key}"

    def held_arrow(self):
        self.server.focus(self.program.main)
        key = self.rng.choice(("Left", "Right"))
        held = self.rng.uniform(0.2, 1.2)
        self.program.xdotool("keydown", key)
        time.sleep(held)
        self.program.xdotool("keyup", key)
        return f"hold {key} {held:.1f} s"

    def click_anywhere(self):
        w, h = self.size()
        x, y = self.rng.randrange(max(1, w)), self.rng.randrange(max(1, h))
        self.click(x, y)
        return f"click at {x},{y}"

    def drag_slider(self):
        (x1, y), (x2, _) = self.slider_point(), self.slider_point()
        main = str(self.program.main)
        self.program.xdotool("mousemove", "--window", main, str(x1), str(y), "mousedown", "1")
        for step in range(1, 6):
            x = x1 + (x2 - x1) * step // 5
            self.program.xdotool("mousemove", "--window", main, str(x), str(y))
        self.program.xdotool("mouseup", "1")
        return f"drag slider {x1} -> {x2}"

    def resize(self):
        w, h = self.rng.choice(SIZES)
        self.program.xdotool("windowsize", str(self.program.main), str(w), str(h))
        return f"resize to {w}x{h}"

    def close_button(self):
        self.button("Close")
        return "click Close"

    def action(self):
        choices = ((self.open_file, 14), (self.about, 3), (self.menu_left_open, 5),
                   (self.play_or_pause, 10), (self.slider_key, 14), (self.held_arrow, 4),
                   (self.click_anywhere, 10), (self.drag_slider, 6), (self.resize, 6),
                   (self.close_button, 1))
        act = self.rng.choices([c for c, _ in choices], [w for _, w in choices])[0]
        return act()


def close_boxes(program):
    """Closes the boxes on the screen as a user does, the top one first; a fault, or None.

    A user's failure and a picture reload that fails while its box is up are two boxes for two
    failures; nothing else can add a box under a modal one. The second may come at any moment,
    also while the first is being closed, so the boxes are read again before each close, and a
    Return that went to a box just covered is not a fault: the box on top takes the keys, the
    one under it waits for it to close.
    """
    boxes = program.wait_for(program.boxes, 0.3) or []
    # Two boxes and a Return lost to a box covered as it came take three rounds; boxes still
    # up after a fourth keep coming back.
    for _ in range(4):
        if not boxes:
            return None
        if len(boxes) > 2:
            return "more than two boxes at once"
        BOX_COUNTS["two"] += len(boxes) == 2
        top = boxes[-1]
        program.server.focus(top)
        program.keys("Return")
        # Closed, or covered by a box that came meanwhile.
        if not program.wait_for(lambda: program.boxes()[-1:] != [top], 15):
            # A program that ended meanwhile is told by the caller.
            return "a box does not close on Return" if program.alive() else None
        boxes = program.boxes()
        BOX_COUNTS["covered"] += top in boxes
    return "the boxes keep coming back" if boxes else None


def check(program):
    """A fault after the action, or None; boxes are closed as a user would. An end with exit
    code 0 is a close (a click may land on Close once the window is small), told apart by the
    caller."""
    if not program.alive():
        return None if program.exit_code() == 0 else "crash"
    fault = close_boxes(program)
    if fault:
        return fault
    if program.responsive(10):
        return None
    if program.alive() and program.title() is not None:
        return "hang"
    # The window is gone: the program is ending, which takes a while under the sanitizers.
    program.wait_for(lambda: False, 60)
    if program.alive():
        return "hang while ending"
    return None if program.exit_code() == 0 else "crash"


def make_files(folder):
    good_video = session.make_clip(folder, "good.avi", 4)
    good_sound = os.path.join(folder, "tone.wav")
    os.system(f"ffmpeg -v error -y -f lavfi -i sine=duration=2 '{good_sound}'")
    broken = os.path.join(folder, "broken.avi")
    with open(good_video, "rb") as source, open(broken, "wb") as out:
        out.write(source.read()[:200])
    picture = session.make_bmp(folder, "flash.bmp")
    return {"o": [("good.avi", good_video), ("tone.wav", good_sound), ("broken.avi", broken),
                  ("missing.avi", os.path.join(folder, "missing.avi"))],
            "p": [("flash.bmp", picture), ("broken (a video)", good_video),
                  ("missing.bmp", os.path.join(folder, "missing.bmp"))]}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--count", type=int, default=300)
    parser.add_argument("--bound", type=float, default=1200)
    args = parser.parse_args()
    end = time.monotonic() + args.bound

    server = session.XServer()
    program = session.Program(server, os.path.abspath(args.program), session.sanitizer_env())
    fault = None
    done = 0
    closes = 0
    with tempfile.TemporaryDirectory() as folder:
        monkey = Monkey(program, random.Random(args.seed), make_files(folder))
        if not program.start():
            fault = "the main window did not appear"
        while not fault and done < args.count and time.monotonic() < end:
            told = monkey.action()
            done += 1
            monkey.history.append(f"{done:5d} {told}")
            if done % 100 == 0:
                print(f"monkey: {done} actions, {closes} closes", flush=True)
            fault = check(program)
            if fault:
                shot = os.path.join(tempfile.gettempdir(), f"monkey-seed{args.seed}-action{done}.png")
                os.system(f"DISPLAY={server.name} import -window root '{shot}' 2>/dev/null")
                print("the screen at the failure:", shot)
                for box in program.boxes():
                    program.xdotool("windowraise", str(box))
                    os.system(f"DISPLAY={server.name} import -window root '{shot}.{box}.png'")
                    print("box", box, server.geometry(box), f"{shot}.{box}.png")
            if not fault and not program.alive():
                closes += 1
                code = program.exit_code()
                report = program.sanitizer_report()
                if code != 0 or report:
                    fault = f"closed with exit code {code}"
                elif not program.start():
                    fault = "the program did not start again"
        code = program.stop()
        report = program.sanitizer_report()
        output = program.output()
        server.stop()
    if not fault and (code != 0 or report):
        fault = f"exit code {code}"
    print(f"monkey: seed {args.seed}, {done} of {args.count} actions, {closes} closes, "
          f"two boxes up {BOX_COUNTS['two']} times, a box covered as it closed "
          f"{BOX_COUNTS['covered']} times")
    if fault or done < args.count:
        print("FAIL:", fault or f"the bound of {args.bound:g} s ran out")
        print("the last actions:")
        print("\n".join(monkey.history))
        print(f"the program's exit code: {code}; the end of its output:")
        print((report or output[-4000:]).decode("utf-8", "replace"))
        print("monkey: FAIL")
        return 1
    print("monkey: PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
