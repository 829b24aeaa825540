"""The first card back with the body on: pictures owed to a full folder land once their card is back, the link up.

With a new user's settings: BACK_LANDED_SHOTS (2) pictures land, then the save folder is full and BACK_OWED_SHOTS (2)
more are owed ("Not saved: 2" in the status bar); with the body on and the link up the card is swapped for a new one
(the stand-in's SIGUSR2). Two runs:
  room made last  nothing taken on the new card; the first card put back with the body on and the link up (SIGUSR2
                  again), then room made: the owed pictures land;
  room made first room made while the new card is in: the program says the owed pictures wait for their card, once
                  each, and BACK_SECOND_CARD_SHOTS (2) taken on it (under the first card's names) land beside the
                  first card's; the first card put back with the body on and the link up, and a picture taken on it:
                  the owed pictures land byte for byte, and so does that picture.
Each time "Not saved" clears from the status bar, every picture is in the folder once and nothing else, and the quit
asks nothing and exits 0. It prints the time from the card back to the owed pictures landed.
Not in the default run (a run of the shipped test takes it only when named): its second run fails for every vendor.
Nothing tells the program that the new card went in with the link up (its pictures share no handle with the first
card's, or their names were never told apart), so it still takes the first card for the one in the body, and sees no
reason to look for the owed pictures again when that card comes back; they land at the next connection (a quit and
a start, the body turned off and on). With the card put in while the program was away and put back with the link up,
they do land (the session tests' CardBackTest, LinkStaysUp).

Alone: scripts/e2e-shipped --step card_back_body_on [vendor ...]
(VX_E2E_KEEP_LOGS=DIR keeps both logs after a failure, and always with VX_E2E_KEEP_LOGS_ALWAYS=1.)
"""
import os
import time

from ..bench import Bench, camera_window, each_once_then_quit
from ..common import Failure, log
from ..pictures import files_in
from ..standin import free_port
from ..waits import wait_for, wait_for_optional
from .card_swap import owe_to_full_folder, waiting_for_card_said

BACK_LANDED_SHOTS = 2
BACK_OWED_SHOTS = 2
BACK_SECOND_CARD_SHOTS = 2
# The status bar's count of the pictures not saved ("Not saved: N"), shown while one is owed.
NOT_SAVED = "oPicturesNotSavedTextField"


def not_saved_shown(program):
    """What the status bar says of the pictures not saved; "" while it says nothing."""
    w = program.widget(NOT_SAVED, enabled=False)
    return w.text if w else ""


# Not in the default run: a run of the shipped test takes it only when named (see above).
DEFAULT = False


def run(build, vendor, shots=None):
    """Room made with the first card back, then while the other card is in; each must pass."""
    return all(card_back_run(build, vendor, room_last) for room_last in (True, False))


def card_back_run(build, vendor, room_last):
    """One run (see the header); `room_last`: room made only once the first card is back. Gives whether it passed."""
    title = "card back, body on" + (", room made last" if room_last else "")
    keep_as = f"card-back-{'room-last-' if room_last else ''}{vendor}"
    with Bench(build, vendor, f"vx-e2e-back-{vendor}-", keep_as=keep_as, step=f"{title}: start") as bench:
        save = bench.save
        copies = bench.copies  # both cards' pictures; a later one of a name beside it as NAME~2
        os.makedirs(save)
        port = free_port()
        pictures = bench.pictures
        standin = bench.new_standin(port, args=["--log"])
        not_saved = f" not saved in {os.path.realpath(save)}: "
        started = bench.started

        standin.start()
        bench.next(f"{title}: the first card's pictures land")
        program = bench.start_program(port)
        camera_window(program)
        for shot in range(1, BACK_LANDED_SHOTS + 1):
            standin.shoot_and_copy(copies, program.confirm, f"the first card's picture {shot}")
        first = files_in(copies)
        wait_for("the first card's pictures", lambda: program.confirm() and pictures.holds_all_of(first), 30)

        bench.next(f"{title}: the folder full, pictures owed")
        owed = owe_to_full_folder(program, standin, copies, BACK_OWED_SHOTS, not_saved)
        wait_for(f"the status bar to say Not saved: {BACK_OWED_SHOTS}",
                 lambda: program.confirm() and not_saved_shown(program) == f"Not saved: {BACK_OWED_SHOTS}", 20)

        bench.next(f"{title}: a new card in with the body on" + ("" if room_last else ", room made"))
        if standin.swap_card(program.alive) != 2:
            raise Failure("the stand-in did not put a second card in")
        if room_last:
            # The folder still full, the other card in: the owed pictures stay owed, and nothing is written.
            wait_for_optional(lambda: not program.confirm(), 2)
        else:
            os.remove(program.full_while)
            wait_for(f"the program to say that {BACK_OWED_SHOTS} pictures wait for their card",
                     lambda: program.confirm() and waiting_for_card_said(program) >= BACK_OWED_SHOTS, 30)
            for shot in range(1, BACK_SECOND_CARD_SHOTS + 1):
                standin.shoot_and_copy(copies, program.confirm, f"the second card's picture {shot}")
            second = [p for p in files_in(copies) if p not in first and p not in owed]
            wait_for("the second card's pictures", lambda: program.confirm() and pictures.holds_all_of(second), 60)
        if pictures.holds_any_of(owed):
            raise Failure("a picture of the card taken out was saved (another picture under its name taken for it?)")
        if not_saved_shown(program) != f"Not saved: {BACK_OWED_SHOTS}":
            raise Failure(f"with the owed pictures' card out the status bar says {not_saved_shown(program)!r}")

        bench.next(f"{title}: the first card back with the body on and the link up, " +
                   ("room made" if room_last else "a picture taken"))
        if standin.swap_card(program.confirm) != 1:
            raise Failure("the stand-in did not put the first card back")
        back = time.monotonic()
        before = files_in(copies)
        if room_last:
            os.remove(program.full_while)
        else:
            standin.shoot_and_copy(copies, program.confirm, "a picture on the first card, back in the body")
        latest = [p for p in files_in(copies) if p not in before]
        wait_for("the owed pictures" + (", and the one taken on the first card, back" if latest else ""),
                 lambda: program.confirm() and pictures.holds_all_of(owed + latest), 60)
        owed_landed = time.monotonic() - back
        wait_for("Not saved to clear from the status bar", lambda: program.confirm() and not not_saved_shown(program),
                 20)

        bench.next(f"{title}: every picture once, the quit asks nothing")
        # A second copy of a picture, on its way, shows meanwhile.
        each_once_then_quit(bench, files_in(copies))
        taken = len(files_in(copies))
        log(f"{vendor}: {title}: {taken}/{taken} pictures landed once, byte for byte; the "
            f"{BACK_OWED_SHOTS} owed ones {owed_landed:.1f} s after their card was back; step "
            f"{time.monotonic() - started:.1f} s")
        return True
    return False
