"""The bench one run of a step stands on: a home folder of its own (a new user's settings, the save folder, the
stand-in's copies and both logs), the stand-ins, the program, the user and the body's photographer at it, and what
ends the run: a failure told with the save folder, the screen and the logs' tails, then everything stopped, the logs
kept where asked, and the folder removed.

    with Bench(build, vendor, "vx-e2e-swap-", keep_as=f"card-swap-{vendor}") as bench:
        ...  # raises Failure where the step fails
        return True
    return False  # the failure was told, everything was stopped

What the runs share besides: the camera window awaited, the pictures taken among the stand-in's copies, and the
end of a run, every picture in the save folder once, byte for byte, and a quit that asks nothing."""
import os
import shutil
import tempfile
import time

from .common import Failure
from .logs import Steps, keep_logs, log_failure
from .pictures import Pictures, copies_numbered, require_once_each
from .program import Program
from .standin import StandIn
from .user import User
from .waits import wait_for


class Bench:
    def __init__(self, build, vendor, prefix, keep_as=None, step="start", save="save", copies="copies"):
        """A new home folder, named from `prefix`; the save folder (not made yet) and the stand-in's copies in it, at
        `save` and `copies`. `keep_as` names the logs kept with VX_E2E_KEEP_LOGS (None: not kept); `step` is where a
        failure before the first next() is said to be."""
        self.build, self.vendor, self.keep_as = build, vendor, keep_as
        self.work = tempfile.mkdtemp(prefix=prefix)
        self.save = os.path.join(self.work, save)
        self.copies = os.path.join(self.work, copies)
        self.pictures = Pictures(self.save, [self.copies])
        self.standins = []
        self.program = self.user = self.shooter = self.relay = self.windows = self.drive = None
        self.steps = Steps(vendor)
        self.step = step
        # Where a failure is said to be, when not at the step: a run without steps names itself.
        self.where = None
        self.started = time.monotonic()

    def next(self, step):
        """The next step (its time logged); a failure from now on is said to be at it."""
        self.step = self.steps.next(step)
        return self.step

    def new_standin(self, port, copies=None, args=(), **kw):
        """A stand-in of the build on `port`, its copies in `copies` (the bench's by default), its log in the home
        folder; killed at the end. Not started yet."""
        standin = StandIn(self.build, self.vendor, port, copies or self.copies, self.work, **kw)
        standin.args += list(args)
        self.standins.append(standin)
        return standin

    def start_program(self, port, save="", **kw):
        """The program of the build started at the stand-in's `port` with the home folder's settings, saving into the
        bench's save folder (`save` names another, None none); stopped at the end unless it ended before."""
        self.program = Program(self.build, port, self.save if save == "" else save, self.work, **kw)
        return self.program

    def start_user(self, name):
        """A user at the program's screen from now on, answering what it shows (see User)."""
        self.user = User.at(self.program, name)
        return self.user

    def stop_user(self):
        """The user leaves the screen; fails with what went wrong while they were at it. Gives the moment they left."""
        left = self.user.stop()
        self.user.check()
        self.user = None
        return left

    def looking(self):
        """True while the user at the screen saw nothing wrong and the program runs (a wait's first condition)."""
        return self.user.check() or self.program.alive()

    def __enter__(self):
        return self

    def __exit__(self, kind, error, trace):
        """A Failure is told and taken (the code after the `with` runs on); anything else goes on up. Everything is
        stopped either way."""
        try:
            if isinstance(error, Failure):
                self.before_telling()
                log_failure(self.vendor, f"{self.where or 'at ' + self.step}: {error}", self.pictures, self.program,
                            self.work)
        finally:
            self.clean_up(passed=error is None)
        return isinstance(error, Failure)

    def before_telling(self):
        """What a run looks at after its failure, before it is told (nothing here)."""

    def clean_up(self, passed):
        if self.user and self.user.thread.is_alive():
            self.user.stop()
        if self.shooter and self.shooter.thread.is_alive():
            self.shooter.stopping.set()
            self.shooter.thread.join()
        if self.windows:
            self.windows.stop()
        if self.program:
            self.program.stop()
        if self.relay:
            self.relay.close()
        for standin in self.standins:
            standin.kill()
        if self.drive:
            self.drive.release()
        if self.keep_as:
            keep_logs(self.work, self.keep_as, passed)
        shutil.rmtree(self.work, ignore_errors=True)


def camera_window(program, what="the camera window"):
    """Waits for the program's camera window (its capture button, enabled); fails if the program ends first."""
    return wait_for(what, lambda: program.alive() and program.widget("oCaptureButton"), 60)


def copies_taken(bench, numbers):
    """Waits until every picture numbered `numbers` is among the stand-in's copies (a Fujifilm body hands its
    pictures to the device's card at the program's next look), the user answering meanwhile; gives their copies."""
    wait_for(f"the {len(numbers)} pictures taken among the stand-in's copies",
             lambda: bench.looking() and len(copies_numbered(bench.copies, numbers)) == len(numbers), 30)
    return copies_numbered(bench.copies, numbers)


def each_once_then_quit(bench, wanted, unwanted=(), settle=2.0):
    """The end of a run: after `settle` seconds, in which what is still on its way (a picture fetched though not
    wanted, a second copy) shows, every picture of `wanted` is in the save folder once, byte for byte, none of
    `unwanted`, and nothing else; the user leaves (or, without one, what is up is answered), and the program's own
    Quit asks nothing and exits 0. The last step's time is logged."""
    time.sleep(settle)
    if bench.user:
        bench.stop_user()
    else:
        bench.program.confirm()
    require_once_each(bench.save, wanted, unwanted)
    bench.program.quit_with_nothing_owed()
    bench.program = None
    bench.steps.next(None)
