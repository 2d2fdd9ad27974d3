"""One run of the built program on a private X server, seen and driven from outside.

The pieces the stress scripts share: the Xvfb server, the program with its log, its windows
as the X server lists them, a liveness ping, and the keys and mouse of a user through xdotool.
"""

import os
import re
import subprocess
import tempfile
import time

from Xlib import X, display, error
from Xlib.ext import xtest
from Xlib.protocol import event as xevent

MAIN_TITLE = "Orvane"


def box_titles(executable):
    """The titles of the boxes for a failure and for "no file": the error box is titled by the
    executable's name up to its first full stop, capitalised."""
    stem = os.path.basename(executable).split(".")[0]
    return (stem[:1].upper() + stem[1:].lower(), "Information")

SANITIZER_MARKS = re.compile(
    rb"ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|WARNING: ThreadSanitizer")


class XServer:
    """A private Xvfb that picks a free display; stopped with the object."""

    def __init__(self, size="1280x1024"):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", size + "x24", "-nolisten",
             "tcp"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            self.name = ":" + pipe.readline().strip()
        self.x = display.Display(self.name)
        self.root = self.x.screen().root
        # Qt answers a ping to the root with the structure notify mask.
        self.root.change_attributes(event_mask=X.StructureNotifyMask)
        self.atoms = {name: self.x.intern_atom(name) for name in (
            "WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_PING", "_NET_WM_PID", "_NET_WM_NAME",
            "UTF8_STRING")}
        self.stamp = 1
        self.spare_key = None

    def stop(self):
        self.x.close()
        self.process.terminate()
        self.process.wait()

    def env(self):
        env = dict(os.environ, DISPLAY=self.name, QT_QPA_PLATFORM="xcb")
        return env

    def windows(self, pid):
        """The mapped top-level windows of the process: (id, title, is_popup)."""
        found = []
        try:
            children = self.root.query_tree().children
            for w in children:
                attributes = w.get_attributes()
                if attributes.map_state != X.IsViewable:
                    continue
                owner = w.get_full_property(self.atoms["_NET_WM_PID"], X.AnyPropertyType)
                if not owner or owner.value[0] != pid:
                    continue
                name = w.get_full_property(self.atoms["_NET_WM_NAME"], self.atoms["UTF8_STRING"])
                title = name.value.decode("utf-8", "replace") if name else ""
                found.append((w.id, title, bool(attributes.override_redirect)))
        except error.XError:
            pass  # a window went away while it was looked at
        return found

    def geometry(self, window_id):
        try:
            g = self.x.create_resource_object("window", window_id).get_geometry()
            return g.x, g.y, g.width, g.height
        except error.XError:
            return None

    def focus(self, window_id):
        self.x.set_input_focus(window_id, X.RevertToParent, X.CurrentTime)
        self.x.sync()

    def request_close(self, window_id):
        window = self.x.create_resource_object("window", window_id)
        message = xevent.ClientMessage(
            window=window, client_type=self.atoms["WM_PROTOCOLS"],
            data=(32, [self.atoms["WM_DELETE_WINDOW"], X.CurrentTime, 0, 0, 0]))
        window.send_event(message, event_mask=0)
        self.x.flush()

    def type_off_the_map(self, character, seen):
        """Types a character that no key of the map gives: a spare key is mapped to it and
        pressed once seen() tells that the program has read the new map, and its map is put
        back once the program has taken the key."""
        if self.spare_key is None:
            first = self.x.display.info.min_keycode
            count = self.x.display.info.max_keycode - first + 1
            empty = [i for i, syms in enumerate(self.x.get_keyboard_mapping(first, count))
                     if not any(syms)]
            self.spare_key = first + empty[-1]
        code = ord(character)
        keysym = code if code < 0x100 else 0x01000000 | code
        self.x.change_keyboard_mapping(self.spare_key, [(keysym, keysym)])
        self.x.sync()
        typed = seen()
        if typed:
            xtest.fake_input(self.x, X.KeyPress, self.spare_key)
            xtest.fake_input(self.x, X.KeyRelease, self.spare_key)
            self.x.sync()
            typed = seen()
        self.x.change_keyboard_mapping(self.spare_key, [(0, 0)])
        self.x.sync()
        return typed

    def ping(self, window_id, timeout):
        """True when the program's event loop answers _NET_WM_PING within timeout seconds."""
        self.stamp += 1
        stamp = self.stamp
        window = self.x.create_resource_object("window", window_id)
        message = xevent.ClientMessage(
            window=window, client_type=self.atoms["WM_PROTOCOLS"],
            data=(32, [self.atoms["_NET_WM_PING"], stamp, window_id, 0, 0]))
        try:
            window.send_event(message, event_mask=0)
            self.x.flush()
        except error.XError:
            return False
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            while self.x.pending_events():
                e = self.x.next_event()
                if (e.type == X.ClientMessage and e.client_type == self.atoms["WM_PROTOCOLS"]
                        and e.data[1][0] == self.atoms["_NET_WM_PING"] and e.data[1][1] == stamp):
                    return True
            time.sleep(0.02)
        return False


