"""A SIGKILL mid-shoot, pictures taken while the program is dead, a start: those are fetched only when the settings ask.

With a new user's settings, the body shooting from the first frame: KILLED_SHOTS_BEFORE (3) pictures taken while the
program runs, the program killed (SIGKILL) a moment after the last of them, while its download may be under way.
Once a sign of life of the tether is surely past (DEAD_BEFORE_SHOTS, 8 s: the program writes one every 5 s) the body
takes KILLED_SHOTS_DEAD (2) pictures while no program runs, then, DEAD_AFTER_SHOTS (4 s) later, the program is
started and a picture is taken once it is back. With LoadMissedImages off (the default) the pictures taken while it
was dead are not fetched; every other lands once, byte for byte. The twin run with LoadMissedImages on (set in the
settings before the first start) fetches them too. A user answers every message and offer with its default button;
the last Quit asks nothing and exits 0.
Per vendor and setting it prints landed/taken, the wrong fetches and the step's time.

Alone: scripts/e2e-shipped --step killed_then_started [vendor ...]
(VX_E2E_KEEP_LOGS=DIR keeps both logs after a failure, and always with VX_E2E_KEEP_LOGS_ALWAYS=1.)
"""
import os
import plistlib
import time

from ..bench import Bench, camera_window, copies_taken, each_once_then_quit
from ..common import log
from ..pictures import copies_numbered, once_each
from ..standin import free_port
from ..waits import wait_for

# Not in the default run yet: on two loaded cores a Sony body (which tells no clock) once had the pictures taken while
# the program was dead fetched with the setting off; runnable by name until that is settled.
DEFAULT = False

KILLED_SHOTS_BEFORE = 3
KILLED_SHOTS_DEAD = 2
# From the kill to the first picture taken while dead: past the tether's last sign of life and one period more (its
# beat is 5 s; a picture within that period of the kill may have been taken while it ran, and is fetched).
DEAD_BEFORE_SHOTS = 8.0
# From the last picture taken while dead to the start: a picture dated within a clock's grain and margin (2 s) of the
# session's start counts as taken in it, and is fetched.
DEAD_AFTER_SHOTS = 4.0
# The kill, this long after the last picture taken while the program ran: its download may be under way.
KILL_AFTER_SHOT = 0.5
# The default run (the setting off, as a new user has it), then its twin.
SETTINGS = (False, True)


def run(build, vendor, shots=None):
    """The default run, then the twin with LoadMissedImages on; each must pass."""
    return all(killed_run(build, vendor, load_missed) for load_missed in SETTINGS)


def killed_run(build, vendor, load_missed):
    """One setting's run (see the header). Gives whether it passed."""
    setting = f"LoadMissedImages {'on' if load_missed else 'off'}"
    title = f"killed then started ({setting})"
    keep_as = f"killed-{'on' if load_missed else 'off'}-{vendor}"
    with Bench(build, vendor, f"vx-e2e-killed-{vendor}-", keep_as=keep_as, step=f"{title}: start") as bench:
        save, copies, work, pictures = bench.save, bench.copies, bench.work, bench.pictures
        port = free_port()
        standin = bench.new_standin(port, args=["--log"])
        started = bench.started
        taken_alive, taken_dead = [], []

        def shoot(what):
            return standin.shoot_numbered(lambda: True, what)

        if load_missed:
            settings_folder = os.path.join(work, "config", "Vorlaxent")
            os.makedirs(settings_folder)
            with open(os.path.join(settings_folder, "Vorlaxent.plist"), "wb") as f:
                plistlib.dump({"LoadMissedImages": True}, f)
        standin.start()
        bench.next(f"{title}: shooting from the first frame, killed mid-shoot")
        program = bench.start_program(port)
        taken_alive.append(shoot("the first picture, as the program starts"))
        camera_window(program)
        bench.start_user(title)
        wait_for("the first picture landed", lambda: bench.looking() and pictures.landed(1), 30)
        while len(taken_alive) < KILLED_SHOTS_BEFORE:
            time.sleep(1.0)
            taken_alive.append(shoot(f"picture {len(taken_alive) + 1} while the program runs"))
        time.sleep(KILL_AFTER_SHOT)
        bench.stop_user()
        program.proc.kill()
        program.proc.wait()
        bench.program = None

        bench.next(f"{title}: pictures taken while the program is dead")
        time.sleep(DEAD_BEFORE_SHOTS)
        for shot in range(KILLED_SHOTS_DEAD):
            taken_dead.append(shoot(f"picture {shot + 1} while the program is dead"))
            time.sleep(1.0 if shot + 1 < KILLED_SHOTS_DEAD else DEAD_AFTER_SHOTS)

        bench.next(f"{title}: the program started, a picture taken once it is back")
        program = bench.start_program(port)
        camera_window(program, "the camera window after the start")
        bench.start_user(title)
        taken_alive.append(shoot("a picture once the program is back"))
        wanted_numbers = taken_alive + (taken_dead if load_missed else [])

        every = taken_alive + taken_dead
        copies_taken(bench, every)
        wanted = copies_numbered(copies, wanted_numbers)
        unwanted = copies_numbered(copies, [] if load_missed else taken_dead)
        wait_for(f"the {len(wanted)} pictures wanted in the save folder",
                 lambda: bench.looking() and pictures.landed(len(wanted)) and
                 once_each(save, wanted, unwanted) is None, 60)
        each_once_then_quit(bench, wanted, unwanted, settle=3)
        log(f"{vendor}: {title}: {len(wanted)}/{len(every)} pictures landed once, byte for byte ("
            f"{len(taken_dead)} taken while the program was dead {'fetched' if load_missed else 'left on the card'}, "
            f"the first {DEAD_BEFORE_SHOTS:.0f} s after the kill); 0 wrong fetches; step "
            f"{time.monotonic() - started:.1f} s")
        return True
    return False
