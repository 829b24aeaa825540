"""Waits for files, windows and lines, bounded by time-outs that VX_E2E_TIME_SCALE multiplies."""
import time

from .common import SCALE, Failure


def wait_for(what, predicate, seconds):
    """Polls until predicate() gives something true; fails with `what` after `seconds` (scaled)."""
    deadline = time.monotonic() + seconds * SCALE
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(0.1)


def wait_for_optional(predicate, seconds):
    """Like wait_for, but gives None instead of failing."""
    try:
        return wait_for("", predicate, seconds)
    except Failure:
        return None
