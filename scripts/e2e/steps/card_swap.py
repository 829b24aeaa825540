"""A card swap: pictures owed to a full folder wait for their card, and land once it is back.

The stand-in's SIGUSR2 swaps the body's card for the other of two. SWAP_LANDED_SHOTS (2) pictures land,
SWAP_OWED_SHOTS (2) are owed to the full folder; the card is swapped for a new one and room made: the program says the
owed pictures wait for their card, once each. SWAP_SECOND_CARD_SHOTS (4) taken on the new card, numbered from the first
again (the first card's names, the owed ones' among them), land beside the first card's, byte for byte, none written
over, and the owed ones do not; the quit's question counts them (2), the user quits; the first card put back, the
program started: the owed ones land byte for byte, and a picture taken then (numbered after the first card's). Every
picture is in the folder once and nothing else; the last quit asks nothing; every quit exits 0.
VX_E2E_SWAP_SHOTS_WHILE_FULL=1 takes the new card's pictures while the folder is still full (room made after them).

Alone: scripts/e2e-shipped --step card_swap [vendor ...]
"""
import collections
import os
import re
import time

from ..bench import Bench, camera_window
from ..common import Failure, log
from ..pictures import digest, files_in
from ..standin import free_port
from ..waits import wait_for, wait_for_optional

# A card swap with pictures owed: the first card's pictures that land, those owed to the full folder, and the
# second card's (numbered from the first again: their names are those of the first card's, owed ones among them).
SWAP_LANDED_SHOTS = 2
SWAP_OWED_SHOTS = 2
SWAP_SECOND_CARD_SHOTS = SWAP_LANDED_SHOTS + SWAP_OWED_SHOTS
# VX_E2E_SWAP_SHOTS_WHILE_FULL=1 takes the second card's pictures while the folder is still full (room made after).
SWAP_SHOTS_WHILE_FULL = os.environ.get("VX_E2E_SWAP_SHOTS_WHILE_FULL") == "1"


def waiting_for_card_said(program):
    """How many pictures the program said wait for their card (its messages, each naming one or counting several)."""
    said = 0
    for line in program.log_lines(" not saved yet"):
        if "the card in the camera now does not hold it" in line:
            said += 1
        elif (several := re.search(r"(\d+) pictures not saved yet are on a card that is not in the camera now", line)):
            said += int(several.group(1))
    return said


def owe_to_full_folder(program, standin, copies, count, not_saved):
    """The save folder full, `count` pictures taken on the body (each among the stand-in's `copies`); waits until the
    program has logged each as `not_saved`. Gives their copies."""
    before = files_in(copies)
    open(program.full_while, "w").close()
    for shot in range(1, count + 1):
        standin.shoot_and_copy(copies, program.alive, f"the first card's picture owed {shot}")
    owed = [p for p in files_in(copies) if p not in before]
    wait_for(f"{count} pictures not saved", lambda: program.alive() and len(program.log_lines(not_saved)) >= count, 60)
    return owed


