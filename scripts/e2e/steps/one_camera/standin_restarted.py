"""The stand-in killed and started again with a new card: the program comes back to it and fetches each picture once.

The stand-in is killed and started again with a new card (other pictures under the earlier names and sizes), on a port
of its own: the program's address stays closed (a relay of this script's opens it) until the body has taken one
picture more than the program holds, so that the program comes back to a card that holds them; each lands once, byte
for byte, beside the earlier ones, and so does one taken once they landed. --shots DIR writes a screenshot of the
screen here.

Alone: scripts/e2e-shipped --step standin_restarted [vendor ...]
(run after the camera window, the space bar and the shot on the body, as in the whole sequence)
"""
import collections
import os
import subprocess
import time

from ...common import Failure, log
from ...logs import log_lines_of
from ...pictures import digest, files_in
from ...standin import Relay, free_port
from ...waits import wait_for

TITLE = "stand-in restarted"


def run(cam):
    vendor, port, save, copies = cam.vendor, cam.port, cam.save, cam.copies
    program, pictures = cam.program, cam.pictures
    # A killed stand-in forgets its camera's pictures (a real device restarting keeps them): the new one numbers
    # from 1 again, and holds a new card's pictures, other pictures under the names, handles and sizes the program
    # has seen. It comes back on a port of its own, and the program's address stays closed (as a device still
    # starting) until the body has taken more pictures than the program holds: the program's reconnect finds
    # them on the card, a card met while tethered whose pictures are dated after the earlier card was last seen,
    # and fetches each (as it would pictures taken while it reconnected). One more is taken once they landed,
    # announced as it is taken. Each must land once beside the earlier ones, byte for byte: a picture taken for
    # one the program has would be missing from the folder, a picture fetched twice would be there twice.
    held_before = len(files_in(copies[0]))
    cam.standin.kill()
    standin = cam.standin = cam.new_standin(free_port(), copies[1], args=["--log"], picture_seed=2)
    pictures.copies_folders = copies
    requests_before = len(log_lines_of(standin.log_path))  # the killed stand-in's
    standin.start()
    for shot in range(1, held_before + 2):
        standin.shoot_and_taken(program.confirm, f"the restarted stand-in's picture {shot}")
    reached = [line for line in log_lines_of(standin.log_path)[requests_before:] if line.startswith("devicesim: ")]
    if reached:
        raise Failure(f"the program reached the restarted stand-in before its address was open: {reached[0]!r}")
    cam.relay = Relay(port, int(standin.args[standin.args.index("--port") + 1]))
    cam.relay.open()
    reopened = time.monotonic()
    # A body whose device takes its pictures over at the program's polls (Fujifilm) has them on the device's card,
    # and copied, once the program polls it.
    restarted = wait_for("the restarted stand-in's pictures among its copies",
                         lambda: program.confirm() and len(files_in(copies[1])) >= held_before + 1 and
                         files_in(copies[1]), 60)
    earlier = set(digest(p) for p in files_in(copies[0]))
    if any(digest(p) in earlier for p in restarted):
        raise Failure("the restarted stand-in took a picture of the earlier card again")
    cam.expected += len(restarted)
    # The camera window comes back and asks whether to load the previous session: the user says yes.
    wait_for(f"the {len(restarted)} pictures the restarted stand-in's card held when the program came back",
             lambda: program.confirm() and pictures.landed(cam.expected) and pictures.holds_all(copies[1]), 120)
    on_card_landed = time.monotonic() - reopened
    standin.shoot_and_copy(copies[1], program.confirm, "a picture taken once the program was back")
    cam.expected += 1
    wait_for("the picture taken once the program was back",
             lambda: program.confirm() and pictures.landed(cam.expected) and pictures.holds_all(copies[1]), 60)
    saved = collections.Counter(digest(p) for p in files_in(save))
    twice = sorted(os.path.basename(p) for p in files_in(copies[1]) if saved[digest(p)] != 1)
    if twice:
        raise Failure(f"pictures of the restarted stand-in in the save folder more than once: {' '.join(twice)}")
    log(f"{vendor}: stand-in restarted: the {len(restarted)} pictures on its new card landed "
        f"{on_card_landed:.1f} s after its address opened, each once, and one taken then")

    if cam.shots_folder:
        os.makedirs(cam.shots_folder, exist_ok=True)
        subprocess.run(["import", "-window", "root", os.path.join(cam.shots_folder, f"camera-window-{vendor}.png")],
                       check=False)
