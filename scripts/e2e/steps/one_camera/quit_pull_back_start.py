"""The drive pulled with pictures owed, the program quit and started again once it is back: the owed pictures land.

The drive pulled again, two pictures taken on the body, the program quit (it says they are not saved yet); the drive
back under yet another device number, the program started: both land, and a picture taken then.

Alone: scripts/e2e-shipped --step quit_pull_back_start [vendor ...]
(run after the camera window, the space bar and the shot on the body, as in the whole sequence)
"""
import os
import time

from ...common import Failure, log
from ...drive import PULLED_DRIVE_SHOTS, drive_away_message, shoot_while_pulled
from ...program import Program
from ...waits import wait_for

TITLE = "quit, drive pulled, back under another number, started"


def quit_pull_back_start(vendor, build, port, work, program, standin, pictures, drive, copies, expected):
    """The drive pulled, PULLED_DRIVE_SHOTS pictures taken on the body (owed), the program quit; the drive plugged in
    again under another device number; the program started again: the owed pictures land, and so does a new one.
    Gives the program now running and the number of pictures in the save folder."""
    message = drive_away_message(os.path.realpath(drive.save))
    said_before = len(program.log_lines(message))
    shoot_while_pulled(program, standin, drive, copies)
    # Said again (the folder took files since it was said last); the user reads it and closes it, then quits.
    wait_for("the message that the drive is not connected, again",
             lambda: program.alive() and len(program.log_lines(message)) > said_before and
             program.widget("JW_Alert", enabled=False), 20)
    program.confirm()
    said = program.quit()
    owed_message = f"{PULLED_DRIVE_SHOTS} pictures are not saved yet."
    if not any(owed_message in line for line in said):
        raise Failure(f"the quit did not say {owed_message!r}")
    drive.back()
    started = time.monotonic()
    program = Program(build, port, drive.save, work)
    wait_for("the camera window after the start", lambda: program.alive() and program.widget("oCaptureButton"), 60)
    window = time.monotonic() - started
    expected += PULLED_DRIVE_SHOTS
    wait_for("the pictures owed since the drive was pulled",
             lambda: program.confirm() and pictures.landed(expected), 60)
    landed = time.monotonic() - started
    standin.shoot_on_body()
    expected += 1
    wait_for("a picture taken after the start", lambda: program.confirm() and pictures.landed(expected), 60)
    log(f"{vendor}: quit, drive pulled, back under another device number ({drive.how()}), started: "
        f"{PULLED_DRIVE_SHOTS} owed pictures landed {landed:.1f} s after the start (its camera window up after "
        f"{window:.1f} s), and a new one after them")
    return program, expected


def run(cam):
    cam.program, cam.expected = quit_pull_back_start(cam.vendor, cam.build, cam.port, cam.work, cam.program,
                                                     cam.standin, cam.pictures, cam.drive, cam.copies[0],
                                                     cam.expected)
