"""A flaky link: every picture taken on the body lands once, byte for byte, while the link drops every few seconds.

The stand-in cuts the event poll's answer that hands out a new picture (its fault `cut-event`, about every 8
exchanges, the schedule fixed by VX_E2E_FLAKY_SEED, default 11), with a new user's settings: FLAKY_SHOTS (20) pictures
taken on the body 3 s apart whatever the link does, while a user answers every message and offer with its default
button once it has been up long enough to read (Return to its window; a click on its button where it takes no keys);
every picture the body took lands, once, byte for byte. It prints per vendor the pictures landed, those landed before
the last shot, the median and longest delay from shutter to whole file, and the messages shown (each text once with
its count; the "Load Session" offers apart; answered apart from gone by themselves). The targets (median <= 10 s,
longest <= 30 s, at most 3 messages besides the offers that stay until answered) fail the step with
VX_E2E_FLAKY_TARGETS=assert and are reported otherwise (the default). It runs twice: with an empty card at the
loopback's speed, then with FLAKY_CARD_PICTURES (2000) pictures taken before on the card (the stand-in's
--card-pictures; none of them may land) over a link paced as a WiFi (FLAKY_PACE: --link-rate 20M --link-latency 3);
the figures of both are printed side by side per vendor.

Alone: scripts/e2e-shipped --step flaky_link [vendor ...]
"""
import collections
import os
import statistics
import time

from ..bench import Bench, camera_window
from ..common import Failure, log
from ..pictures import digest, files_in
from ..standin import free_port
from ..waits import wait_for_optional

# The flaky link: pictures taken on the body, this far apart, while the stand-in cuts the poll answers that hand
# out new pictures (its fault schedule fixed by the seed).
FLAKY_SHOTS = 20
FLAKY_SHOT_INTERVAL = 3.0
FLAKY_SEED = int(os.environ.get("VX_E2E_FLAKY_SEED", "11"))
# What a user sees through it: each picture's delay from its shutter to its file, and the messages that stay until
# answered besides the offers to load the session. VX_E2E_FLAKY_TARGETS=assert fails the step when one is missed;
# by default they are reported.
FLAKY_MEDIAN_LIMIT = 10.0
FLAKY_LONGEST_LIMIT = 30.0
FLAKY_STAYING_LIMIT = 3
FLAKY_TARGETS = os.environ.get("VX_E2E_FLAKY_TARGETS", "report")
# The flaky link once more with a card that holds this many pictures taken before (the stand-in's --card-pictures),
# over a link paced as the device's WiFi carries it (its --link-rate and --link-latency).
FLAKY_CARD_PICTURES = 2000
FLAKY_PACE = ["--link-rate", "20M", "--link-latency", "3"]


class FlakyRun:
    """What a run of flaky_link_run does: the flaky link's own run. The dense fault mix's step gives another."""
    name, tag = "flaky link", "flaky"
    faults = ["--faults", "cut-event", "--fault-every", "8"]
    seed = FLAKY_SEED
    shots = FLAKY_SHOTS
    # Seconds from the last shot to every picture among the stand-in's copies (a Fujifilm body hands a picture to the
    # device's card, which the copies are made of, at the program's next look), and from then to every one landed.
    copies_within = 20
    land_within = 150
    targets = True

    def watch(self, program):
        """Looks at the program while pictures come in (at every look)."""

    def at_end(self, program, look):
        """Once every picture landed or the wait ran out, the user still answering; `look` looks once more."""

    def figures(self, program, standin):
        """Figures of the run to report beside the delays: name -> value."""
        return {}

    def finish(self, program):
        """After the verdict on the save folder, the user gone: the program's end (the step then stops it)."""


def run(build, vendor, shots=None):
    """The flaky link's run (flaky_link_run) with an empty card at the loopback's speed, then with FLAKY_CARD_PICTURES
    pictures taken before on the card over a link paced as a WiFi (FLAKY_PACE); each must pass. Logs the figures of
    both side by side, per vendor."""
    started = time.monotonic()
    figures = {}
    for card_pictures, pace in ((0, []), (FLAKY_CARD_PICTURES, FLAKY_PACE)):
        figures[card_pictures] = flaky_link_run(build, vendor, card_pictures, pace)
        if figures[card_pictures] is None:
            return False
    empty, full = figures[0], figures[FLAKY_CARD_PICTURES]
    log(f"{vendor}: flaky link, empty card vs {FLAKY_CARD_PICTURES} pictures on the card paced "
        f"({' '.join(FLAKY_PACE)}): median {empty['median']:.1f} s vs {full['median']:.1f} s, longest "
        f"{empty['longest']:.1f} s vs {full['longest']:.1f} s, landed before the last shot {empty['before_last']} vs "
        f"{full['before_last']} of {FLAKY_SHOTS}; step {time.monotonic() - started:.0f} s")
    return True


