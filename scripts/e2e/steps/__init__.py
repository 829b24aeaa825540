"""The shipped test's steps, in the order a run takes them; a file each, found by its name. A step may have parts (a
folder of its own with PARTS), each of which can also run alone. A step with DEFAULT = False runs only when named."""
from . import (card_back_body_on, card_swap, dense_faults, first_start, flaky_link, full_card, killed_then_started,
               one_camera, restart_reconnecting, two_cameras)

STEPS = [first_start, one_camera, two_cameras, card_swap, card_back_body_on, flaky_link, restart_reconnecting,
         killed_then_started, full_card, dense_faults]


def name_of(module):
    return module.__name__.rpartition(".")[2]


def summary_of(module):
    return (module.__doc__ or "").strip().splitlines()[0]


def parts_of(step):
    return getattr(step, "PARTS", [])


def names():
    """Every name --step takes: the steps' and their parts'."""
    return [name_of(m) for step in STEPS for m in [step] + parts_of(step)]


def listing():
    """The steps with their one-line summaries, each step's parts below it."""
    width = max(len(name) for name in names()) + 2
    lines = []
    for step in STEPS:
        lines.append(f"{name_of(step):<{width + 2}}{summary_of(step)}")
        lines += [f"  {name_of(part):<{width}}{summary_of(part)}" for part in parts_of(step)]
    return "\n".join(lines)


def plan(chosen):
    """[(step, the names of its parts to run, None for all)] for the names `chosen` (None: every step of the default
    run, whole)."""
    planned = []
    for step in STEPS:
        parts = [name_of(part) for part in parts_of(step)]
        if (chosen is None and getattr(step, "DEFAULT", True)) or (chosen and name_of(step) in chosen):
            planned.append((step, None))
        elif chosen and any(name in chosen for name in parts):
            planned.append((step, [name for name in parts if name in chosen]))
    return planned
