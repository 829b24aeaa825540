"""One camera through a user's day: every picture lands whole, through a full folder, a pulled drive and a restart.

Its parts run one after the other on one program, one stand-in and one save folder, each building on what the ones
before left (the pictures in the folder, the drive, the settings); each part is a file of its own here, in the order
of PARTS: the camera window, the space bar, a shot on the body, the save folder full, its drive pulled, a quit while
it is pulled, the first start after an earlier version with it pulled, an HDR bracket, a time-lapse, the stand-in
restarted with a new card, and a quit with a message up. The full folder comes from the build's
tools/libvx_full_disk_shim.so, preloaded into the program.

Alone: scripts/e2e-shipped --step one_camera [vendor ...]; one part of it: --step PART (the camera window, the space
bar and the shot on the body run first, as in the whole sequence).
"""
import os
import shutil
import subprocess

from ...bench import Bench
from ...common import log
from ...drive import Drive
from ...standin import free_port
from . import (camera_window, full_save_folder, hdr, pulled_drive, quit_pull_back_start, quit_with_message_up,
               shot_on_body, space_bar, standin_restarted, time_lapse, upgrade_drive_pulled)

PARTS = [camera_window, space_bar, shot_on_body, full_save_folder, pulled_drive, quit_pull_back_start,
         upgrade_drive_pulled, hdr, time_lapse, standin_restarted, quit_with_message_up]
# What every other part stands on when it runs alone.
OPENING = PARTS[:3]


class Camera(Bench):
    """What the parts share: the program, the stand-in, the save folder and its drive, and the pictures it holds."""

    def __init__(self, build, vendor, shots_folder):
        super().__init__(build, vendor, f"vx-e2e-{vendor}-", keep_as=f"one-camera-{vendor}", copies="copies-1")
        self.shots_folder = shots_folder
        self.copies = [self.copies, os.path.join(self.work, "copies-2")]
        self.port = free_port()
        self.standin = self.new_standin(self.port, self.copies[0])
        self.expected = 0  # the pictures the save folder holds

    def before_telling(self):
        if self.shots_folder and shutil.which("import"):
            os.makedirs(self.shots_folder, exist_ok=True)
            subprocess.run(["import", "-window", "root", os.path.join(self.shots_folder, f"failed-{self.vendor}.png")],
                           check=False)


def chosen_parts(names):
    """The parts to run for `names` (None: all): those named, each with the parts of the opening before it."""
    if names is None:
        return PARTS
    last = max(PARTS.index(part) for part in PARTS if part.__name__.rpartition(".")[2] in names)
    return [part for i, part in enumerate(PARTS)
            if part.__name__.rpartition(".")[2] in names or (part in OPENING and i < last)]


def run(build, vendor, shots=None, names=None):
    """The parts (every one, or those `names` names with the opening before them) on one camera; gives whether
    they passed. `shots` names a folder for screenshots, or None."""
    with Camera(build, vendor, shots) as cam:
        cam.drive = Drive(cam.work, cam.save)
        cam.standin.start()
        cam.start_program(cam.port)
        for part in chosen_parts(names):
            cam.next(part.TITLE)
            part.run(cam)
        cam.steps.next(None)
        log(f"{vendor}: {cam.expected} pictures landed whole")
        return True
    return False
