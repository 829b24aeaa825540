"""A new user's first start: the folder question cancelled, a picture lands in the default folder.

The program starts as a new user starts it: empty settings, a home folder without user-dirs.dirs (its pictures folder
HOME/Pictures), no --saveFolder and no --connect (nor the full-disk shim). Over its connection window it asks, in front,
for a folder; the user answers OK, and the folder dialog ("Select Directory") opens in HOME/Pictures with "Vorlaxent"
proposed. The user presses Escape: the program says, in a message that leaves its windows usable, that pictures are
saved in HOME/Pictures/Vorlaxent, and its settings keep that folder (SaveFolderPath). The user clicks Connect and
takes a picture with the space bar: it lands there byte for byte, with no word of a picture not saved, and the
program's own Quit ends it with exit status 0.

Alone: scripts/e2e-shipped --step first_start [vendor ...]
"""
import os
import plistlib

from ..bench import Bench, camera_window
from ..common import Failure, log
from ..display import activate, x_window_at, xdotool
from ..pictures import files_in
from ..program import Program
from ..standin import free_port
from ..waits import wait_for, wait_for_optional

ASKED = "Please select a directory to save downloaded images"
NOT_SAVED = "could not be saved"


def alert_titled(program, title):
    """The alert up now whose title is `title` ({name: Entry} of what it holds), or None."""
    return next((named for named in program.alerts().values()
                 if "oTitleTextField" in named and named["oTitleTextField"].text == title), None)


def kept_folder(work):
    """The save folder the settings keep, or None while they keep none."""
    try:
        with open(os.path.join(work, "config", "Vorlaxent", "Vorlaxent.plist"), "rb") as f:
            return plistlib.load(f).get("SaveFolderPath")
    except (FileNotFoundError, plistlib.InvalidFileException):
        return None


def nothing_unsaved(program):
    """Fails on a message or a log line of a picture not saved; true otherwise (any other message is answered)."""
    said = [Program.said_by(alert) for alert in program.alerts().values()]
    if any(NOT_SAVED in text for text in said) or program.log_lines(" not saved in "):
        raise Failure(f"the program said a picture was not saved: {said} {program.log_lines(' not saved in ')}")
    return program.confirm()


def run(build, vendor, shots=None):
    """The first start as a new user, the folder dialog cancelled, one picture taken (see the header)."""
    with Bench(build, vendor, f"vx-e2e-first-{vendor}-", keep_as=f"first-start-{vendor}",
               step="first start: start", save=os.path.join("home", "Pictures", "Vorlaxent")) as bench:
        save, copies, pictures = bench.save, bench.copies, bench.pictures
        pictures_folder = os.path.dirname(save)
        port = free_port()
        standin = bench.new_standin(port)
        standin.start()
        bench.next("first start: the question for a folder")
        program = bench.start_program(port, None, connect=False)  # no --saveFolder, no --connect

        def question():
            asked = alert_titled(program, "Select Directory")
            return asked if asked and asked["JW_Alert"].front and "oOkButton" in asked else None

        asked = wait_for("the question for a folder, in front", lambda: program.alive() and question(), 60)
        if Program.said_by(asked) != ASKED or asked["oOkButton"].text != "OK":
            raise Failure(f"the question said {Program.said_by(asked)!r}, its button {asked['oOkButton'].text!r}")
        if not program.widget("oConnectButton", enabled=False):
            raise Failure("no connection window behind the question")

        def dialog():
            if question():  # not answered yet, or the click was lost
                program.answer(question(), "the user answers the question")
            return program.widget("QFileDialog", enabled=False)

        bench.next("first start: the folder dialog cancelled")
        top = wait_for("the folder dialog", lambda: program.alive() and dialog(), 20)

        def shown():  # the folder it is in, and the name proposed
            return tuple(w and w.text for w in map(lambda n: program.widget(n, False), ("lookInCombo", "fileNameEdit")))

        if not wait_for_optional(lambda: shown() == (os.path.realpath(pictures_folder), "Vorlaxent"), 5):
            raise Failure("the folder dialog opened in {!r} proposing {!r}".format(*shown()))
        log(f"{vendor}: first start: the folder dialog opened in {shown()[0]} proposing {shown()[1]!r}; Escape")
        window = wait_for("the folder dialog's window", lambda: program.alive() and x_window_at(top), 10)
        activate("the folder dialog", window, program.alive)
        xdotool("key", "Escape")
        wait_for("the folder dialog to go", lambda: program.alive() and not program.widget("QFileDialog", False), 10)

        bench.next("first start: the default folder said and kept")
        folder = os.path.realpath(save)
        told = wait_for("the message saying where pictures go",
                        lambda: program.alive() and alert_titled(program, "Save Folder"), 20)
        expected = (f"No folder was chosen: pictures are saved in {folder}. To save them elsewhere, press Choose… in "
                    "Settings.")
        if Program.said_by(told) != expected or told["JW_Alert"].front:
            raise Failure(f"the message said {Program.said_by(told)!r} (in front: {told['JW_Alert'].front}), not "
                          f"{expected!r} (not in front)")
        wait_for(f"the settings to keep {folder}", lambda: kept_folder(bench.work) == folder, 10)

        bench.next("first start: Connect, a picture with the space bar")
        program.click("oConnectButton")  # the message up, which holds no window
        camera_window(program)
        program.press_in("oCaptureButton", "space")
        wait_for(f"the picture in {folder}, byte for byte", lambda: nothing_unsaved(program) and files_in(copies)
                 and pictures.landed(1) and pictures.holds_all(copies), 30)
        if len(files_in(save)) != 1 or program.widget("oPicturesNotSavedTextField", enabled=False):
            raise Failure(f"{len(files_in(save))} files in {folder}, the picture not saved shown: "
                          f"{bool(program.widget('oPicturesNotSavedTextField', enabled=False))}")
        nothing_unsaved(program)

        bench.next("first start: quit")
        program.quit()
        bench.program = None
        bench.steps.next(None)
        log(f"{vendor}: first start: the folder question cancelled, the picture landed in {folder}")
        return True
    return False
