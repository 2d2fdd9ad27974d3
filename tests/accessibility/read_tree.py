#!/usr/bin/python3
"""The built program as a screen reader sees it over AT-SPI: the names of its windows, slider
and video panel, and Pause told as a toggle that is pressed in after a press and out after the
next, while Play and Close are plain buttons. The Close button ends the program with 0.

    read_tree.py PROGRAM     (on a display, with a session bus that can start AT-SPI)
"""
import os
import subprocess
import sys
import tempfile
import time

import pyatspi

TIMEOUT_S = 10
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)


def wait_for(find, what):
    deadline = time.monotonic() + TIMEOUT_S
    while time.monotonic() < deadline:
        found = find()
        if found:
            return found
        time.sleep(0.1)
    sys.exit(f"FAIL: {what}")


def turn_accessibility_on():
    # What a screen reader does when it starts: applications then open their trees.
    subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                    "/org/a11y/bus", "--method", "org.freedesktop.DBus.Properties.Set",
                    "org.a11y.Status", "IsEnabled", "<true>"], check=True,
                   stdout=subprocess.DEVNULL)


def application(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def descendants(node):
    for child in node:
        if child is None:
            continue
        yield child
        yield from descendants(child)


def find(root, role, name=None):
    for node in descendants(root):
        if node.getRole() == role and (name is None or node.name == name):
            return node
    return None


def states(node):
    return node.getState()


def is_pressed_in(button):
    told = [states(button).contains(state) for state in (pyatspi.STATE_CHECKED,
                                                         pyatspi.STATE_PRESSED)]
    check(told[0] == told[1], f"{button.name} is told checked and pressed apart: {told}")
    return told[0]


def press(button):
    action = button.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    check("Press" in names, f"{button.name} offers no press action: {names}")
    action.doAction(names.index("Press"))


def start(program, runtime):
    # A session has one; a Wayland session has its compositor's socket there already.
    env = dict(os.environ)
    env.setdefault("XDG_RUNTIME_DIR", runtime)
    process = subprocess.Popen([program], env=env)
    app = wait_for(lambda: application(process.pid), "the program's tree did not appear")
    frame = wait_for(lambda: find(app, pyatspi.ROLE_FRAME, "Orvane"), "no window named Orvane")
    return process, app, frame


def press_about(pid):
    """Chooses Help, About. The About window is modal, so the press is answered only once it
    closes: this runs in a process of its own while the caller reads the tree."""
    frame = wait_for(lambda: find(application(pid), pyatspi.ROLE_FRAME, "Orvane"), "no window")
    about = find(frame, pyatspi.ROLE_MENU_ITEM, "About")
    try:
        about.queryAction().doAction(0)
    except Exception:  # the answer that never comes while the window is open
        pass


def about_window_is_named(program, runtime):
    process, app, _ = start(program, runtime)
    chooser = subprocess.Popen([sys.executable, __file__, "--press-about", str(process.pid)])
    try:
        wait_for(lambda: any(window is not None and window.name == "About" for window in app),
                 "no window named About")
    finally:
        for child in (process, chooser):
            child.kill()
            child.wait()


def main():
    if sys.argv[1] == "--press-about":
        press_about(int(sys.argv[2]))
        return 0
    program = sys.argv[1]
    turn_accessibility_on()
    with tempfile.TemporaryDirectory() as runtime:
        about_window_is_named(program, runtime)
        process, app, frame = start(program, runtime)
        try:
            slider = find(frame, pyatspi.ROLE_SCROLL_BAR)
            check(slider is not None and slider.name == "Position",
                  f"the slider is named {slider and slider.name!r}")
            check(any(node.name == "Video" for node in descendants(frame)),
                  "nothing in the window is named Video")

            buttons = {name: find(frame, pyatspi.ROLE_PUSH_BUTTON, name) or
                       find(frame, pyatspi.ROLE_TOGGLE_BUTTON, name)
                       for name in ("Play", "Pause", "Close")}
            for name, button in buttons.items():
                check(button is not None, f"no button named {name}")
            for name in ("Play", "Close"):
                check(not states(buttons[name]).contains(pyatspi.STATE_CHECKED),
                      f"{name} is told as a toggle")

            pause = buttons["Pause"]
            # Qt 6.4 tells no "checkable"; the state is read from "checked" and "pressed".
            check(not is_pressed_in(pause), "Pause is told pressed in at start")
            for pressed_in in (True, False):
                press(pause)
                wait_for(lambda: is_pressed_in(pause) == pressed_in or None,
                         f"Pause is not told pressed {'in' if pressed_in else 'out'}")

            press(buttons["Close"])
            code = process.wait(TIMEOUT_S)
            check(code == 0, f"the program ended with {code}")
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
