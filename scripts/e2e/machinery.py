"""The machinery a test that drives the shipped programs needs, in one place (scripts/e2e-installed uses it): the
screen, the stand-in, the program, the pictures, the waits and the logs."""
from .common import VENDORS, Failure, log
from .display import start_display, start_window_manager
from .logs import log_failure, log_tails
from .pictures import Pictures, files_in
from .program import Program
from .standin import StandIn, free_port
from .waits import wait_for, wait_for_optional

__all__ = ["VENDORS", "Failure", "log", "start_display", "start_window_manager", "log_failure", "log_tails", "Pictures",
           "files_in", "Program", "StandIn", "free_port", "wait_for", "wait_for_optional"]
