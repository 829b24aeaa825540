"""The runs' own logs: the time each part of a step took, and the program's and the stand-in's logs
(read as they are written, their tails shown after a failure, kept with VX_E2E_KEEP_LOGS)."""
import os
import shutil
import time

from .common import log


class Steps:
    """Logs how long each step of a run took, to see where the time goes."""

    def __init__(self, vendor):
        self.vendor = vendor
        self.name = None
        self.started = time.monotonic()

    def next(self, name):
        now = time.monotonic()
        if self.name:
            log(f"{self.vendor}: step {self.name!r} took {now - self.started:.1f} s")
        self.name, self.started = name, now
        return name


def log_lines_of(path):
    """The lines of a log written as it goes (none before it exists)."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.readlines()
    except FileNotFoundError:
        return []


def log_failure(vendor, what, pictures, program, work):
    """A step's failure as it is told: `what` (where, and why), the save folder against the stand-in's copies, the
    widgets on the screen while the program runs, and the last of the logs in `work`."""
    log(f"{vendor}: FAILED {what}\n{pictures.describe()}")
    if program:
        log(f"{vendor}: widgets on the screen: {program.describe_screen()}")
    log_tails(vendor, work)


def log_tails(vendor, work):
    """The last of the program's and the stand-in's logs in `work`, for a failure."""
    for name in ("vorlaxent.log", "devicesim.log"):
        path = os.path.join(work, name)
        if os.path.exists(path):
            with open(path, errors="replace") as f:
                tail = f.read()[-3000:]
            log(f"{vendor}: last of {name}:\n{tail}")


def keep_logs(work, name, passed):
    """With VX_E2E_KEEP_LOGS naming a folder, the step's logs (the program's, the stand-in's with every request it
    took) are kept there as NAME-*.log, and the card ledger as NAME-cards.txt: always with
    VX_E2E_KEEP_LOGS_ALWAYS=1, else after a failure."""
    keep = os.environ.get("VX_E2E_KEEP_LOGS")
    if not keep or (passed and os.environ.get("VX_E2E_KEEP_LOGS_ALWAYS") != "1"):
        return
    os.makedirs(keep, exist_ok=True)
    for log_name in ("vorlaxent.log", "devicesim.log"):
        path = os.path.join(work, log_name)
        if os.path.exists(path):
            shutil.copy(path, os.path.join(keep, f"{name}-{log_name}"))
    # The card ledger too (its lines tell what the program knew of the body's clock and the tether's last sign of life).
    ledger = os.path.join(work, "data", "Vorlaxent", "Vorlaxent", "handles.dat.cards")
    if os.path.exists(ledger):
        shutil.copy(ledger, os.path.join(keep, f"{name}-cards.txt"))
    log(f"logs kept in {keep} as {name}-*.log")