class Program:
    """The program under test, its output kept in a log file for sanitizer reports."""

    def __init__(self, server, executable, env=None):
        self.server = server
        self.executable = executable
        self.box_titles = box_titles(executable)
        self.extra_env = env or {}
        self.process = None
        self.main = None
        self.log = None

    def start(self, timeout=30):
        self.log = tempfile.TemporaryFile()
        env = self.server.env()
        env.update(self.extra_env)
        self.process = subprocess.Popen([self.executable], env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        self.main = None
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and self.alive():
            for window_id, title, popup in self.windows():
                if title == MAIN_TITLE and not popup:
                    self.main = window_id
                    return True
            time.sleep(0.1)
        return False

    def alive(self):
        return self.process is not None and self.process.poll() is None

    def exit_code(self):
        return self.process.poll()

    def output(self):
        self.log.seek(0)
        return self.log.read()

    def sanitizer_report(self):
        out = self.output()
        match = SANITIZER_MARKS.search(out)
        return out[max(0, match.start() - 200):match.start() + 6000] if match else None

    def stop(self, timeout=60):
        """Closes the main window as a window manager would; kills what does not end (the leak
        check at the end of a sanitized run takes a while on a loaded machine)."""
        if self.alive() and self.main:
            # A modal window open would keep the main window from closing.
            for window, _ in self.others():
                self.server.request_close(window)
            self.wait_for(lambda: not self.others(), 5)
            self.server.request_close(self.main)
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                pass
        if self.alive():
            self.process.kill()
            self.process.wait()
        return self.process.returncode

    def windows(self):
        return self.server.windows(self.process.pid)

    def title(self):
        for window_id, title, _ in self.windows():
            if window_id == self.main:
                return title
        return None

    def popups(self):
        return [w for w, _, popup in self.windows() if popup]

    def others(self):
        """Windows other than the main one and its menus: dialogs and boxes."""
        return [(w, t) for w, t, popup in self.windows() if not popup and w != self.main]

    def boxes(self):
        """The boxes on the screen, bottom to top."""
        return [w for w, t in self.others() if t in self.box_titles]

    def responsive(self, timeout=10):
        return self.alive() and self.server.ping(self.main, timeout)

    # Input, as the user gives it.
    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.server.env(),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=60).returncode == 0

    def keys(self, *keys):
        return self.xdotool("key", "--delay", "30", *keys)

    def type(self, text):
        # Characters off the keyboard map go one at a time through a key mapped to each: the
        # program must have read the new map before the key comes, however busy it is.
        for keyed, other in re.findall(r"([\x00-\x7f]*)([^\x00-\x7f]?)", text):
            if keyed and not self.xdotool("type", "--delay", "4", keyed):
                return False
            if other and not self.server.type_off_the_map(other, self.responsive):
                return False
        return True

    def wait_for(self, condition, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            value = condition()
            if value:
                return value
            if not self.alive():
                return None
            time.sleep(0.05)
        return None

    def open_dialog(self, menu_key, item_key):
        """Opens a menu item by its letters; returns the window that appears, or None."""
        before = {w for w, _ in self.others()}
        self.server.focus(self.main)
        self.keys("alt+" + menu_key)
        # Bounds for a program that answers late on a loaded machine (a sanitized one on two
        # busy cores takes seconds for its first dialog), not times it is given to take.
        if not self.wait_for(self.popups, 15):
            return None
        self.keys(item_key)
        found = self.wait_for(lambda: [w for w, _ in self.others() if w not in before], 30)
        return found[0] if found else None

    def choose_file(self, menu_item, path):
        """Types path into the open dialog of menu_item ("o" video, "p" picture) and accepts.
        Returns False when no dialog appeared or the dialog stayed open (it was Escaped)."""
        dialog = self.open_dialog("f", menu_item)
        if not dialog:
            return False
        self.server.focus(dialog)
        # The name field by its label's letter: the dialog may have the focus elsewhere.
        self.keys("alt+n", "ctrl+a")
        self.type(path)
        self.keys("Return")

        def gone():
            return dialog not in [w for w, _ in self.others()]

        if self.wait_for(gone, 3):
            return True
        # A program busy with the file it was given (an open that waits) shows the dialog gone
        # only once it answers again.
        if self.responsive(30) and gone():
            return True
        # The dialog keeps a name it goes into (a folder) or filters by: leave it, as its
        # close box would.
        self.server.request_close(dialog)
        self.wait_for(gone, 3)
        return False

    def close_box(self, box):
        self.server.focus(box)
        self.keys("Return")
        return self.wait_for(lambda: box not in self.boxes(), 15) is not None


def sanitizer_env():
    """The sanitizer options of the test command, with a small quarantine so that the resident
    size follows what the program holds rather than what ASan keeps back."""
    env = {}
    asan = os.environ.get("ASAN_OPTIONS", "detect_leaks=1")
    env["ASAN_OPTIONS"] = asan + ":quarantine_size_mb=16"
    for name in ("UBSAN_OPTIONS", "LSAN_OPTIONS"):
        if name in os.environ:
            env[name] = os.environ[name]
    return env


def make_clip(folder, name, seconds, size="160x120", codec=("-c:v", "mjpeg"), audio=True,
              fps=25):
    """A small clip with a moving picture and a tone, made with ffmpeg."""
    path = os.path.join(folder, name)
    command = ["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
               f"testsrc=size={size}:rate={fps}:duration={seconds}"]
    if audio:
        command += ["-f", "lavfi", "-i", f"sine=frequency=440:duration={seconds}"]
    command += [*codec]
    if audio:
        command += ["-c:a", "pcm_s16le" if name.endswith(".avi") else "aac"]
    command += ["-t", str(seconds), path]
    subprocess.run(command, check=True)
    return path


def make_bmp(folder, name, width=64, height=48):
    import struct
    stride = (width * 3 + 3) // 4 * 4
    pixels = bytes((x * 5 + y * 3) & 0xFF for y in range(height) for x in range(stride))
    header = b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 0, 0, 0, 0)
    path = os.path.join(folder, name)
    with open(path, "wb") as out:
        out.write(header + info + pixels)
    return path
