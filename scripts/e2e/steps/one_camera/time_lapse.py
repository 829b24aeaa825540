"""A time-lapse of 3 shots, started from its panel, lands its 3 files.

Alone: scripts/e2e-shipped --step time_lapse [vendor ...]
(run after the camera window, the space bar and the shot on the body, as in the whole sequence)
"""
from ...waits import wait_for

TITLE = "time-lapse"


def run(cam):
    program = cam.program
    program.open_panel("oTimerButton", "TimerWindow")
    program.type_into("oNumShotsField", "3")
    program.type_into("oInitialDelaySecondsField", "01")
    program.type_into("oShotDelaySecondsField", "02")
    program.click("oStartButton")
    cam.expected += 3
    # The program asks first (focus before every shot, the plan of the run): the user says yes to each.
    wait_for("the time-lapse's 3 pictures", lambda: program.confirm() and cam.pictures.landed(cam.expected), 60)
    program.close_panel("TimerWindow")
