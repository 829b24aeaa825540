"""The save folder's drive pulled: pictures taken on the body are written nowhere, and land once it is back.

The save folder is the mount point of a drive (a small tmpfs mounted there, where the machine lets the test mount;
else the shim plays the table of mounts; VX_E2E_NO_MOUNT=1 takes the shim all the same): the drive is pulled, two
pictures taken on the body reach no file, nothing is written under the mount point, the program says once that its
drive is not connected and what to do; the drive comes back under another device number and both land on it, with
no further picture taken.

Alone: scripts/e2e-shipped --step pulled_drive [vendor ...]
(run after the camera window, the space bar and the shot on the body, as in the whole sequence)
"""
import os
import time

from ...common import Failure, log
from ...drive import PULLED_DRIVE_SHOTS, drive_away_message, shoot_while_pulled
from ...waits import wait_for

TITLE = "pulled drive"


def pulled_drive(vendor, program, standin, pictures, drive, copies, expected):
    """The drive the save folder is on is pulled: PULLED_DRIVE_SHOTS pictures taken on the body are written nowhere,
    not under the mount point either, and the program says once why the folder there is refused and what to do; the
    drive comes back under another device number, and they land on it by themselves, byte for byte. Gives the
    number of pictures then in the save folder."""
    message = drive_away_message(os.path.realpath(drive.save))
    shoot_while_pulled(program, standin, drive, copies)
    wait_for("the message that the drive is not connected",
             lambda: program.alive() and program.log_lines(message) and program.widget("JW_Alert", enabled=False), 20)
    drive.back()
    back = time.monotonic()
    expected += PULLED_DRIVE_SHOTS
    wait_for("the pictures owed while the drive was pulled", lambda: program.alive() and pictures.landed(expected), 60)
    log(f"{vendor}: pulled drive ({drive.how()}): drive back under another device number -> "
        f"{PULLED_DRIVE_SHOTS} owed pictures landed in {time.monotonic() - back:.1f} s")
    said = len(program.log_lines(message))
    if said != 1:
        raise Failure(f"the pulled drive was said {said} times")
    program.confirm()
    return expected


def run(cam):
    cam.expected = pulled_drive(cam.vendor, cam.program, cam.standin, cam.pictures, cam.drive, cam.copies[0],
                                cam.expected)
