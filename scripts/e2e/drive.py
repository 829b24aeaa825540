"""The save folder as the mount point of a drive that is pulled and comes back, and the pictures taken on the
body while it is pulled."""
import os
import shutil
import subprocess
import tempfile

from .common import Failure
from .pictures import files_in
from .waits import wait_for

# Pictures taken on the body while the save folder's drive is pulled.
PULLED_DRIVE_SHOTS = 2


def can_mount():
    """Whether this machine lets the test mount a small file system (root, and mounts allowed; VX_E2E_NO_MOUNT=1
    takes the shim's answer all the same)."""
    if os.environ.get("VX_E2E_NO_MOUNT") == "1" or os.geteuid() != 0 or not shutil.which("mount"):
        return False
    probe = tempfile.mkdtemp(prefix="vx-e2e-mount-")
    try:
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", probe], capture_output=True).returncode:
            return False
        subprocess.run(["umount", probe], capture_output=True)
        return True
    finally:
        os.rmdir(probe)


class Drive:
    """The save folder as the mount point of a drive that keeps its files while it is pulled and comes back, as a drive
    plugged in again does, under another device number (the system names it anew; the old number is still held).
    Where the machine lets the test mount: a small tmpfs mounted at the save folder; pulled, it is held at another
    place (its number with it) and the save folder is the empty folder below; back, a new tmpfs (a new number) is
    mounted there with the same files. Without mounts, the shim plays it: a mount at the folder in the table of mounts
    while the drive is attached, under the number the file "<away>.number" holds."""

    def __init__(self, work, save):
        self.save = save
        self.mounted = can_mount()
        self.held = os.path.join(work, "drive-held")
        # The shim's control file (the Program's, in the same work folder): the drive is pulled while it exists.
        self.away_while = os.path.join(work, "save-folder-drive-away")
        self.number = 0
        os.makedirs(save, exist_ok=True)
        if self.mounted:
            os.makedirs(self.held, exist_ok=True)
            subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256m", "tmpfs", self.save], check=True)
        else:
            self._number_anew()

    def _number_anew(self):
        self.number += 1
        with open(self.away_while + ".number", "w") as f:
            f.write(f"250:{self.number}\n")

    def device(self):
        return os.stat(self.save).st_dev

    def pull(self):
        if self.mounted:
            subprocess.run(["mount", "--bind", self.save, self.held], check=True)
            subprocess.run(["umount", self.save], check=True)
        else:
            open(self.away_while, "w").close()

    def back(self):
        """The same drive, with the same files, at the same place, under another device number."""
        if self.mounted:
            before = os.stat(self.held).st_dev
            subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256m", "tmpfs", self.save], check=True)
            subprocess.run(["cp", "-a", self.held + "/.", self.save], check=True)
            subprocess.run(["umount", self.held], check=True)
            if self.device() == before:
                raise Failure("the drive came back under the same device number")
        else:
            self._number_anew()
            if os.path.exists(self.away_while):
                os.remove(self.away_while)

    def number_seen(self):
        """The device number the program finds the folder on while the drive is attached."""
        return self.device() if self.mounted else os.makedev(250, self.number)

    def back_same(self):
        """The same drive back under the number it had (its mount put back; the shim keeps its number)."""
        if self.mounted:
            subprocess.run(["mount", "--bind", self.held, self.save], check=True)
            subprocess.run(["umount", self.held], check=True)
        elif os.path.exists(self.away_while):
            os.remove(self.away_while)

    def how(self):
        return "a tmpfs mount" if self.mounted else "the shim"

    def release(self):
        if self.mounted:
            subprocess.run(["umount", self.save], capture_output=True)
            subprocess.run(["umount", self.held], capture_output=True)


def drive_away_message(folder):
    return (f"Pictures could not be saved in \u201c{folder}\u201d: its drive is not connected (what stands at its place "
            "is the empty folder the drive was mounted on, where nothing is saved); connect the drive again, or "
            "choose another folder in Settings. The pictures not saved will be fetched once the folder takes files "
            "again.")


def shoot_while_pulled(program, standin, drive, copies, pull=True):
    """PULLED_DRIVE_SHOTS pictures taken on the body with the drive pulled: each fetched and not saved, and nothing
    written under the mount point."""
    folder = os.path.realpath(drive.save)
    not_saved = len(program.log_lines(f" not saved in {folder}: "))
    if pull:
        drive.pull()
    under = sorted(os.listdir(drive.save))  # the mount point's own folder (the drive's files, under the shim)
    held = len(files_in(copies))
    for shot in range(1, PULLED_DRIVE_SHOTS + 1):
        standin.shoot_on_body()
        wait_for(f"the body's picture {shot} while the drive is pulled",
                 lambda: program.alive() and len(files_in(copies)) >= held + shot, 30)
    wait_for(f"{PULLED_DRIVE_SHOTS} pictures not saved",
             lambda: program.alive() and
             len(program.log_lines(f" not saved in {folder}: ")) >= not_saved + PULLED_DRIVE_SHOTS, 60)
    written = sorted(set(os.listdir(drive.save)) - set(under))
    if written:
        raise Failure(f"written under the mount point while the drive was pulled: {' '.join(written)}")
