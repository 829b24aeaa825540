"""The save folder checked against the stand-ins' copies: byte for byte, by digest."""
import hashlib
import collections
import os
import re

from .common import Failure


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def files_in(folder):
    out = {}
    for base, _, names in os.walk(folder):
        for n in names:
            if not n.startswith("."):
                out[os.path.join(base, n)] = None
    return sorted(out)


class Pictures:
    """The save folder checked against the stand-ins' copies."""

    def __init__(self, save, copies_folders):
        self.save = save
        self.copies_folders = copies_folders

    def copies(self):
        found = {}
        for folder in self.copies_folders:
            for path in files_in(folder):
                found[digest(path)] = path
        return found

    def landed(self, count):
        """True once `count` pictures are in the save folder and each equals a picture the stand-in held."""
        saved = [p for p in files_in(self.save) if not p.endswith((".partial", ".tmp"))]
        if len(saved) < count:
            return False
        copies = self.copies()
        return all(digest(p) in copies for p in saved)

    def holds_all(self, folder):
        """True when every picture of a copies folder is in the save folder, byte for byte."""
        return self.holds_all_of(files_in(folder))

    def saved_digests(self):
        return set(digest(p) for p in files_in(self.save) if not p.endswith((".partial", ".tmp")))

    def holds_all_of(self, paths):
        """True when every picture of `paths` (copies) is in the save folder, byte for byte."""
        saved = self.saved_digests()
        return all(digest(p) in saved for p in paths)

    def holds_any_of(self, paths):
        saved = self.saved_digests()
        return any(digest(p) in saved for p in paths)

    def describe(self):
        copies = self.copies()
        lines = []
        for p in files_in(self.save):
            lines.append(f"  saved {os.path.relpath(p, self.save)}: {'matches ' + os.path.basename(copies[digest(p)]) if digest(p) in copies else 'NO MATCH'}")
        for folder in self.copies_folders:
            lines.append(f"  held by the stand-in: {' '.join(os.path.basename(p) for p in files_in(folder))}")
        return "\n".join(lines)


def number_of(path):
    """The number in a picture's file name (IMG_0012.JPG: 12), None without one."""
    found = re.search(r"(\d+)", os.path.basename(path))
    return int(found.group(1)) if found else None


def copies_numbered(folder, numbers):
    """The copies in `folder` of the pictures numbered `numbers` (those it holds), in that order."""
    held = {number_of(p): p for p in files_in(folder)}
    return [held[n] for n in numbers if n in held]


def once_each(save, wanted, unwanted=()):
    """What is wrong with the save folder, or None: every picture of `wanted` (copies' paths) in it once, byte for
    byte, none of `unwanted`, and nothing else."""
    saved = collections.Counter(digest(p) for p in files_in(save) if not p.endswith((".partial", ".tmp")))
    wrong = []
    missing = sorted(os.path.basename(p) for p in wanted if not saved[digest(p)])
    if missing:
        wrong.append(f"not in the save folder: {' '.join(missing)}")
    twice = sorted(os.path.basename(p) for p in wanted if saved[digest(p)] > 1)
    if twice:
        wrong.append(f"in the save folder more than once: {' '.join(twice)}")
    fetched = sorted(os.path.basename(p) for p in unwanted if saved[digest(p)])
    if fetched:
        wrong.append(f"fetched though not wanted: {' '.join(fetched)}")
    known = {digest(p) for p in list(wanted) + list(unwanted)}
    strangers = sorted(os.path.basename(p) for p in files_in(save)
                       if not p.endswith((".partial", ".tmp")) and digest(p) not in known)
    if strangers:
        wrong.append(f"no picture the body took: {' '.join(strangers)}")
    return "; ".join(wrong) or None


def require_once_each(save, wanted, unwanted=()):
    """Fails with what once_each finds wrong with the save folder."""
    wrong = once_each(save, wanted, unwanted)
    if wrong:
        raise Failure(wrong)