def flaky_link_run(build, vendor, card_pictures=0, pace=(), dense=None):
    """The link drops every few seconds: the stand-in cuts the event poll's answer that hands out a new picture
    (a fault about every 8 exchanges, all of that kind), the camera window closes and a new one starts, whose offer
    to load the session a user answers with its default button. The program runs with a new user's settings (no
    reload without asking, no pick-up of pictures taken while away). The body's card holds `card_pictures` pictures
    taken before (none of which may land), and the link goes at the stand-in's `pace` options (none: the loopback's
    speed). FLAKY_SHOTS pictures are taken on the body, FLAKY_SHOT_INTERVAL apart whatever the link does, and a user
    answers every message and offer as it comes (User). Every picture must land once, byte for byte. Measured and
    logged: each picture's delay from its shutter to its whole file in the save folder (landed, landed before the
    last shot, median, longest) and the messages shown (each text with its count, offers apart, those that stayed
    until answered apart from those that went by themselves). The targets (FLAKY_MEDIAN_LIMIT, FLAKY_LONGEST_LIMIT,
    FLAKY_STAYING_LIMIT) fail the step only with VX_E2E_FLAKY_TARGETS=assert; otherwise they are reported. Gives the
    figures, or None after a failure.

    `dense` (a Run of the dense fault mix's step) changes what the link does, how many pictures are taken, how long
    they may take to land, and what is looked at while they come and at the end (see dense_faults)."""
    run = dense or FlakyRun()
    with Bench(build, vendor, f"vx-e2e-{run.tag}-{vendor}-{card_pictures}-",
               keep_as=f"{run.tag}-{vendor}-seed{run.seed}-card{card_pictures}") as bench:
        save, copies = bench.save, bench.copies  # the card's earlier pictures are left out of the copies
        port = free_port()
        started = bench.started
        standin = bench.new_standin(port, args=run.faults + ["--seed", str(run.seed), "--log"] +
                                (["--card-pictures", str(card_pictures)] if card_pictures else []) + list(pace))
        card = (f"{card_pictures} pictures on the card" if card_pictures else "an empty card") + \
            (f", paced {' '.join(pace)}" if pace else "")
        bench.where = f"with {run.name} (seed {run.seed}, {card})"
        standin.start()
        program = bench.start_program(port)
        camera_window(program)
        user = bench.start_user(run.name)
        held = set(files_in(copies))  # a card holds nothing before the first shot; whatever it held is not counted
        shutters, shot_copies = [], []  # per picture: its shutter's time; its copy and that copy's digest
        landed = {}  # picture -> when its whole file was first seen in the save folder
        digests = {}  # (path, size, mtime) -> digest: a file read again only once it changed

        def digest_now(path):
            try:
                st = os.stat(path)
            except FileNotFoundError:
                return None
            key = (path, st.st_size, st.st_mtime_ns)
            if key not in digests:
                digests[key] = digest(path)
            return digests[key]

        first = time.monotonic()

        def look():
            """Pairs each new copy with the earliest shot without one, and notes the pictures whose file landed."""
            user.check()
            program.alive()
            run.watch(program)
            now = time.monotonic()
            for path in files_in(copies):
                if path not in held and len(shot_copies) < len(shutters):
                    held.add(path)
                    shot_copies.append([path, None])
            for entry in shot_copies:
                entry[1] = digest_now(entry[0])  # a copy still being written is not the picture yet
            found = set(digest_now(p) for p in files_in(save) if not p.endswith((".partial", ".tmp")))
            for picture, (_, d) in enumerate(shot_copies):
                if picture not in landed and d is not None and d in found:
                    landed[picture] = now

        for shot in range(run.shots):
            # The body shoots on its own clock, whatever the link does.
            while time.monotonic() < first + shot * FLAKY_SHOT_INTERVAL:
                look()
                time.sleep(min(0.2, max(0.0, first + shot * FLAKY_SHOT_INTERVAL - time.monotonic())))
            shutters.append(time.monotonic())
            standin.shoot_on_body()
        last_shot = shutters[-1]
        # The figures are told whatever comes: a picture that never reached the stand-in's copies fails the verdict.
        copied = wait_for_optional(lambda: look() or len(shot_copies) >= run.shots, run.copies_within)
        landed_all = copied and wait_for_optional(lambda: look() or len(landed) >= run.shots, run.land_within)
        if landed_all:
            # The user reads and answers what is still up (an offer that came with the link back, the messages
            # waiting their turn), and a second copy of a picture, later, would show meanwhile.
            settled = time.monotonic() + 2
            wait_for_optional(lambda: look() or (time.monotonic() > settled and not user.up), 30)
        run.at_end(program, look)
        end = bench.stop_user()
        delays = [landed[p] - shutters[p] for p in sorted(landed)]
        before_last = sum(1 for p in landed if landed[p] < last_shot)
        saved = [p for p in files_in(save) if not p.endswith((".partial", ".tmp"))]
        median = statistics.median(delays) if delays else float("nan")
        longest = max(delays) if delays else float("nan")
        log(f"{vendor}: {run.name} (seed {run.seed}, {card}): {len(landed)} of {run.shots} pictures landed whole, "
            f"{before_last} before the last shot; delay from shutter to file: median {median:.1f} s, longest "
            f"{longest:.1f} s; {len(saved)} files in the save folder")
        log(f"{vendor}: {run.name}: delay per picture (s): " +
            " ".join(f"{landed[p] - shutters[p]:.1f}" if p in landed else "-" for p in range(run.shots)))
        stayed = user.report(vendor)
        offers = sum(1 for m in user.messages if m.is_offer())
        log(f"{vendor}: {run.name}: {len(user.messages)} messages shown in {end - first:.0f} s: {offers} offers, "
            f"{stayed} others stayed until answered")
        figures = {"median": median, "longest": longest, "before_last": before_last, "landed": len(landed),
                   "taken": run.shots}
        more = run.figures(program, standin)
        figures.update(more)
        log(f"{vendor}: {run.name} figures: seed={run.seed} card={card_pictures} paced={int(bool(pace))} "
            f"landed={len(landed)}/{run.shots} "
            f"before_last={before_last} median={median:.1f} longest={longest:.1f} shown={len(user.messages)} "
            f"offers={offers} stayed={stayed}" + "".join(f" {k}={v}" for k, v in more.items())
            + f" step={time.monotonic() - started:.0f}")

        # The verdict is on the folder as it is now: each picture once, whole, and nothing else.
        if len(shot_copies) < run.shots:
            raise Failure(f"{run.shots - len(shot_copies)} of the body's {run.shots} pictures never among the "
                          f"stand-in's copies within {run.copies_within} s of the last shot (a Fujifilm body's stay in "
                          "the body until the program looks)")
        held_now = collections.Counter(digest(p) for p in saved)
        missing = [os.path.basename(path) for path, d in shot_copies if not held_now[d]]
        if missing:
            raise Failure(f"pictures taken on the body not in the save folder, whole: {' '.join(missing)}")
        twice = [os.path.basename(path) for path, d in shot_copies if held_now[d] > 1]
        if twice:
            raise Failure(f"pictures in the save folder more than once: {' '.join(twice)}")
        copy_digests = {d for _, d in shot_copies}
        strangers = [os.path.basename(p) for p in saved if digest(p) not in copy_digests]
        if strangers:
            raise Failure(f"files in the save folder that are no picture the body took: {' '.join(strangers)}")
        run.finish(program)
        if run.targets:
            missed = []
            if median > FLAKY_MEDIAN_LIMIT:
                missed.append(f"median delay {median:.1f} s > {FLAKY_MEDIAN_LIMIT:.0f} s")
            if longest > FLAKY_LONGEST_LIMIT:
                missed.append(f"longest delay {longest:.1f} s > {FLAKY_LONGEST_LIMIT:.0f} s")
            if stayed > FLAKY_STAYING_LIMIT:
                missed.append(f"{stayed} messages stayed until answered > {FLAKY_STAYING_LIMIT}")
            if missed and FLAKY_TARGETS == "assert":
                raise Failure("targets missed: " + "; ".join(missed))
            met = (f"; targets {'missed (reported only)' if missed else 'met'}: " + ("; ".join(missed) or
                   f"median <= {FLAKY_MEDIAN_LIMIT:.0f} s, longest <= {FLAKY_LONGEST_LIMIT:.0f} s, "
                   f"<= {FLAKY_STAYING_LIMIT} messages stayed"))
        else:
            met = ""
        log(f"{vendor}: {run.name} ({card}): every picture landed once, byte for byte" + met +
            f"; step {time.monotonic() - started:.1f} s")
        return figures
    return None
