"""The program (vorlaxent) as a step starts it: what its widget map shows, the clicks and keys a user gives it,
its answers to its messages and questions, and its quit."""
import collections
import os
import subprocess
import time

from .common import Failure, log
from .display import activate, xdotool
from .waits import wait_for


# A line of the widget map: where the widget is, whether it takes clicks, its top-level window (the native id),
# whether that window takes the input now (the modal one in front), what it says, and its name.
Entry = collections.namedtuple("Entry", "x y width height enabled window front text name")


def full_disk_shim(build):
    return os.path.join(build, "tools", "libvx_full_disk_shim.so")


class Program:
    def __init__(self, build, port, save, work, full_while=None, connect=True, executable=None):
        """The program of the build, its writes to the save folder steered by the build's shim; or `executable` (an
        installed one) when given, as it runs for a user. Without `save` it is started without --saveFolder (and
        without the shim), as a user starts it, and takes the folder its settings keep, or asks for one."""
        self.map = os.path.join(work, "widgets.map")
        # The save folder counts as full while this file exists (the preloaded shim fails its writes).
        self.full_while = full_while or os.path.join(work, "save-folder-full")
        self.log_path = os.path.join(work, "vorlaxent.log")
        # Where no drive can be mounted, the save folder counts as on another drive while this file exists.
        self.away_while = os.path.join(work, "save-folder-drive-away")
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", VX_WIDGET_MAP=self.map,
                   XDG_CONFIG_HOME=os.path.join(work, "config"), XDG_DATA_HOME=os.path.join(work, "data"),
                   XDG_CACHE_HOME=os.path.join(work, "cache"), HOME=os.path.join(work, "home"))
        if save and not executable:
            env.update(LD_PRELOAD=full_disk_shim(build), VX_FULL_FOLDER=save, VX_FULL_WHILE=self.full_while,
                       VX_AWAY_WHILE=self.away_while)
        for d in ("config", "data", "cache", "home"):
            os.makedirs(os.path.join(work, d), exist_ok=True)
        self.out = open(self.log_path, "ab")
        # An earlier program's last map would show its windows, long gone, until this one writes its first.
        if os.path.exists(self.map):
            os.remove(self.map)
        program = executable or os.path.join(build, "app", "vorlaxent")
        self.proc = subprocess.Popen([program, "--ipAddress", f"127.0.0.1:{port}"] +
                                     (["--saveFolder", save] if save else []) + (["--connect"] if connect else []),
                                     stdout=self.out, stderr=self.out, env=env)

    def entries(self):
        """The named widgets on the screen now, as the program last wrote them (whole: it replaces the file)."""
        found = []
        try:
            with open(self.map, encoding="utf-8", errors="replace") as f:
                for line in f:
                    parts = line.rstrip("\n").split(" ", 8)
                    if len(parts) == 9:
                        found.append(Entry(*map(int, parts[1:6]), parts[6], parts[7] == "1", parts[8], parts[0]))
        except FileNotFoundError:
            pass
        return found

    def widgets(self):
        """name -> Entry of the named widgets on the screen now; of two of one name (an alert's OK button and the
        question's in front of it), the one in the window that takes the input."""
        found = {}
        for e in sorted(self.entries(), key=lambda e: not e.front):
            found.setdefault(e.name, e)
        return found

    def widget(self, name, enabled=True):
        w = self.widgets().get(name)
        if w and (w.enabled or not enabled) and w.width > 0 and w.height > 0:
            return w
        return None

    def alerts(self):
        """The alerts up now: their window -> {name: Entry} of what is in each."""
        windows = {}
        for e in self.entries():
            windows.setdefault(e.window, {}).setdefault(e.name, e)
        return {window: named for window, named in windows.items() if "JW_Alert" in named}

    def alert_to_answer(self):
        """The alert that takes the clicks: the modal one in front while one is up (every other window is blocked),
        else the first message up. None without one, or while it shows no button to answer it with yet."""
        alerts = self.alerts()
        modal = [named for named in alerts.values() if named["JW_Alert"].front]
        alert = modal[0] if modal else next(iter(alerts.values()), None)
        if alert and "oOkButton" in alert and alert["oOkButton"].enabled:
            return alert
        return None

    @staticmethod
    def is_quit_question(alert):
        """The quit's question: Quit and Cancel (a message has OK alone; other questions say other things)."""
        return "oCancelButton" in alert and alert["oOkButton"].text == "Quit"

    @staticmethod
    def said_by(alert):
        info = alert.get("oInformationTextField")
        return info.text if info else ""

    def click_at(self, w):
        xdotool("mousemove", w.x + w.width // 2, w.y + w.height // 2, "click", "1")

    def map_written_after(self, moment):
        """Whether the program wrote its map after `moment` (time.time()): its main thread, which writes it, has
        then taken every input that came before."""
        try:
            return os.stat(self.map).st_mtime > moment
        except FileNotFoundError:
            return False

    def click_taken(self, what, done, seconds):
        """After a click: waits until done() (true), or until `seconds` have passed and a map written well after the
        click still shows it not done (false: the click was lost, and may be made again). While the program's main
        thread is busy its map is not written and the click waits in its queue: a second click then would reach
        whatever is under the pointer once the first is taken (the panel just opened closed again, the next
        question answered unread). A program that ends counts as done, for the caller to look at."""
        clicked = time.time()

        def settled():
            if self.proc.poll() is not None or done():
                return "done"
            if time.time() > clicked + seconds and self.map_written_after(clicked + 0.5):
                return "lost"
            return None

        return wait_for(f"{what}, or the program to take the click", settled, 60) == "done"

    def answer(self, alert, why):
        """Clicks the OK (Quit) button of `alert`, then waits until its window goes or the click is lost (the
        caller may then click again)."""
        window = alert["JW_Alert"].window
        log(f"{why}: {self.said_by(alert)!r} (window {window})")
        self.click_at(alert["oOkButton"])
        self.click_taken("the alert's window to go", lambda: window not in self.alerts(), 3)

    def describe_screen(self):
        """The widgets on the screen, window by window (the one that takes the input marked), for a failure."""
        windows = {}
        for e in self.entries():
            windows.setdefault(e.window, []).append(e)
        described = []
        for window, held in windows.items():
            said = next((e.text for e in held if e.name == "oInformationTextField"), "")
            described.append(f"window {window}{' (in front)' if held[0].front else ''}: " +
                             " ".join(sorted(set(f"{e.name}{'' if e.enabled else '(disabled)'}" for e in held))) +
                             (f" saying {said!r}" if said else ""))
        return "; ".join(described)

    def alive(self):
        if self.proc.poll() is not None:
            raise Failure(f"the program exited with {self.proc.returncode}")
        return True

    def click(self, name, seconds=20):
        self.click_at(wait_for(f"{name} to show, enabled", lambda: self.alive() and self.widget(name), seconds))

    def confirm(self):
        """Answers a question the program shows, or closes its message, with its default button (true: go on
        waiting). The quit's question is not for it: up when nobody quit, it fails the step."""
        alert = self.alive() and self.alert_to_answer()
        if alert:
            if self.is_quit_question(alert):
                raise Failure(f"the quit's question came up unasked: {self.said_by(alert)!r}")
            self.answer(alert, "answering the program's question with its default button")
        return True

    def open_panel(self, opener, panel):
        """Clicks `opener` until `panel` shows (a click lost is made again; one waiting for a busy program is not)."""
        for _ in range(5):
            self.click(opener)
            if self.click_taken(f"{panel} to open", lambda: self.widget(panel, enabled=False), 3):
                self.alive()
                return
        raise Failure(f"{opener} did not open {panel}")

    def close_panel(self, panel):
        """Its feedback's close button when it shows one, else its own close button, until it is gone."""
        for _ in range(5):
            # A question that came up meanwhile (a run's last) is answered first: while it is up, the panel's buttons
            # take no clicks.
            self.confirm()
            if not self.widget(panel, enabled=False):
                return
            button = "oFeedbackCloseButton" if self.widget("oFeedbackCloseButton") else "oCloseButton"
            try:
                self.click(button, 5)
            except Failure:
                self.alive()
                continue  # it went, or a question held it: looked at again
            if self.click_taken(f"{panel} to close", lambda: not self.widget(panel, enabled=False), 2):
                self.alive()
                return
        raise Failure(f"{panel} did not close")

    def window_of(self, name):
        """The X window of the top-level window that holds `name`."""
        return wait_for(f"{name} to show", lambda: self.alive() and self.widget(name, enabled=False), 20).window

    def press_in(self, name, keys):
        """Activates the window that holds `name` (once the window manager says it is active, the keys reach it),
        then types `keys`."""
        activate(f"the window of {name}", self.window_of(name), self.alive)
        xdotool("key", keys)

    def type_into(self, name, text):
        self.click(name)
        xdotool("key", "ctrl+a")
        xdotool("type", "--delay", "30", text)
        xdotool("key", "Tab")

    def log_lines(self, containing):
        """The lines of the program's output (its log lines among them) that hold `containing`."""
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return [line for line in f if containing in line]
        except FileNotFoundError:
            return []

    def quit(self, holder="oCaptureButton"):
        """Quits through the program's own Quit (its key in the window of `holder`), answering what it
        asks (the alert in front: the question, not a message behind it; a click lost is made again); gives the
        lines it said on the way (its log's new lines). The exit status must be 0."""
        before = len(self.log_lines(""))
        self.press_in(holder, "ctrl+q")

        def ended():
            if self.proc.poll() is not None:
                return True
            alert = self.alert_to_answer()
            if alert and alert["JW_Alert"].front:
                self.answer(alert, "answering the quit's question with Quit" if self.is_quit_question(alert)
                            else "answering the program's message at the quit with its button")
            return False

        wait_for("the program to quit", ended, 20)
        if self.proc.returncode != 0:
            raise Failure(f"the program quit with exit status {self.proc.returncode}")
        return self.log_lines("")[before:]

    def quit_with_nothing_owed(self, holder="oCaptureButton"):
        """Quits as quit() does, and fails where the program said pictures were not saved yet."""
        said = self.quit(holder)
        if any("not saved yet" in line for line in said):
            raise Failure(f"the quit said pictures were not saved: {[l.strip() for l in said if 'saved' in l]}")
        return said

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
