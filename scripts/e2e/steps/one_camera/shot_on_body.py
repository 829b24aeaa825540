"""A picture taken on the body (the stand-in's SIGUSR1) lands in the save folder.

Alone: scripts/e2e-shipped --step shot_on_body [vendor ...] (run after the camera window and the space bar)
"""
from ...waits import wait_for

TITLE = "shot on the body"


def run(cam):
    cam.standin.shoot_on_body()
    cam.expected += 1
    wait_for("the body's picture in the save folder", lambda: cam.pictures.landed(cam.expected), 30)
