"""A restart while reconnecting: every picture taken while the program ran, or was being restarted, lands once.

The stand-in at the flaky link's WiFi pace (FLAKY_PACE), reached through a relay that stands for its address, with a
new user's settings; the body takes a picture every RESTART_SHOT_INTERVAL (2.5) s from the first frame on, whatever
the program does. Once the first pictures landed the link drops (the relay cuts the connection; the address stays
open) and the program quits through its own Quit while it reconnects, then is started again at once, the body still
shooting. Two moments:
  before_attempt  soon after the drop (RESTART_QUIT_AFTER_DROP, 4 s), while the first attempt waits its pause (the
                  device sees no new request);
  mid_attempt     during the session start of the first attempt: the relay carries the device's first answers of
                  the attempt's connection, then holds the rest, so that the program waits, mid-exchange, for a reply.
A picture taken between the quit and the start counts as taken while tethered (a quit while reconnecting leaves the
tether open). Once the program is back and RESTART_SHOTS_AFTER (2) more pictures were taken, every picture the body
took is in the save folder once, byte for byte, and nothing else; a user answers every message and offer with its
default button; the program's last Quit asks nothing and exits 0. Per vendor and moment it prints landed/taken and
the step's time.

Alone: scripts/e2e-shipped --step restart_reconnecting [vendor ...]
(VX_E2E_KEEP_LOGS=DIR keeps both logs after a failure, and always with VX_E2E_KEEP_LOGS_ALWAYS=1.)
"""
import re
import time

from ..bench import Bench, camera_window, copies_taken, each_once_then_quit
from ..common import Failure, log
from ..logs import log_lines_of
from ..standin import Relay, Shooter, free_port
from ..waits import wait_for
from .flaky_link import FLAKY_PACE

RESTART_SHOT_INTERVAL = 2.5
# Pictures landed before the link drops, and taken once the program is back.
RESTART_SHOTS_BEFORE = 2
RESTART_SHOTS_AFTER = 2
# The device's first answers on the attempt's connection that reach the program before the rest is held (mid_attempt).
RESTART_CARRIED = 2
# before_attempt: the quit this long after the drop, within the first attempt's pause (6 s), so that the picture taken
# as the link dropped is older than the next session by more than a clock's grain and margin, and is judged by what
# the program kept of its tether.
RESTART_QUIT_AFTER_DROP = 4.0
MOMENTS = ("before_attempt", "mid_attempt")

# The stand-in's log (--log): a request it took.
REQUEST = re.compile(r"^devicesim: ")


def run(build, vendor, shots=None):
    """Both moments, one after the other; each must pass."""
    return all(restart_run(build, vendor, moment) for moment in MOMENTS)


def reconnect_attempt(program):
    """The attempt the connection window says it is at ("Reconnecting... (attempt N)"), None while it shows none."""
    label = program.widget("oReconnectStatusLabel", enabled=False)
    found = re.search(r"\(attempt (\d+)\)", label.text) if label else None
    return int(found.group(1)) if found else None


def restart_run(build, vendor, moment):
    """One moment's run (see the header). Gives whether it passed."""
    title = f"restart while reconnecting ({moment})"
    with Bench(build, vendor, f"vx-e2e-restart-{vendor}-", keep_as=f"restart-{moment}-{vendor}",
               step=f"{title}: start") as bench:
        copies, pictures = bench.copies, bench.pictures
        port, device_port = free_port(), free_port()
        standin = bench.new_standin(device_port, args=["--log"] + FLAKY_PACE)
        relay = bench.relay = Relay(port, device_port)
        started = bench.started

        def requests():
            return [line for line in log_lines_of(standin.log_path) if REQUEST.match(line)]

        standin.start()
        relay.open()
        bench.next(f"{title}: shooting from the first frame")
        program = bench.start_program(port)
        shooter = bench.shooter = Shooter(standin, RESTART_SHOT_INTERVAL)
        shooter.start()
        camera_window(program)
        bench.start_user(title)
        wait_for(f"{RESTART_SHOTS_BEFORE} pictures landed",
                 lambda: bench.looking() and pictures.landed(RESTART_SHOTS_BEFORE), 60)

        bench.next(f"{title}: the link drops, the program quits while reconnecting")
        if moment == "mid_attempt":
            relay.hold_replies(RESTART_CARRIED)
        before_drop = len(requests())
        # The link drops the instant a picture is taken: the program never heard of it.
        unheard = shooter.shoot()
        relay.cut()
        dropped = time.monotonic()
        wait_for("the program to reconnect", lambda: bench.looking() and reconnect_attempt(program), 30)
        if moment == "before_attempt":
            time.sleep(max(0.0, dropped + RESTART_QUIT_AFTER_DROP - time.monotonic()))
        if moment == "mid_attempt":
            # The attempt's connection: the device took its first requests, the program waits for the next answer.
            wait_for("the reconnect's session start to reach the device",
                     lambda: program.alive() and len(requests()) >= before_drop + RESTART_CARRIED + 1, 30)
        bench.stop_user()
        quit_at = time.monotonic()
        said = program.quit("oReconnectStatusLabel")
        quit_took = time.monotonic() - quit_at
        reached = len(requests()) - before_drop
        if moment == "before_attempt" and reached:
            raise Failure(f"the first attempt reached the device before the quit ({requests()[before_drop].strip()!r})")
        if any("not saved yet" in line for line in said):
            log(f"{vendor}: {title}: the quit said {[line.strip() for line in said if 'not saved yet' in line]}")
        relay.release_replies()

        bench.next(f"{title}: started again at once, the body still shooting")
        # A picture in the instant between the quit and the start: the tether was left open.
        between = shooter.shoot()
        program = bench.start_program(port)
        camera_window(program, "the camera window after the start")
        bench.start_user(title)
        back = len(shooter.taken)
        wait_for(f"{RESTART_SHOTS_AFTER} pictures taken once the program was back",
                 lambda: bench.looking() and len(shooter.taken) >= back + RESTART_SHOTS_AFTER, 30)
        taken = shooter.stop()

        bench.next(f"{title}: every picture lands once")
        wanted = copies_taken(bench, taken)
        wait_for(f"the {len(taken)} pictures taken in the save folder",
                 lambda: bench.looking() and pictures.landed(len(taken)) and pictures.holds_all(copies), 90)
        # A second copy of a picture, on its way, shows meanwhile.
        each_once_then_quit(bench, wanted)
        log(f"{vendor}: {title}: {len(taken)}/{len(taken)} pictures landed once, byte for byte, number {unheard} "
            f"taken as the link dropped and {between} between the quit and the start among them (the quit took "
            f"{quit_took:.1f} s; {reached} requests of the attempt reached the device before it); step "
            f"{time.monotonic() - started:.1f} s")
        return True
    return False
