"""The program started with --connect comes up with its camera window.

Alone: scripts/e2e-shipped --step camera_window [vendor ...]
"""
from ...waits import wait_for

TITLE = "camera window"


def run(cam):
    program = cam.program
    wait_for("the camera window", lambda: program.alive() and program.widget("oCaptureButton"), 60)
