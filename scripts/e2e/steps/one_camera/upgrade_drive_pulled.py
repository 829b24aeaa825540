"""The first start after an earlier version, with the drive pulled: its pictures land once the drive is back.

The program quit, its settings made those of an earlier version (the drive's device number kept, no mount), the
drive pulled, the program started: two pictures taken on the body reach no file, nothing is written under the
mount point, the program says once that its drive is not connected; the drive back under the number kept: both
land, and the mount is kept in the settings in place of the number.

Alone: scripts/e2e-shipped --step upgrade_drive_pulled [vendor ...]
(run after the camera window, the space bar and the shot on the body, as in the whole sequence)
"""
import os
import plistlib
import time

from ...common import Failure, log
from ...drive import PULLED_DRIVE_SHOTS, drive_away_message, shoot_while_pulled
from ...program import Program
from ...waits import wait_for

TITLE = "upgrade, drive pulled"


def upgrade_with_drive_pulled(vendor, build, port, work, program, standin, pictures, drive, copies, expected):
    """The first start after an earlier version that kept the save folder by its device number alone, with its drive
    pulled: PULLED_DRIVE_SHOTS pictures taken on the body are written nowhere, not under the mount point either, and
    the program says once that its drive is not connected; the drive back under the number kept, they land by
    themselves, and the settings keep the mount in place of the number. Gives the program now running and the number
    of pictures in the save folder."""
    folder = os.path.realpath(drive.save)
    message = drive_away_message(folder)
    number = drive.number_seen()
    said_before = len(program.log_lines(message))
    program.quit()
    settings_file = os.path.join(work, "config", "Vorlaxent", "Vorlaxent.plist")
    with open(settings_file, "rb") as f:
        settings = plistlib.load(f)
    settings.pop("SaveFolderMount", None)
    settings["SaveFolderDrive"] = number
    with open(settings_file, "wb") as f:
        plistlib.dump(settings, f)
    drive.pull()
    started = time.monotonic()
    program = Program(build, port, drive.save, work)
    wait_for("the camera window after the start", lambda: program.alive() and program.widget("oCaptureButton"), 60)
    # The offer to load the session kept is answered as the user does, before the body takes its pictures.
    offer = "Would you like to load the previous session?"

    def offered():
        return any(program.said_by(a) == offer for a in program.alerts().values())
    wait_for("the offer to load the previous session", lambda: program.alive() and offered(), 30)
    wait_for("the offer answered", lambda: program.confirm() and not offered(), 20)
    shoot_while_pulled(program, standin, drive, copies, pull=False)
    wait_for("the message that the drive is not connected",
             lambda: program.alive() and len(program.log_lines(message)) > said_before and
             program.widget("JW_Alert", enabled=False), 20)
    drive.back_same()
    back = time.monotonic()
    expected += PULLED_DRIVE_SHOTS
    wait_for("the pictures owed while the drive was pulled", lambda: program.confirm() and pictures.landed(expected), 60)
    said = len(program.log_lines(message)) - said_before
    if said != 1:
        raise Failure(f"the pulled drive was said {said} times")
    program.confirm()

    def kept():
        try:
            with open(settings_file, "rb") as f:
                now = plistlib.load(f)
        except (OSError, ValueError, plistlib.InvalidFileException):
            return False  # read while the program replaced it
        return now.get("SaveFolderMount") == folder and "SaveFolderDrive" not in now
    wait_for("the mount kept in place of the device number", kept, 20)
    log(f"{vendor}: upgrade with the drive pulled ({drive.how()}): {PULLED_DRIVE_SHOTS} owed pictures landed "
        f"{time.monotonic() - back:.1f} s after the drive was back; step {time.monotonic() - started:.1f} s")
    return program, expected


def run(cam):
    cam.program, cam.expected = upgrade_with_drive_pulled(cam.vendor, cam.build, cam.port, cam.work, cam.program,
                                                          cam.standin, cam.pictures, cam.drive, cam.copies[0],
                                                          cam.expected)
