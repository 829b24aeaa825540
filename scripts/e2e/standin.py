"""The stand-in device (vorlaxent-devicesim) as a step starts it, shoots on its body and swaps its card, and
the relay that stands for its address while it is down."""
import os
import re
import signal
import socket
import subprocess
import threading
import time

from .common import Failure
from .logs import log_lines_of
from .pictures import files_in
from .waits import wait_for

# The device's sequences run at this share of the times asked for (a 2 s interval takes 0.1 s).
DEVICE_TIME_SCALE = "0.05"


def free_port():
    """A port for a stand-in: the next of those the runner set aside for this vendor (distinct from every other
    vendor's, as all run at once), else one the system hands out."""
    reserved = os.environ.get("VX_E2E_PORTS", "")
    if reserved:
        first, _, rest = reserved.partition(",")
        os.environ["VX_E2E_PORTS"] = rest
        return int(first)
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class StandIn:
    def __init__(self, build, vendor, port, copies, work, picture_seed=0, serial=None, executable=None):
        """The stand-in of the build, or `executable` (an installed one) when given."""
        executable = executable or os.path.join(build, "devicesim", "vorlaxent-devicesim")
        self.args = [executable, "--camera", vendor, "--port", str(port),
                     "--copies", copies, "--time-scale", DEVICE_TIME_SCALE, "--picture-seed", str(picture_seed)]
        if serial is not None:
            self.args += ["--serial", serial]
        self.log_path = os.path.join(work, "devicesim.log")
        self.out = open(self.log_path, "ab")
        self.proc = None
        self.shooting = threading.Lock()

    def start(self):
        self.proc = subprocess.Popen(self.args, stdout=subprocess.PIPE, stderr=self.out)
        line = self.proc.stdout.readline().decode(errors="replace")
        if "listening" not in line:
            raise Failure(f"the stand-in did not start: {line.strip()!r}")

    def shoot_on_body(self):
        self.proc.send_signal(signal.SIGUSR1)

    # What it says on stderr (into its log) once a signal's work is done.
    TAKEN = re.compile(r"vorlaxent-devicesim: picture \d+ taken on the body")
    SWAPPED = re.compile(r"vorlaxent-devicesim: card (\d) put in the body")

    def _until_said(self, act, said, what, alive):
        """Does `act`, then waits until the stand-in's log holds a line more that matches `said`; gives the new lines.
        Two signals sent at once count once: each is followed by its line before the next."""
        def lines():
            return [line for line in log_lines_of(self.log_path) if said.search(line)]
        before = len(lines())
        act()
        return wait_for(what, lambda: alive() and lines()[before:], 30)

    def shoot_and_taken(self, alive, what):
        """A picture taken on the body; waits until the stand-in says it took it."""
        self._until_said(self.shoot_on_body, self.TAKEN, what, alive)

    def shoot_numbered(self, alive, what):
        """A picture taken on the body; waits until the stand-in says it took it; gives its number among the pictures
        taken by signal (1 the first: on a card that held none, the number in its file's name)."""
        with self.shooting:  # one at a time: two signals at once would make one picture
            lines = self._until_said(self.shoot_on_body, self.TAKEN, what, alive)
        return int(re.search(r"picture (\d+) taken", lines[0]).group(1))

    def shoot_and_copy(self, copies, alive, what):
        """A picture taken on the body; waits until the stand-in has copied it (its copy is in `copies`)."""
        held = len(files_in(copies))
        self.shoot_on_body()
        wait_for(what, lambda: alive() and len(files_in(copies)) > held, 30)

    def swap_card(self, alive):
        """The body's card swapped for the other of two (SIGUSR2): a new, empty one the first time, then back and
        forth. Waits until the stand-in says it is done (a picture taken after that is on the card put in); gives
        the number of the card now in the body (1 the first)."""
        lines = self._until_said(lambda: self.proc.send_signal(signal.SIGUSR2), self.SWAPPED,
                                 "the stand-in to swap the card", alive)
        return int(self.SWAPPED.search(lines[0]).group(1))

    def kill(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


class Shooter:
    """A photographer at the body: a picture every `interval` seconds in a thread of its own, whatever the program
    does (running, quitting, starting or dead). `taken` holds each picture's number and the moment it was taken."""

    def __init__(self, standin, interval):
        self.standin, self.interval = standin, interval
        self.taken = []
        self.failure = None
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)

    def start(self):
        self.thread.start()

    def _run(self):
        try:
            while True:
                self.shoot()
                if self.stopping.wait(self.interval):
                    return
        except Failure as e:
            self.failure = e

    def shoot(self):
        """A picture now, besides those of the clock (from any thread); gives its number."""
        number = self.standin.shoot_numbered(lambda: True, "the stand-in to take a picture")
        self.taken.append((number, time.monotonic()))
        return number

    def stop(self):
        """Stops after the picture under way; gives the pictures taken (their numbers)."""
        self.stopping.set()
        self.thread.join()
        if self.failure:
            raise self.failure
        return [number for number, _ in self.taken]


