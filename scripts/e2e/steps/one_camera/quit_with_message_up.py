"""The program quit with a message up ends with exit status 0.

The folder full once more, its message up (room made, the picture landed): Ctrl+Q quits with exit status 0, and
asks nothing, as nothing is owed.

Alone: scripts/e2e-shipped --step quit_with_message_up [vendor ...]
(run after the camera window, the space bar and the shot on the body, as in the whole sequence)
"""
import os

from ...common import Failure, log
from ...waits import wait_for, wait_for_optional

TITLE = "quit with a message up"


def quit_with_message_up(vendor, program, standin, pictures, save, expected):
    """The save folder full once more: the message that says so comes up, room is made and the picture lands with
    the message still up; the user quits with Ctrl+Q, and the program ends with status 0 (its messages go with it)."""
    folder = os.path.realpath(save)
    message = f"Pictures could not be saved in \u201c{folder}\u201d: the disk is full."
    said = len(program.log_lines(message))
    open(program.full_while, "w").close()
    standin.shoot_on_body()
    wait_for("the message that the disk is full, again",
             lambda: program.alive() and len(program.log_lines(message)) > said and
             program.widget("JW_Alert", enabled=False), 60)
    os.remove(program.full_while)  # room is made
    expected += 1
    wait_for("the picture owed since the folder was full", lambda: program.alive() and pictures.landed(expected), 60)
    # Its file in the folder is not yet the picture saved: the program counts it owed until the save has synced
    # and noted it, and a quit in between rightly asks. The user quits once the status bar no longer counts it.
    wait_for("the status bar to count no picture not saved",
             lambda: program.alive() and not program.widget("oPicturesNotSavedTextField", enabled=False), 20)
    if not program.widget("JW_Alert", enabled=False):
        raise Failure("the message that the disk is full was closed without the user")
    before = len(program.log_lines(""))
    program.press_in("oCaptureButton", "ctrl+q")

    # Nothing is owed: the quit asks nothing. Its question, if it comes, is not answered but reported with what it
    # said.
    ended = wait_for_optional(lambda: program.proc.poll() is not None or next(
        (a for a in program.alerts().values() if program.is_quit_question(a)), None), 30)
    if ended is None:
        raise Failure("the program did not quit at Ctrl+Q")
    if ended is not True:
        said = [line.strip() for line in program.log_lines("")[before:] if "not saved yet" in line]
        raise Failure(f"the quit asked its question with nothing owed: {program.said_by(ended)!r} (the program's "
                      f"lines on it: {said})")
    status = program.proc.returncode
    if status != 0:
        raise Failure(f"the program quit with a message up exited with {status}")
    log(f"{vendor}: quit with a message up: exit status 0")
    return expected


def run(cam):
    cam.expected = quit_with_message_up(cam.vendor, cam.program, cam.standin, cam.pictures, cam.save, cam.expected)
    if not cam.pictures.holds_all(cam.copies[1]):
        raise Failure("a picture is missing after the quit")
