"""An HDR bracket of 3 shots, started from its panel, lands its 3 files.

Alone: scripts/e2e-shipped --step hdr [vendor ...]
(run after the camera window, the space bar and the shot on the body, as in the whole sequence)
"""
from ...waits import wait_for

TITLE = "HDR"


def run(cam):
    program = cam.program
    program.open_panel("oHdrButton", "HdrWindow")
    program.open_panel("oNumShotsButton", "PropertyValuesView")
    # The choice closes the picker; the panel stays (an Escape once the picker is gone would close the panel).
    program.click("text:3")
    wait_for("the shots picker to close", lambda: not program.widget("PropertyValuesView", enabled=False), 20)
    program.click("oStartButton")
    cam.expected += 3
    wait_for("the HDR bracket's 3 pictures", lambda: program.confirm() and cam.pictures.landed(cam.expected), 60)
    program.close_panel("HdrWindow")
