"""The save folder full: pictures taken on the body reach no file and the program says so once; room made, all land.

A preloaded shim fails the program's writes with ENOSPC: FULL_FOLDER_SHOTS (6) pictures taken on the body reach no file
and the program says so once; room is made, a seventh picture is taken, and all seven land. VX_E2E_FULL_SECONDS
(default 0) keeps the save folder full that long before room is made; the time from room made to every owed
picture landed is logged.

Alone: scripts/e2e-shipped --step full_save_folder [vendor ...]
(run after the camera window, the space bar and the shot on the body, as in the whole sequence)
"""
import os
import time

from ...common import Failure, log
from ...pictures import files_in
from ...waits import wait_for

TITLE = "full save folder"
# Pictures taken on the body while the save folder is full.
FULL_FOLDER_SHOTS = 6
# How long the save folder stays full before room is made, beyond the time its pictures take to fail.
FULL_SECONDS = float(os.environ.get("VX_E2E_FULL_SECONDS", "0"))


def full_save_folder(vendor, program, standin, pictures, save, copies, expected):
    """The save folder is full: FULL_FOLDER_SHOTS pictures taken on the body reach no file, and the program says so
    once, naming the folder and the reason; room is made, one more picture is taken, and it lands with every one
    owed, byte for byte. Gives the number of pictures then in the save folder."""
    started = time.monotonic()
    folder = os.path.realpath(save)
    message = (f"Pictures could not be saved in \u201c{folder}\u201d: the disk is full. "
               "The pictures not saved will be fetched once the folder takes files again.")
    open(program.full_while, "w").close()
    held = len(files_in(copies))
    for shot in range(1, FULL_FOLDER_SHOTS + 1):
        standin.shoot_on_body()
        wait_for(f"the body's picture {shot} while the folder is full",
                 lambda: program.alive() and len(files_in(copies)) >= held + shot, 30)
    # Each was fetched and not saved (the program logs each), and the user was told.
    wait_for(f"{FULL_FOLDER_SHOTS} pictures not saved",
             lambda: program.alive() and len(program.log_lines(f" not saved in {folder}: ")) >= FULL_FOLDER_SHOTS, 60)
    wait_for("the message that the disk is full",
             lambda: program.alive() and program.log_lines(message) and program.widget("JW_Alert", enabled=False), 20)
    saved = files_in(save)
    if len(saved) != expected:
        raise Failure(f"{len(saved) - expected} pictures reached the full save folder")
    if FULL_SECONDS > 0:
        tried = len(program.log_lines(f" not saved in {folder}: "))
        log(f"{vendor}: the save folder stays full for {FULL_SECONDS:.0f} s")
        time.sleep(FULL_SECONDS)
        asked = len(program.log_lines(f" not saved in {folder}: ")) - tried
        if asked:
            raise Failure(f"{asked} downloads asked for nothing while the folder was full")
    full_for = time.monotonic() - started
    os.remove(program.full_while)  # room is made
    made_room = time.monotonic()
    # The owed pictures land by themselves: no further picture is needed to have them asked for again.
    expected += FULL_FOLDER_SHOTS
    wait_for("the pictures owed since the folder was full", lambda: program.alive() and pictures.landed(expected), 60)
    log(f"{vendor}: full save folder for {full_for:.0f} s: room made -> {FULL_FOLDER_SHOTS} owed pictures landed in "
        f"{time.monotonic() - made_room:.1f} s")
    standin.shoot_on_body()
    expected += 1
    wait_for("a picture taken once room was made", lambda: program.alive() and pictures.landed(expected), 60)
    said = len(program.log_lines(message))
    if said != 1:
        raise Failure(f"the full folder was said {said} times")
    program.confirm()  # the message closed, as the user does
    log(f"{vendor}: full save folder: {FULL_FOLDER_SHOTS} + 1 pictures landed in {time.monotonic() - started:.1f} s")
    return expected


def run(cam):
    cam.expected = full_save_folder(cam.vendor, cam.program, cam.standin, cam.pictures, cam.save, cam.copies[0],
                                    cam.expected)
