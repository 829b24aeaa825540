"""Every fault kind at once: every picture lands once, byte for byte, and the program never stops trying.

The stand-in at the flaky link's WiFi pace (FLAKY_PACE) with every fault kind it has (cut-reply, cut-object,
busy-storm, late-reply, malformed, restart, detach, cut-event) about every DENSE_FAULT_EVERY (15) exchanges, the
schedule fixed by a seed per vendor (DENSE_SEEDS; VX_E2E_DENSE_SEED picks another for every vendor), with a new user's
settings: DENSE_SHOTS (25) pictures taken on the body 3 s apart whatever the link does, while the flaky link's user
answers every message and offer with its default button. Within DENSE_LAND_WITHIN s of the last picture on the card
every picture the body took is in the save folder once, byte for byte, and nothing else; at the end the program is
still connected (the camera window) or reconnecting ("Reconnecting... (attempt N)"), never idle or held by a message
that ended its attempts; it quits through its own Quit with exit status 0. Per vendor it prints the pictures landed of
those taken, the median and longest delay from shutter to whole file, the sessions the program opened (camera windows
painted) of those it started (the stand-in's log), the reconnection attempts the connection window counted, and the
faults that struck, by kind.
In the default run: every vendor lands every picture with its own seed.
A Fujifilm body's start reads every property's current value, some thirty exchanges, after a session that ran (one whose
event poll came back); a start cut on the way, or a session that died before its first poll, leaves what its start read
to the next start, which asks only what the program set since: most of its starts open the session in some eight
exchanges. The look at the card reads three new pictures at a time, the oldest first, each whole in one read that its
download then takes, and claims them before reading on; a cut-object fault armed during a start still strikes the
session's first read. Seeds 9, 21 and 22 land 25 of 25 (the longest delay 99 to 100, 49, and 75 to 101 s, from run to
run). A Nikon body lands every picture with its own seed and with seed 21; with seed 22 its sessions land a picture or
two each (a look cut short leaves what it read to the next, and the read of an owed picture's first bytes that tells
it, or of one a reconnect's look finds, is its download), most runs all 25 and the last 60 to 115 s after the last
shot, one run in four or five 20 to 22.

Alone: scripts/e2e-shipped --step dense_faults [vendor ...]
(VX_E2E_KEEP_LOGS=DIR keeps both logs after a failure, and always with VX_E2E_KEEP_LOGS_ALWAYS=1.)
"""
import collections
import os
import re
import time

from ..common import Failure, log
from ..logs import log_lines_of
from ..waits import wait_for
from .flaky_link import FLAKY_PACE, FlakyRun, flaky_link_run

DENSE_KINDS = "cut-reply,cut-object,busy-storm,late-reply,malformed,restart,detach,cut-event"
DENSE_FAULT_EVERY = 15
DENSE_SHOTS = 25
# A fixed schedule per vendor; VX_E2E_DENSE_SEED gives every vendor another.
DENSE_SEEDS = {"canon": 3, "nikon": 5, "sony": 7, "fuji": 9}
# Seconds from the last picture on the card to every picture in the save folder (scaled by VX_E2E_TIME_SCALE).
DENSE_LAND_WITHIN = 120
# Seconds the program may take, at the end, to show the camera window or its reconnection.
DENSE_END_STATE_WITHIN = 30

DEFAULT = True

# The stand-in's log (--log): the first request of a session start (the device's info, in a new transaction
# numbering), and a fault as it struck; the program's log: a camera window painted, a session opened.
SESSION_START = re.compile(r"devicesim: PTP operation 0x1001 tid 0 ")
FAULT = re.compile(r"devicesim: fault ([a-z-]+) at exchange")
PAINTED = "Camera window painted"
ATTEMPT = re.compile(r"Reconnecting\u2026 \(attempt (\d+)\)")


class DenseRun(FlakyRun):
    name, tag = "dense faults", "dense"
    faults = ["--faults", DENSE_KINDS, "--fault-every", str(DENSE_FAULT_EVERY)]
    shots = DENSE_SHOTS
    copies_within = land_within = DENSE_LAND_WITHIN
    targets = False

    def __init__(self, seed):
        self.seed = seed
        self.attempts = 0  # reconnection attempts, over every spell of reconnecting
        self.spell_attempts = 0  # the highest attempt of the spell going on
        self.ended_in = None

    def state(self, program):
        """"connected" (the camera window), "reconnecting" (with the attempt's number), else None; counts the
        attempts: a spell's highest number once the camera window is back."""
        widgets = program.widgets()
        label = widgets.get("oReconnectStatusLabel")
        attempt = ATTEMPT.search(label.text) if label and label.width > 0 and label.height > 0 else None
        if attempt:
            self.spell_attempts = max(self.spell_attempts, int(attempt.group(1)))
            return "reconnecting"
        if program.widget("oCaptureButton", enabled=False):
            self.attempts += self.spell_attempts
            self.spell_attempts = 0
            return "connected"
        return None

    def watch(self, program):
        self.state(program)

    def at_end(self, program, look):
        """The program connected or reconnecting, the user still answering what it shows."""
        try:
            self.ended_in = wait_for("the program connected or reconnecting",
                                     lambda: look() or self.state(program), DENSE_END_STATE_WITHIN)
        except Failure:
            raise Failure(f"the program neither connected nor reconnecting at the end: {program.describe_screen()}")

    def figures(self, program, standin):
        said = log_lines_of(standin.log_path)
        faults = collections.Counter(m.group(1) for m in map(FAULT.search, said) if m)
        return {"starts": sum(1 for line in said if SESSION_START.search(line)),
                "sessions": len(program.log_lines(PAINTED)), "attempts": self.attempts + self.spell_attempts,
                "end": self.ended_in, "faults": ",".join(f"{k}:{n}" for k, n in sorted(faults.items())) or "none"}

    def finish(self, program):
        """The program's own Quit, from the camera window once it is back, else from the connection window."""
        try:
            wait_for("the camera window", lambda: program.alive() and program.widget("oCaptureButton"), 20)
            holder = "oCaptureButton"
        except Failure:
            holder = "oReconnectStatusLabel"
        program.quit(holder)


def run(build, vendor, shots=None):
    seed = int(os.environ.get("VX_E2E_DENSE_SEED", DENSE_SEEDS.get(vendor, 1)))
    started = time.monotonic()
    figures = flaky_link_run(build, vendor, 0, FLAKY_PACE, DenseRun(seed))
    if figures is None:
        return False
    log(f"{vendor}: dense faults (seed {seed}): {figures['landed']}/{figures['taken']} landed, median "
        f"{figures['median']:.1f} s, longest {figures['longest']:.1f} s, {figures['sessions']} sessions opened (camera "
        f"windows) of {figures['starts']} started, {figures['attempts']} reconnection attempts, {figures['end']} at "
        f"the end; faults {figures['faults']}; step {time.monotonic() - started:.0f} s")
    return True