class Relay:
    """The stand-in's address as the program knows it, carried to a stand-in on a port of its own: while the relay is
    closed nothing listens at the address (a device that is down refuses every connection); open, each connection is
    carried both ways to the stand-in, and ends when either end ends it."""

    def __init__(self, port, target):
        self.port, self.target = port, target
        self.server = None
        self.connections = []
        self.lock = threading.Lock()
        # With hold_replies(n), each connection made after it carries its first n chunks from the stand-in, then
        # holds the rest (a device that answers late) until release_replies() or the connection's end.
        self.held_after = None
        self.released = threading.Event()

    def open(self):
        self.server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind(("127.0.0.1", self.port))
        self.server.listen(8)
        threading.Thread(target=self._accept, args=(self.server,), daemon=True).start()

    def _accept(self, server):
        while True:
            try:
                program_end, _ = server.accept()
            except OSError:
                return  # closed
            try:
                device_end = socket.create_connection(("127.0.0.1", self.target))
            except OSError:
                program_end.close()
                continue
            for end in (program_end, device_end):
                end.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            with self.lock:
                self.connections += [program_end, device_end]
                held_after = self.held_after
            ended = threading.Event()  # either way's end ends the connection
            threading.Thread(target=self._carry, args=(program_end, device_end, ended), daemon=True).start()
            threading.Thread(target=self._carry, args=(device_end, program_end, ended, held_after), daemon=True).start()

    def hold_replies(self, carried):
        """Each connection made from now on carries its first `carried` chunks from the stand-in to the program, then
        holds what follows until release_replies(): the program's attempt waits for an answer, mid-exchange."""
        with self.lock:
            self.released.clear()
            self.held_after = carried

    def release_replies(self):
        """The connections made from now on carry everything; those held go on carrying."""
        with self.lock:
            self.held_after = None
            self.released.set()

    def cut(self):
        """Every connection carried now ends at once (a link that drops); the address stays open."""
        with self.lock:
            ends, self.connections = self.connections, []
        for end in ends:
            try:
                end.shutdown(socket.SHUT_RDWR)
                end.close()
            except OSError:
                pass

    def _carry(self, source, sink, ended, held_after=None):
        carried = 0
        try:
            while data := source.recv(1 << 16):
                if held_after is not None and carried >= held_after:
                    # Held: nothing more reaches the program until released, or until its end closes.
                    while not self.released.wait(0.1):
                        if ended.is_set():
                            return
                sink.sendall(data)
                carried += 1
        except OSError:
            pass
        ended.set()
        for end in (source, sink):
            try:
                end.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def close(self):
        if self.server:
            self.server.close()
            self.server = None
        with self.lock:
            for end in self.connections:
                try:
                    end.close()
                except OSError:
                    pass
            self.connections = []
