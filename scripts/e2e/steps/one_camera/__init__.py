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
import tempfile

from ...common import Failure, log
from ...drive import Drive
from ...logs import Steps, keep_logs, log_failure
from ...pictures import Pictures
from ...program import Program
from ...standin import StandIn, free_port
from . import (camera_window, full_save_folder, hdr, pulled_drive, quit_pull_back_start, quit_with_message_up,
               shot_on_body, space_bar, standin_restarted, time_lapse, upgrade_drive_pulled)

PARTS = [camera_window, space_bar, shot_on_body, full_save_folder, pulled_drive, quit_pull_back_start,
         upgrade_drive_pulled, hdr, time_lapse, standin_restarted, quit_with_message_up]
# What every other part stands on when it runs alone.
OPENING = PARTS[:3]


class Camera:
    """What the parts share: the program, the stand-in, the save folder and its drive, and the pictures it holds."""

    def __init__(self, build, vendor, shots_folder):
        self.build, self.vendor, self.shots_folder = build, vendor, shots_folder
        self.work = tempfile.mkdtemp(prefix=f"vx-e2e-{vendor}-")
        self.save = os.path.join(self.work, "save")
        self.copies = [os.path.join(self.work, "copies-1"), os.path.join(self.work, "copies-2")]
        self.port = free_port()
        self.pictures = Pictures(self.save, self.copies[:1])
        self.standin = StandIn(build, vendor, self.port, self.copies[0], self.work)
        self.program = None
        self.expected = 0  # the pictures the save folder holds
        self.drive = self.relay = None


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
    cam = Camera(build, vendor, shots)
    step = "start"
    steps = Steps(vendor)
    passed = False
    try:
        cam.drive = Drive(cam.work, cam.save)
        cam.standin.start()
        cam.program = Program(build, cam.port, cam.save, cam.work)
        for part in chosen_parts(names):
            step = steps.next(part.TITLE)
            part.run(cam)
        steps.next(None)
        log(f"{vendor}: {cam.expected} pictures landed whole")
        passed = True
        return True
    except Failure as e:
        if shots and shutil.which("import"):
            os.makedirs(shots, exist_ok=True)
            subprocess.run(["import", "-window", "root", os.path.join(shots, f"failed-{vendor}.png")], check=False)
        log_failure(vendor, f"at {step}: {e}", cam.pictures, cam.program, cam.work)
        return False
    finally:
        if cam.program:
            cam.program.stop()
        cam.standin.kill()
        if cam.relay:
            cam.relay.close()
        if cam.drive:
            cam.drive.release()
        keep_logs(cam.work, f"one-camera-{vendor}", passed)
        shutil.rmtree(cam.work, ignore_errors=True)
