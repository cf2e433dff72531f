#!/usr/bin/python3
"""The real kivrel's labels as a screen reader reads them: over AT-SPI.

    atspi_test.py KIVREL PRELOAD KIVREL_CHECK

Starts KIVREL from the repository root (the default key table) on $DISPLAY,
in a D-Bus session of its own with the accessibility bus, with the virtual
pad of PRELOAD (libkivrel_test_pad.so, driven as package_test.py drives it),
and reads its labels only through AT-SPI (pyatspi, from the desktop down to
the application "Kivrel"): the direction names at the start, the root's and
a sub-menu's captions as the table says (KIVREL_CHECK --json), and the
chosen direction's label selected and described as "bold italic underline".
Runs with Debian's python3 (python3-pyatspi); exits 77 (skipped) when
something it needs is not installed or there is no display.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.dont_write_bytecode = True  # nothing left in the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent))
from package_test import DIRECTION_NAMES, SOURCE, Kivrel, captions  # noqa: E402

EMPHASIS = "bold italic underline"
SKIP = 77


def missing():
    """What this machine lacks for the test, or None."""
    if not os.environ.get("DISPLAY"):
        return "no X display (DISPLAY)"
    if shutil.which("dbus-run-session") is None:
        return "dbus-run-session is not installed (dbus-bin)"
    if not Path("/usr/libexec/at-spi-bus-launcher").exists():
        return "the accessibility bus is not installed (at-spi2-core)"
    try:
        import gi
        gi.require_version("Atspi", "2.0")
        import pyatspi  # noqa: F401
    except (ImportError, ValueError) as e:
        return "pyatspi is not installed (python3-pyatspi, gir1.2-atspi-2.0): %s" % e
    return None


def read_labels(pyatspi):
    """Kivrel's objects of role label by direction, each (caption, selected,
    description); None while its application is not on the desktop. The
    client area gives them in drawing order: right-up ... left-up, up."""
    desktop = pyatspi.Registry.getDesktop(0)
    app = next((a for a in desktop if a is not None and a.name == "Kivrel"), None)
    if app is None:
        return None
    found = []

    def walk(node):
        for child in node:
            if child is None:
                continue
            if child.getRole() == pyatspi.ROLE_LABEL:
                found.append((child.name, child.getState().contains(pyatspi.STATE_SELECTED),
                              child.description))
            walk(child)

    walk(app)
    if len(found) != 8:
        return found
    return [found[(d + 7) % 8] for d in range(8)]


def inside(program, preload, checker):
    """The test, read as a screen reader reads: in AT-SPI's event loop,
    listening to the objects' events, so that what was read once is kept
    until an event says it changed."""
    import pyatspi
    from gi.repository import GLib

    tree = json.loads(subprocess.run([checker, "--json", str(SOURCE / "data/KeyTable2.ini")],
                                     capture_output=True, text=True, check=True).stdout)
    nodes = {n["id"]: n for n in tree["nodes"]}
    root = nodes[tree["roots"][0]]
    # A root slot that opens a sub-menu, and two slots of that sub-menu that
    # type and go back to a root (the ones the window emphasises) away from
    # where the stick stands when it commits.
    into = next(d for d, s in enumerate(root["slots"])
                if not s["keys"] and s["next"] not in tree["roots"])
    sub = nodes[root["slots"][into]["next"]]
    first, second = [d for d, s in enumerate(sub["slots"])
                     if s["next"] in tree["roots"] and d != into][:2]

    last = [None]

    def shows(want, emphasised=()):
        """The labels read want, the emphasised directions selected and
        described as drawn, the others neither."""
        def done():
            labels = last[0] = read_labels(pyatspi)
            return (labels is not None and len(labels) == 8 and
                    [l[0] for l in labels] == want and
                    all(l[1] == (d in emphasised) and l[2] == (EMPHASIS if d in emphasised else "")
                        for d, l in enumerate(labels)))
        done.want = "%s, emphasised %s" % (want, list(emphasised))
        return done

    def scenario(k):
        """Yields (condition, what) to wait for, in order."""
        yield shows(DIRECTION_NAMES), "the direction names at the start"
        k.move(into)
        yield shows(captions(sub)), "a move into a sub-menu previews it"
        k.move(-1)
        yield shows(captions(root)), "the stick back in the middle: the root"
        k.move(into)
        yield shows(captions(sub)), "the sub-menu previewed again"
        # Button 1 pressed and released, each read by a poll, as a hand
        # holds a button down for a moment.
        for down in (1, 0):
            line = k.send("button 0 %d" % down)
            yield (lambda line=line: k.seen(line)), "the program polled the pad"
        # Only a committed sub-menu shows its own captions with one
        # emphasised.
        k.move(first)
        yield shows(captions(sub), (first,)), "after a commit into the sub-menu, the slot chosen"
        k.move(second)
        yield shows(captions(sub), (second,)), "the emphasis follows the stick"

    failures = []
    # Qt sends only the events someone listens to.
    pyatspi.Registry.registerEventListener(lambda event: None, "object")
    with tempfile.TemporaryDirectory(prefix="kivrel-atspi-") as work:
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        k = Kivrel({"Exec": program, "Path": str(SOURCE)}, preload, env, Path(work))
        try:
            if k.pad is None:
                failures.append("the program brought its joystick layer up")
            else:
                steps = scenario(k)
                step = [next(steps), time.monotonic() + 15]

                def fail(what, read):
                    failures.append(what)
                    print("FAIL: %s\n  read %s" % (what, read))
                    pyatspi.Registry.stop()
                    return False

                def tick():
                    (done, what), deadline = step
                    try:
                        ok = done()
                    except (GLib.GError, LookupError) as e:  # an object gone while read
                        last[0], ok = e, False
                    if not ok:
                        if time.monotonic() < deadline:
                            return True
                        want = getattr(done, "want", "true")
                        return fail("%s\n  want %s" % (what, want), last[0])
                    try:
                        step[:] = [next(steps), time.monotonic() + 15]
                    except StopIteration:
                        pyatspi.Registry.stop()
                        return False
                    except Exception as e:  # the pad gone with the program
                        return fail("the step after: " + what, repr(e))
                    return True

                GLib.timeout_add(20, tick)
                pyatspi.Registry.start()
        finally:
            code, err = k.stop()
        if failures:
            print("kivrel ended with %s: %s" % (code, err))
    return 1 if failures else 0


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "--inside":
        return inside(*sys.argv[2:])
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    why = missing()
    if why:
        print("atspi_test.py: skipped:", why)
        return SKIP
    # A D-Bus session of our own: its accessibility bus starts on the first
    # request for it, from the program or from pyatspi.
    args = [os.path.abspath(a) for a in sys.argv[1:]]
    return subprocess.run(["dbus-run-session", "--", sys.executable, __file__, "--inside"] +
                          args).returncode


if __name__ == "__main__":
    sys.exit(main())
