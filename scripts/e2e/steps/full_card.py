"""A full card: the camera window comes after Connect with the card listed once at most before it.

The body's card holds FULL_CARD_PICTURES (5000) pictures taken before (the stand-in's --card-pictures, with --log), the
program starts with a new user's settings and without --connect, and the user clicks Connect in its connection window.
Measured: the time from the click to the camera window (the moment the window manager lists it, followed with xprop
-spy), and the same with an empty card; both are printed per vendor. The step fails if the stand-in's log shows more
than the one listing of the card as the tether opens (one GetObjectHandles 0x1007 or one device SD listing 0xF0: the
boundary what appears on the card is judged by) or any other (a Canon body's folder listings 0x917A, 0x9109 and
0x9170) among the requests it took before the program first painted the window: the stand-in writes
each request's line as it takes it, before it answers, and both logs end each line with its moment on the system's
monotonic clock. A picture taken on the body right after the window came must then land byte for byte, and nothing
else (none of the card's earlier pictures, which the stand-in's copies leave out). The target (the full card's wait at
most FULL_CARD_WINDOW_LIMIT, 5 s) fails the step with VX_E2E_FULL_CARD_TARGETS=assert and is reported otherwise.

Alone: scripts/e2e-shipped --step full_card [vendor ...]
"""
import os
import re
import time

from ..bench import Bench
from ..common import SCALE, Failure, log
from ..display import WindowsListed
from ..logs import log_lines_of
from ..pictures import files_in
from ..standin import free_port
from ..waits import wait_for

# A full card: the pictures the body's card holds when the stand-in starts, taken before (its --card-pictures).
FULL_CARD_PICTURES = 5000
# What a user waits from Connect to the camera window, with the full card as with an empty one: reported, and with
# VX_E2E_FULL_CARD_TARGETS=assert a full card's wait over this fails the step.
FULL_CARD_WINDOW_LIMIT = 5.0
FULL_CARD_TARGETS = os.environ.get("VX_E2E_FULL_CARD_TARGETS", "report")
# The program's log line as it first paints its camera window, and the moment a log line of the program or the
# stand-in ends with (the system's monotonic clock, seconds).
PAINTED = "vorlaxent log: Camera window painted"
MOMENT = re.compile(r" \(at (\d+\.\d+)\)\s*$")
# A listing of the card as the stand-in's log (--log) shows it: the camera's GetObjectHandles (0x1007), a Canon body's
# listings of a folder (0x917A, 0x9109, and 0x9170 with a folder's three parameters), the device's own listing of its
# SD card (command 0xF0).
CARD_LISTING = re.compile(r"PTP operation 0x(1007|917A|9109) |PTP operation 0x9170 tid \d+ params [^, ]+,[^, ]+,|"
                          r"command 0xF0 ")
OPENING_LISTING = re.compile(r"PTP operation 0x1007 |command 0xF0 ")


def moment_of(line):
    found = MOMENT.search(line)
    if not found:
        raise Failure(f"a log line without its moment: {line.strip()!r}")
    return float(found.group(1))


