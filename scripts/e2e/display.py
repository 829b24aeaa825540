"""The screen: a virtual X server (Xvfb) with openbox as its window manager, and what xdotool and xprop tell
of its windows and do to them."""
import os
import re
import subprocess
import tempfile
import threading
import time

from .common import Failure
from .logs import log_lines_of
from .waits import wait_for


def xdotool(*args):
    return subprocess.run(["xdotool", *map(str, args)], check=True, capture_output=True, text=True).stdout


def active_window():
    r = subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True)
    return r.stdout.strip() if r.returncode == 0 else None


def activate(what, window, alive):
    """Asks the window manager to activate `window` and waits until it says it is active (the keys typed then reach
    it); asks again now and then, in case a request was dropped. `alive` fails the wait once the program is gone."""
    asked = 0.0

    def active():
        nonlocal asked
        if active_window() == window:
            return True
        if time.monotonic() - asked > 1:
            xdotool("windowactivate", window)
            asked = time.monotonic()
        return False

    wait_for(f"{what} to be active", lambda: alive() and active(), 10)


def root_property(name):
    return subprocess.run(["xprop", "-root", name], capture_output=True, text=True).stdout


def question_window(program):
    """The X window of the question the program has up (its title "Warning"), or None."""
    found = subprocess.run(["xdotool", "search", "--pid", str(program.proc.pid), "--onlyvisible", "--name", "^Warning$"],
                           capture_output=True, text=True).stdout.split()
    return found[-1] if found else None


def topmost_of(program):
    """Of the program's windows the window manager stacks, the one on top (bottom to top in
    _NET_CLIENT_LIST_STACKING)."""
    stacking = re.findall(r"0x[0-9a-f]+", root_property("_NET_CLIENT_LIST_STACKING"))
    ours = set(subprocess.run(["xdotool", "search", "--pid", str(program.proc.pid), "--onlyvisible", "--name", ""],
                              capture_output=True, text=True).stdout.split())
    stacked = [str(int(w, 16)) for w in stacking if str(int(w, 16)) in ours]
    return stacked[-1] if stacked else None


def x_window_of(program, alert):
    """The X window that shows `alert` (its widgets by name, from the map); see x_window_at."""
    return x_window_at(alert["JW_Alert"])


def x_window_at(top):
    """The X window that shows the top-level widget `top` (its Entry in the map). Mostly the one the map names; a
    window the program made anew may be under another id there (the map's is then no window at all): it is the
    program's window at the place and of the size the map gives. None while none is."""

    def place(window):
        info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True)
        if info.returncode:
            return None
        found = dict(re.findall(r"^\s*(Absolute upper-left X|Absolute upper-left Y|Width|Height):\s*(-?\d+)",
                                info.stdout, re.M))
        return tuple(int(found.get(k, -1)) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width",
                                                      "Height"))

    wanted = (top.x, top.y, top.width, top.height)
    # The program's own windows (their class is the program's; the window manager's frames around them are not).
    ours = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname", "^vorlaxent$"],
                          capture_output=True, text=True).stdout.split()
    return next((w for w in [top.window, active_window()] + ours if w in ours and place(w) == wanted), None)


def takes_keyboard(window):
    """Whether the window takes the keyboard when it is activated (a message shown without taking it from the window
    in front says no in its hints)."""
    hints = subprocess.run(["xprop", "-id", window, "WM_HINTS"], capture_output=True, text=True).stdout
    return "input focus: False" not in hints


def x_stacking():
    """The client windows the window manager stacks, bottom to top (decimal ids, as the widget map writes them)."""
    return [str(int(w, 16)) for w in re.findall(r"0x[0-9a-f]+", root_property("_NET_CLIENT_LIST_STACKING"))]


class WindowsListed:
    """The windows the window manager lists (the root window's _NET_CLIENT_LIST, followed with xprop -spy), each noted
    as it first comes, with the moment and how many lines the stand-in's log held then. The stand-in writes a
    request's line as it takes it, before it answers: the lines up to that count are requests the program made before
    that window showed (those it made in the few milliseconds between the window's coming and the count may be among
    them, never the other way round)."""

    def __init__(self, log_path):
        self.log_path = log_path
        self.first = {}  # window (decimal id, as the widget map names it) -> (time.monotonic(), lines)
        self.lock = threading.Lock()
        self.proc = subprocess.Popen(["xprop", "-spy", "-root", "_NET_CLIENT_LIST"], stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True)
        self.thread = threading.Thread(target=self._follow, daemon=True)
        self.thread.start()

    def _follow(self):
        for line in self.proc.stdout:
            now, lines = time.monotonic(), len(log_lines_of(self.log_path))
            with self.lock:
                for window in re.findall(r"0x[0-9a-f]+", line):
                    self.first.setdefault(str(int(window, 16)), (now, lines))

    def came(self, window):
        """(moment, log lines then) of the window's first listing; None until it is listed."""
        with self.lock:
            return self.first.get(window)

    def stop(self):
        self.proc.terminate()
        self.proc.wait()
        self.thread.join(timeout=5)


def start_window_manager():
    said = tempfile.TemporaryFile()
    wm = subprocess.Popen(["openbox", "--sm-disable"], stdout=said, stderr=said)

    def managing():
        r = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True)
        return "window id" in r.stdout

    try:
        wait_for("the window manager", managing, 20)
    except Failure as e:
        # What it said, and whether it ended: a window manager that never came up is told apart from a slow one.
        said.seek(0)
        ended = wm.poll()
        raise Failure(f"{e} (openbox {'ended with ' + str(ended) if ended is not None else 'still starting'}; it "
                      f"said: {said.read().decode(errors='replace').strip()[-1000:]!r})")
    return wm


def start_display():
    """A virtual X server of this vendor's own, on the first display number free (the server picks it itself and
    says which, so that servers started side by side never take the same). Gives the server; DISPLAY names it."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten",
                               "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as said:
        number = said.readline().strip()  # written once the server takes connections
    if not number.isdigit():
        server.kill()
        server.wait()
        raise Failure("the virtual X server did not start")
    os.environ["DISPLAY"] = f":{number}"
    return server