def run(build, vendor, shots=None):
    """A card swapped with pictures owed whose names the new card's pictures take. On the first card
    SWAP_LANDED_SHOTS pictures land, then the save folder is full and SWAP_OWED_SHOTS more are owed. The card is
    swapped (the stand-in's SIGUSR2: a new, empty card, numbered from the first again) and room is made: the program
    finds the owed pictures gone from the card and says they wait for their card (once each). SWAP_SECOND_CARD_SHOTS
    are taken on the new card: their names are those of every picture of the first card, the owed ones' among them
    (a body that numbers its files per card gives them the first card's sizes too: only their first bytes tell them
    apart). They land beside the first card's pictures, byte for byte, none written over; the owed ones do not land.
    The quit's question counts the owed ones, and the user quits. The first card is put back (SIGUSR2 again) and the
    program started: the owed pictures land byte for byte, and so does a picture taken then (numbered after the first
    card's). Every picture the body took is in the save folder once, nothing else; the last quit asks nothing; every
    quit exits 0. With VX_E2E_SWAP_SHOTS_WHILE_FULL=1 the new card's pictures are taken while the folder is still
    full, and room is made after them. Gives whether it passed."""
    with Bench(build, vendor, f"vx-e2e-swap-{vendor}-", keep_as=f"card-swap-{vendor}",
               step="card swap: start") as bench:
        save = bench.save
        copies = bench.copies  # both cards' pictures; a later one of a name beside it as NAME~2
        os.makedirs(save)
        port = free_port()
        standin = bench.new_standin(port, args=["--log"])
        folder = os.path.realpath(save)
        not_saved = f" not saved in {folder}: "
        started = bench.started

        def saved_digests():
            return collections.Counter(digest(p) for p in files_in(save) if not p.endswith((".partial", ".tmp")))

        def in_folder(paths):
            saved = saved_digests()
            return all(saved[digest(p)] >= 1 for p in paths)

        def owed_said(program):
            """Waits until the program has said that the owed pictures wait for their card, once each; gives how
            many."""
            wait_for(f"the program to say that {SWAP_OWED_SHOTS} pictures wait for their card",
                     lambda: program.confirm() and waiting_for_card_said(program) >= SWAP_OWED_SHOTS, 30)
            said = waiting_for_card_said(program)
            if said != SWAP_OWED_SHOTS:
                raise Failure(f"{said} pictures said to wait for their card, {SWAP_OWED_SHOTS} owed")
            return said

        standin.start()
        bench.next("card swap: the first card's pictures land")
        program = bench.start_program(port)
        camera_window(program)
        for shot in range(1, SWAP_LANDED_SHOTS + 1):
            standin.shoot_and_copy(copies, program.alive, f"the first card's picture {shot}")
        landed_first = files_in(copies)
        wait_for("the first card's pictures", lambda: program.alive() and in_folder(landed_first), 30)

        bench.next("card swap: the folder full, pictures owed")
        owed = owe_to_full_folder(program, standin, copies, SWAP_OWED_SHOTS, not_saved)
        wait_for("the message that the disk is full", lambda: program.alive() and program.widget("JW_Alert"), 20)
        program.confirm()  # read and closed

        bench.next("card swap: the card swapped" + (", the new card's pictures taken while the folder is full"
                                                     if SWAP_SHOTS_WHILE_FULL else ", room made"))
        if standin.swap_card(program.alive) != 2:
            raise Failure("the stand-in did not put a second card in")
        made_room = None
        if not SWAP_SHOTS_WHILE_FULL:
            os.remove(program.full_while)
            made_room = time.monotonic()
            owed_said(program)
        tried = len(program.log_lines(not_saved))
        for shot in range(1, SWAP_SECOND_CARD_SHOTS + 1):
            standin.shoot_and_copy(copies, program.confirm, f"the second card's picture {shot}")
        second = [p for p in files_in(copies) if p not in landed_first and p not in owed]
        clashing = sorted(os.path.basename(p) for p in second if "~" in os.path.basename(p))
        if len(clashing) != SWAP_SECOND_CARD_SHOTS:
            raise Failure(f"the second card's pictures do not take the first card's names: {clashing}")
        if SWAP_SHOTS_WHILE_FULL:
            wait_for(f"the second card's {SWAP_SECOND_CARD_SHOTS} pictures not saved",
                     lambda: program.confirm() and len(program.log_lines(not_saved)) >= tried + SWAP_SECOND_CARD_SHOTS,
                     60)
            if saved_digests() != collections.Counter(digest(p) for p in landed_first):
                raise Failure("the save folder changed while it was full")
            os.remove(program.full_while)
            made_room = time.monotonic()

        bench.next("card swap: the new card's pictures land, the owed ones wait for their card")
        wait_for("the second card's pictures", lambda: program.confirm() and in_folder(second), 60)
        second_landed = time.monotonic() - made_room
        said = owed_said(program)
        program.confirm()  # OK: they go on waiting
        if any(saved_digests()[digest(p)] for p in owed):
            raise Failure("a picture of the card taken out was saved (another picture under its name taken for it?)")
        if not in_folder(landed_first):
            raise Failure("a picture that had landed was written over")
        names = sorted(os.path.basename(p) for p in files_in(save))
        log(f"{vendor}: card swap: the new card's {SWAP_SECOND_CARD_SHOTS} pictures landed {second_landed:.1f} s after "
            f"room was made; the save folder holds {' '.join(names)}; {said} owed pictures wait for their card")

        bench.next("card swap: the quit counts the pictures waiting for their card")
        owed_message = f"{SWAP_OWED_SHOTS} pictures are not saved yet."
        lines = program.quit()
        if not any(owed_message in line for line in lines):
            raise Failure(f"the quit did not say {owed_message!r}: {[l.strip() for l in lines if 'saved' in l]}")

        bench.next("card swap: the first card put back, the program started: the owed pictures land")
        if standin.swap_card(lambda: True) != 1:
            raise Failure("the stand-in did not put the first card back")
        back = time.monotonic()
        program = bench.start_program(port)
        camera_window(program)
        wait_for("the owed pictures of the first card, back in the body", lambda: program.confirm() and in_folder(owed),
                 60)
        owed_landed = time.monotonic() - back
        before = files_in(copies)
        standin.shoot_and_copy(copies, program.confirm, "a picture on the first card, back in the body")
        wait_for("the picture taken on the first card, back", lambda: program.confirm() and in_folder(files_in(copies)),
                 60)
        # Numbered after the first card's pictures, as the body numbers on the card it holds.
        latest = os.path.basename(next(p for p in files_in(copies) if p not in before))
        number = re.search(r"\d+", latest)
        if "~" in latest or not number or int(number.group(0)) != SWAP_LANDED_SHOTS + SWAP_OWED_SHOTS + 1:
            raise Failure(f"the picture taken on the first card, back, is named {latest}")

        bench.next("card swap: every picture once, the quit asks nothing")
        # What may still be on its way (a second copy of a picture) shows in the folder before the user quits.
        wait_for_optional(lambda: not program.confirm(), 2)
        saved = saved_digests()
        taken = {digest(p): os.path.basename(p) for p in files_in(copies)}
        twice = sorted(name for d, name in taken.items() if saved[d] > 1)
        strangers = sorted(os.path.basename(p) for p in files_in(save) if digest(p) not in taken)
        if twice or strangers or len(taken) != len(files_in(copies)):
            raise Failure(f"in the save folder more than once: {twice}; no picture the body took: {strangers}")
        lines = program.quit()
        if any("not saved yet" in line for line in lines):
            raise Failure(f"the last quit said pictures were not saved: {[l.strip() for l in lines if 'saved' in l]}")
        bench.program = None
        bench.steps.next(None)
        log(f"{vendor}: card swap: {len(taken)} pictures of two cards landed once each, byte for byte; the "
            f"{SWAP_OWED_SHOTS} owed ones {owed_landed:.1f} s after their card was back; step "
            f"{time.monotonic() - started:.1f} s")
        return True
    return False
