"""Two cameras: pictures owed when the program quit land when their camera comes back after another camera's session.

Two stand-ins, each its own serial number: the save folder full, pictures taken on the first body; with the time-lapse
panel open the quit's question comes up on top and is cancelled with Escape and with its close box, the program
running on with its windows; the program quit through its own Quit (it says how many pictures are not saved yet, the
user answers Quit); the program started with the second body, which is asked for none of them, and quit; room made;
the program started with the first body again: every picture lands byte for byte, and the program exits with 0 at
every quit.

Alone: scripts/e2e-shipped --step two_cameras [vendor ...]
"""
import os
import time

from ..bench import Bench, camera_window
from ..common import Failure, log
from ..display import activate, question_window, topmost_of, xdotool
from ..pictures import files_in
from ..standin import free_port
from ..waits import wait_for, wait_for_optional

# Pictures the first of two bodies takes while the save folder is full, owed across the quit and the other body.
TWO_CAMERA_SHOTS = 3


def cancel_quit_question(vendor, program):
    """With pictures owed and the time-lapse panel open, the quit asks Quit or Cancel, its question on top of every
    window of the program, the panel's too. Escape, typed to whatever has the keyboard, goes back to the windows; so
    does its close box (the window manager's close, Alt+F4 under openbox): the program runs on with its camera window
    and the panel, and asks again at the next quit. Gives the step's time."""
    started = time.monotonic()
    program.open_panel("oTimerButton", "TimerWindow")
    for how in ("Escape", "its close box"):
        # Typed to the camera window or the panel, whichever has the keyboard: the Quit answers in both.
        xdotool("key", "ctrl+q")
        wait_for("the quit's question", lambda: program.alive() and program.widget("oCancelButton"), 20)
        question = wait_for("the question's window", lambda: question_window(program), 10)
        on_top = wait_for_optional(lambda: topmost_of(program) == question, 5)
        if not on_top:
            raise Failure(f"the quit's question is not on top of the program's windows ({topmost_of(program)} is)")
        if how == "Escape":
            xdotool("key", "Escape")
        else:
            activate("the question's window", question, program.alive)
            xdotool("key", "alt+F4")
        wait_for(f"the question to go at {how}", lambda: program.alive() and not program.widget("oCancelButton"), 10)
        # The program runs on: it does not end a moment later, and its windows are back.
        if wait_for_optional(lambda: program.proc.poll() is not None, 2):
            raise Failure(f"the program ended after the question was answered with {how}")
        wait_for(f"the camera window and the panel after {how}",
                 lambda: program.alive() and program.widget("oCaptureButton") and
                 program.widget("TimerWindow", enabled=False), 10)
        log(f"{vendor}: the quit's question answered with {how}: the program runs on with its windows")
    program.close_panel("TimerWindow")
    took = time.monotonic() - started
    log(f"{vendor}: the quit's question above the time-lapse panel, cancelled twice: step {took:.1f} s")
    return took


def run(build, vendor, shots=None):
    """Two bodies, each its own serial number. The save folder is full while the first takes TWO_CAMERA_SHOTS
    pictures; the program is quit through its own Quit, saying how many are not saved yet. The program is started
    with the second body, which is asked for none of them (nothing is tried into the folder), and quit: the same
    pictures are still owed. Room is made, the program is started with the first body again, and every picture it
    took lands byte for byte. Every quit ends with exit status 0."""
    with Bench(build, vendor, f"vx-e2e-two-{vendor}-", step="two cameras: start", copies="copies-first") as bench:
        save, copies, pictures = bench.save, bench.copies, bench.pictures
        full_while = os.path.join(bench.work, "save-folder-full")
        first = bench.new_standin(free_port(), picture_seed=0, serial="VXE2E-FIRST-0001")
        second = bench.new_standin(free_port(), os.path.join(bench.work, "copies-second"), picture_seed=3,
                               serial="VXE2E-SECOND-0002")
        started = bench.started
        first.start()
        second.start()
        os.makedirs(save, exist_ok=True)
        folder = os.path.realpath(save)
        not_saved = f" not saved in {folder}: "
        open(full_while, "w").close()  # the disk is full from the start

        bench.next("two cameras: the first body, the folder full")
        program = bench.start_program(first.args[first.args.index("--port") + 1], full_while=full_while)
        camera_window(program)
        for shot in range(1, TWO_CAMERA_SHOTS + 1):
            first.shoot_on_body()
            wait_for(f"the first body's picture {shot}", lambda: program.alive() and len(files_in(copies)) >= shot, 30)
        wait_for(f"{TWO_CAMERA_SHOTS} pictures not saved",
                 lambda: program.alive() and len(program.log_lines(not_saved)) >= TWO_CAMERA_SHOTS, 60)
        wait_for("the message that the disk is full",
                 lambda: program.alive() and program.widget("JW_Alert", enabled=False), 20)
        program.confirm()  # the user reads it and closes it
        if files_in(save):
            raise Failure("a picture reached the full save folder")

        bench.next("two cameras: the quit's question cancelled")
        cancel_quit_question(vendor, program)

        bench.next("two cameras: quit with pictures owed")
        owed_message = (f"{TWO_CAMERA_SHOTS} pictures are not saved yet. "
                        "They will be fetched the next time their camera connects.")
        said = program.quit()
        if not any(owed_message in line for line in said):
            raise Failure(f"the quit did not say {owed_message!r}")

        bench.next("two cameras: the second body")
        tried_before = len(program.log_lines(not_saved))
        program = bench.start_program(second.args[second.args.index("--port") + 1], full_while=full_while)
        camera_window(program, "the second body's camera window")
        # Its session settles (the looks at its card, the fetch of what is owed): nothing of the first body's is
        # asked of it, so nothing is tried into the folder.
        wait_for_optional(lambda: not program.alive() or len(program.log_lines(not_saved)) > tried_before, 5)
        if len(program.log_lines(not_saved)) != tried_before:
            raise Failure("the second body was asked for the first body's pictures")
        said = program.quit()
        if not any(owed_message in line for line in said):
            raise Failure(f"the quit after the second body did not say {owed_message!r}")

        bench.next("two cameras: room made, the first body back")
        os.remove(full_while)
        room_made = time.monotonic()
        program = bench.start_program(first.args[first.args.index("--port") + 1], full_while=full_while)
        wait_for("the first body's pictures owed since the folder was full",
                 lambda: program.confirm() and pictures.landed(TWO_CAMERA_SHOTS) and pictures.holds_all(copies), 60)
        landed = time.monotonic() - room_made
        if len(files_in(save)) != TWO_CAMERA_SHOTS:
            raise Failure(f"{len(files_in(save))} files in the save folder, {TWO_CAMERA_SHOTS} expected")
        said = program.quit()
        if any("not saved yet" in line for line in said):
            raise Failure("the last quit said pictures were not saved")
        bench.program = None
        bench.steps.next(None)
        log(f"{vendor}: two cameras: {TWO_CAMERA_SHOTS} pictures owed across a quit and another body landed "
            f"{landed:.1f} s after the program came back with room made; step {time.monotonic() - started:.1f} s")
        return True
    return False
