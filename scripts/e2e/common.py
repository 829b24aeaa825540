"""What every part of the shipped test shares: the repository, the time scale, the vendors, a failure, a log line."""
import os

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCALE = float(os.environ.get("VX_E2E_TIME_SCALE", "1"))
VENDORS = ["canon", "nikon", "sony", "fuji"]


class Failure(Exception):
    pass


def log(text):
    print(f"e2e-shipped: {text}", flush=True)