def connect_to_window(build, vendor, card_pictures):
    """One start with a new user's settings, on a body whose card holds `card_pictures` pictures taken before: the
    program shows its connection window, the user clicks Connect; measured is the time from the click to the camera
    window (as the window manager lists it), and which requests the stand-in took before it. Then a picture taken on
    the body right after the window came must land byte for byte, and nothing else (none of the card's earlier
    pictures). Fails on a listing of the card before the window; gives the figures, or None after a failure."""
    card = f"{card_pictures} pictures on the card" if card_pictures else "an empty card"
    with Bench(build, vendor, f"vx-e2e-card-{vendor}-{card_pictures}-", keep_as=f"full-card-{vendor}-{card_pictures}",
               step=f"start with {card}") as bench:
        save = bench.save
        copies = bench.copies  # the stand-in leaves the card's earlier pictures out of its copies
        os.makedirs(save)
        port = free_port()
        pictures = bench.pictures
        standin = bench.new_standin(port, args=["--card-pictures", str(card_pictures), "--log"])
        standin.start()
        windows = bench.windows = WindowsListed(standin.log_path)
        program = bench.start_program(port, connect=False)
        connect = wait_for("the connection window's Connect", lambda: program.alive() and program.widget("oConnectButton"),
                           60)
        asked_before = len(log_lines_of(standin.log_path))
        bench.step = f"Connect with {card}"
        clicked = time.monotonic()
        program.click_at(connect)
        window = wait_for("the camera window",
                          lambda: program.alive() and program.widget("oCaptureButton", enabled=False), 60).window
        came, lines_before = wait_for("the window manager to list the camera window", lambda: windows.came(window), 10)
        to_window = came - clicked
        # Which listings came before the window is told by the moments the two logs give, on one clock: the stand-in's
        # as it took each request, the program's as it first painted the window (the look at the card waits for that
        # paint). The window manager's listing of the window is no such mark: it may follow the paint, and this
        # process notes it later still on a loaded machine.
        painted = wait_for("the program to say it painted the camera window",
                           lambda: program.log_lines(PAINTED), 10)
        painted_at = moment_of(painted[0])
        requests = log_lines_of(standin.log_path)
        before = [line.strip() for line in requests[asked_before:]
                  if CARD_LISTING.search(line) and moment_of(line) < painted_at]
        if asked_before:
            log(f"{vendor}: {card}: the program made {asked_before} requests before Connect")
        # The one listing of handles or names as the tether opens is the start's own: what is taken once the window is
        # up is not on it.
        if len(before) == 1 and OPENING_LISTING.search(before[0]):
            before = []
        if before:
            raise Failure(f"the card was listed before the camera window showed ({len(before)} listings among the "
                          f"{lines_before - asked_before} requests after Connect, the window after "
                          f"{to_window:.2f} s): " + "; ".join(before[:5]))

        bench.step = f"a picture taken on the body right after the window came, with {card}"
        shot = time.monotonic()
        standin.shoot_on_body()
        wait_for("the picture taken on the body right after the window came, whole in the save folder",
                 lambda: program.confirm() and files_in(copies) and pictures.landed(1) and pictures.holds_all(copies),
                 60)
        landed = time.monotonic() - shot
        requests = log_lines_of(standin.log_path)
        after = [line for line in requests[lines_before:] if CARD_LISTING.search(line)]
        log(f"{vendor}: {card}: Connect -> camera window {to_window:.2f} s; {lines_before - asked_before} requests "
            f"before it, no card listing among them; {len(after)} card listings since; a picture taken on the body "
            f"then landed in {landed:.1f} s")
        saved = files_in(save)
        if len(saved) != 1:
            raise Failure(f"{len(saved)} files in the save folder, the one picture taken expected")
        return {"window": to_window, "requests": lines_before - asked_before, "after": len(after), "landed": landed}
    return None


def run(build, vendor, shots=None):
    """The time from Connect to the camera window with FULL_CARD_PICTURES pictures on the body's card, and with an
    empty card, the same way (connect_to_window): the start waits on no listing of the card. Logs both, per vendor;
    the target (FULL_CARD_WINDOW_LIMIT) fails the step only with VX_E2E_FULL_CARD_TARGETS=assert."""
    started = time.monotonic()
    figures = {}
    for card_pictures in (0, FULL_CARD_PICTURES):
        figures[card_pictures] = connect_to_window(build, vendor, card_pictures)
        if figures[card_pictures] is None:
            return False
    full, empty = figures[FULL_CARD_PICTURES], figures[0]
    log(f"{vendor}: full card figures: pictures={FULL_CARD_PICTURES} window_full={full['window']:.2f} "
        f"window_empty={empty['window']:.2f} requests_full={full['requests']} requests_empty={empty['requests']} "
        f"shot_full={full['landed']:.1f} shot_empty={empty['landed']:.1f} step={time.monotonic() - started:.0f}")
    missed = full["window"] > FULL_CARD_WINDOW_LIMIT * SCALE
    if missed and FULL_CARD_TARGETS == "assert":
        log(f"{vendor}: FAILED with a full card: Connect -> camera window {full['window']:.1f} s > "
            f"{FULL_CARD_WINDOW_LIMIT:.0f} s")
        return False
    log(f"{vendor}: full card: Connect -> camera window in {full['window']:.2f} s with {FULL_CARD_PICTURES} pictures "
        f"on the card, {empty['window']:.2f} s with an empty card; no listing of the card before the window; target "
        f"{'missed (reported only)' if missed else 'met'} (<= {FULL_CARD_WINDOW_LIMIT:.0f} s); step "
        f"{time.monotonic() - started:.1f} s")
    return True
