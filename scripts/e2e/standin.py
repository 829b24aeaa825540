"""The stand-in device (vorlaxent-devicesim) as a step starts it, shoots on its body and swaps its card, and
the relay that stands for its address while it is down."""
import os
import re
import signal
import socket
import subprocess
import threading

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


class Relay:
    """The stand-in's address as the program knows it, carried to a stand-in on a port of its own: while the relay is
    closed nothing listens at the address (a device that is down refuses every connection); open, each connection is
    carried both ways to the stand-in, and ends when either end ends it."""

    def __init__(self, port, target):
        self.port, self.target = port, target
        self.server = None
        self.connections = []
        self.lock = threading.Lock()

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
            for source, sink in ((program_end, device_end), (device_end, program_end)):
                threading.Thread(target=self._carry, args=(source, sink), daemon=True).start()

    @staticmethod
    def _carry(source, sink):
        try:
            while data := source.recv(1 << 16):
                sink.sendall(data)
        except OSError:
            pass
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
