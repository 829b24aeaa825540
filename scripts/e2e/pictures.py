"""The save folder checked against the stand-ins' copies: byte for byte, by digest."""
import hashlib
import os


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
        saved = set(digest(p) for p in files_in(self.save) if not p.endswith((".partial", ".tmp")))
        return all(digest(p) in saved for p in files_in(folder))

    def describe(self):
        copies = self.copies()
        lines = []
        for p in files_in(self.save):
            lines.append(f"  saved {os.path.relpath(p, self.save)}: {'matches ' + os.path.basename(copies[digest(p)]) if digest(p) in copies else 'NO MATCH'}")
        for folder in self.copies_folders:
            lines.append(f"  held by the stand-in: {' '.join(os.path.basename(p) for p in files_in(folder))}")
        return "\n".join(lines)
