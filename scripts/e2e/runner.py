"""The runner: every vendor in a process of its own, side by side, each on a virtual X server and window manager of
its own, running the steps chosen (every one by default) in order."""
import os
import signal
import socket
import subprocess
import sys
import threading
import time

from .common import ROOT, Failure, log
from .display import start_display, start_window_manager
from .steps import plan

# The entry point, which each vendor's process runs again with --alone.
ENTRY = os.path.join(ROOT, "scripts", "e2e-shipped")


def reserve_ports(count):
    """`count` ports, all different: held open together while they are chosen, then let go for the stand-ins."""
    held = []
    try:
        for _ in range(count):
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            held.append(s)
            s.bind(("127.0.0.1", 0))
        return [s.getsockname()[1] for s in held]
    finally:
        for s in held:
            s.close()


def run_alone(build, vendor, shots, chosen):
    """One vendor's steps on a virtual X server and window manager of its own: its own display, ports and folders,
    beside the other vendors' runs. Gives the exit status."""
    started = time.monotonic()
    server = wm = None
    # Stopped by the runner: the steps' own clean-up (the stand-ins, the program, the drive's mounts) still runs.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    try:
        server = start_display()
        wm = start_window_manager()
        # A step that fails ends the vendor's run: the steps after it are not run.
        passed = all(step.run(build, vendor, shots) if parts is None else step.run(build, vendor, shots, parts)
                     for step, parts in plan(chosen))
    except Failure as e:
        log(f"{vendor}: FAILED: {e}")
        passed = False
    finally:
        for p in (wm, server):
            if p:
                p.terminate()
                p.wait()
    log(f"{vendor}: {'passed' if passed else 'FAILED'} in {time.monotonic() - started:.0f} s")
    return 0 if passed else 1


# Ports set aside per vendor: one stand-in for the steps of one camera, two for the steps of two, and room for more.
PORTS_PER_VENDOR = 12


def run_side_by_side(build, vendors, shots, chosen):
    """Every vendor in a process of its own, all at once (their steps mostly wait on the program, the stand-in and
    the X server, so together they take about as long as one): each line they print comes prefixed by its vendor,
    and one verdict ends the run. Each run is a process group of its own, ended with everything it started."""
    started = time.monotonic()
    ports = reserve_ports(PORTS_PER_VENDOR * len(vendors))
    runs = {}
    for i, vendor in enumerate(vendors):
        env = dict(os.environ, PYTHONUNBUFFERED="1",
                   VX_E2E_PORTS=",".join(map(str, ports[i * PORTS_PER_VENDOR:(i + 1) * PORTS_PER_VENDOR])))
        env.pop("DISPLAY", None)
        cmd = [sys.executable, ENTRY, "--build", build, "--alone", vendor] + \
              (["--shots", shots] if shots else []) + (["--step", *chosen] if chosen else [])
        runs[vendor] = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                        env=env, start_new_session=True)
    printing = threading.Lock()

    def relay(vendor, proc):
        for raw in proc.stdout:
            line = raw.decode(errors="replace").rstrip("\n")
            with printing:
                print(f"[{vendor}] {line}", flush=True)

    relays = [threading.Thread(target=relay, args=(v, p), daemon=True) for v, p in runs.items()]
    for t in relays:
        t.start()
    statuses = {}
    try:
        for vendor, proc in runs.items():
            statuses[vendor] = proc.wait()
    finally:
        # A run still going (this runner was stopped) is asked to end first, so that it lets go of its mounts.
        for proc in runs.values():
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    pass
            try:
                os.killpg(proc.pid, signal.SIGKILL)  # whatever a run left behind
            except ProcessLookupError:
                pass
        for t in relays:
            t.join(timeout=5)
    failed = [v for v in vendors if statuses.get(v) != 0]
    verdict = ", ".join(f"{v} {'passed' if statuses.get(v) == 0 else 'FAILED'}" for v in vendors)
    print(f"e2e-shipped: {verdict} ({time.monotonic() - started:.0f} s side by side)", flush=True)
    print(f"{len(vendors) - len(failed)} passed, {len(failed)} failed", flush=True)
    return 1 if failed else 0
