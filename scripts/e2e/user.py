"""A user at the screen while pictures come in, who reads and answers each message and offer the program shows."""
import os
import re
import subprocess
import threading
import time

from .common import SCALE, Failure, log
from .display import active_window, takes_keyboard, x_stacking, x_window_of


class Message:
    """One message on the screen: a text in an alert's window, from when it was first seen to when it went."""

    def __init__(self, window, title, text, now):
        self.window, self.title, self.text = window, title, text
        self.shown, self.gone = now, None
        self.pressed = None  # when Return was typed to it
        self.waiting = 0  # how many more its button said were waiting behind it ("Next (N)")

    def is_offer(self):
        return self.title == "Load Session"

    def answered(self):
        """It went after the user's Return (within the time a key takes to be handled), not by itself."""
        return self.pressed is not None and self.gone is not None and self.gone - self.pressed < 3 * SCALE


class User:
    """A user at the screen while pictures come in: reads each message and offer the program shows and answers it
    with its default button (Return, typed to its window), one at a time, the one in front first, each once it has
    been up for READ_SECONDS: as long as a person takes to notice and read it, and longer than a message that closes
    itself stays up, so that such a message is seen to go by itself. Runs in a thread of its own (the body's shots
    keep their times); notes every message shown, when it went, and whether the user answered it."""

    # A person notices a message, reads it and reaches for the key in a few seconds; the messages that close
    # themselves stay up 3 s.
    READ_SECONDS = 4.0
    # Between two answers: one key a second at most, as a person reads the next message first.
    ANSWER_GAP = 1.0

    def __init__(self, program, name="flaky link"):
        self.program = program
        self.name = name  # of the run, in the lines of its report
        self.messages = []
        self.up = {}  # (window, text) -> Message
        self.most_waiting = 0  # the most messages a window said were waiting behind it ("Next (N)")
        self.failure = None
        self.last_answer = 0.0
        # Times the program's main thread took no input for over a second, and the longest.
        self.stalls, self.longest_stall, self.stalled_since = 0, 0.0, None
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)

    def start(self):
        self.thread.start()

    @classmethod
    def at(cls, program, name):
        """A user at the screen of `program` from now on."""
        user = cls(program, name)
        user.start()
        return user

    def stop(self):
        self.stopping.set()
        self.thread.join()
        return time.monotonic()  # the messages still up stay without a time they went: up at the end

    def check(self):
        if self.failure:
            raise self.failure

    def _run(self):
        try:
            while not self.stopping.wait(0.2):
                if self.program.proc.poll() is not None:
                    raise Failure(f"the program exited with {self.program.proc.returncode}")
                alerts = self._look()
                if self._fresh():
                    self._answer(alerts)
        except Failure as e:
            self.failure = e
        except Exception as e:  # a fault of this script: reported as a failure of the step, not lost in the thread
            self.failure = Failure(f"the user's thread failed: {e!r}")

    def _fresh(self):
        """Whether the program wrote its map a moment ago (it writes it 5 times a second from its main thread): a
        map older than that shows windows that may have gone, and a program that takes no input. Notes the longest
        such stall."""
        try:
            age = time.time() - os.stat(self.program.map).st_mtime
        except FileNotFoundError:
            return False
        if age > 1.0:
            self.stalled_since = self.stalled_since or time.monotonic() - age
            self.longest_stall = max(self.longest_stall, time.monotonic() - self.stalled_since)
            return False
        if self.stalled_since:
            self.stalls += 1
            self.stalled_since = None
        return True

    def _look(self):
        """Notes the messages that came and went since the last look; gives the alerts up now."""
        now = time.monotonic()
        alerts = self.program.alerts()
        seen = {}
        for window, named in alerts.items():
            info = named.get("oInformationTextField")
            title = named.get("oTitleTextField")
            key = (window, info.text if info else "")
            seen[key] = named
            if key not in self.up:
                message = Message(window, title.text if title else "", key[1], now)
                self.up[key] = message
                self.messages.append(message)
            button = named.get("oOkButton")
            waiting = re.fullmatch(r"Next \((\d+)\)", button.text) if button else None
            self.up[key].waiting = int(waiting.group(1)) if waiting else 0
            self.most_waiting = max(self.most_waiting, self.up[key].waiting)
        for key in [k for k in self.up if k not in seen]:
            self.up.pop(key).gone = now
        return seen

    def _answer(self, alerts):
        now = time.monotonic()
        if now - self.last_answer < self.ANSWER_GAP:
            return
        # Read long enough, and not typed to a moment ago (a Return still on its way).
        due = [key for key, message in self.up.items()
               if now - message.shown >= self.READ_SECONDS and
               (message.pressed is None or now - message.pressed > 3 * SCALE) and
               "oOkButton" in alerts[key] and alerts[key]["oOkButton"].enabled]
        if not due:
            return
        # The one in front: a modal one takes every key; else the one the window manager stacks on top.
        modal = [key for key in due if alerts[key]["JW_Alert"].front]
        if modal:
            key = modal[0]
        else:
            order = {window: i for i, window in enumerate(x_stacking())}
            key = max(due, key=lambda k: order.get(x_window_of(self.program, alerts[k]), -1))
        message = self.up[key]
        window = x_window_of(self.program, alerts[key])
        if window is None:
            return  # not on the screen after all (gone, or not yet mapped): looked at again at the next turn
        if takes_keyboard(window):
            # The window manager makes it the active window, then Return goes to it, as a user's click on it and key
            # do.
            asked = 0.0
            deadline = time.monotonic() + 5 * SCALE
            while True:
                if key not in self._look():
                    return  # it went meanwhile
                if active_window() == window:
                    break
                if time.monotonic() > deadline:
                    log(f"the message {message.text!r} (window {window}) did not become active ({active_window()} is)")
                    return  # looked at again at the next turn
                if time.monotonic() - asked > 1:
                    subprocess.run(["xdotool", "windowactivate", window], capture_output=True)
                    asked = time.monotonic()
                time.sleep(0.1)
            log(f"answering with Return: {message.title!r} {message.text!r} (window {window})")
            subprocess.run(["xdotool", "key", "Return"], capture_output=True)
        else:
            # A message that leaves the keyboard with the window in front takes no key: the user clicks its button,
            # the window brought up first where another covered it.
            subprocess.run(["xdotool", "windowraise", window], capture_output=True)
            button = self._look().get(key, {}).get("oOkButton")
            if not button:
                return
            log(f"answering with a click on {button.text!r}: {message.title!r} {message.text!r} (window {window})")
            subprocess.run(["xdotool", "mousemove", str(button.x + button.width // 2),
                            str(button.y + button.height // 2), "click", "1"], capture_output=True)
        message.pressed = self.last_answer = time.monotonic()

    def report(self, vendor):
        """Logs each text once with its counts; gives the number of messages, offers aside, that stayed until the user
        answered them, or to the end (with those still waiting their turn behind them)."""
        by_text = {}
        for m in self.messages:
            by_text.setdefault((m.is_offer(), m.title, m.text), []).append(m)
        stayed = 0
        for (offer, title, text), shown in sorted(by_text.items(), key=lambda kv: (not kv[0][0], -len(kv[1]))):
            answered = sum(1 for m in shown if m.answered())
            still = sum(1 for m in shown if m.gone is None)
            by_itself = [m.gone - m.shown for m in shown if m.gone is not None and not m.answered()]
            if not offer:
                stayed += answered + still
            parts = [f"{answered} answered"]
            if by_itself:
                parts.append(f"{len(by_itself)} went by themselves after {min(by_itself):.1f}-{max(by_itself):.1f} s")
            if still:
                parts.append(f"{still} still up at the end")
            kind = "offer" if offer else f"{title or 'untitled'} message"
            log(f"{vendor}: {self.name}: {len(shown)}x {kind} {text!r}: {', '.join(parts)}")
        if self.longest_stall:
            log(f"{vendor}: {self.name}: the program's windows took no input {self.stalls + bool(self.stalled_since)} "
                f"times for over 1 s, at most for {self.longest_stall:.1f} s")
        # Those still waiting behind a window up at the end would stay as well, once shown.
        waiting = sum(m.waiting for m in self.messages if m.gone is None)
        if self.most_waiting:
            log(f"{vendor}: {self.name}: at most {self.most_waiting} messages waited behind the one up; {waiting} "
                "still waiting at the end")
        return stayed + waiting
