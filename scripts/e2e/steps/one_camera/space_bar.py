"""A press of the space bar in the camera window takes a picture, and it lands in the save folder.

Alone: scripts/e2e-shipped --step space_bar [vendor ...] (run after the camera window)
"""
from ...waits import wait_for

TITLE = "space bar"


def run(cam):
    cam.program.press_in("oCaptureButton", "space")
    cam.expected += 1
    wait_for("the space bar's picture in the save folder", lambda: cam.pictures.landed(cam.expected), 30)
