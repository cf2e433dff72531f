#!/usr/bin/env python3
"""The Debian package as a user gets it.

    package_test.py DEB PRELOAD

Checks what the package holds and what lintian says of it, unpacks it into a
scratch root (dpkg -x) to check its files, then installs it with dpkg -i in a
mount namespace of its own whose /usr, /etc and /var are throw-away layers
over the machine's (nothing of the machine changes), starts the installed
Kivrel on $DISPLAY from its desktop entry's command and folder, and removes
it with dpkg -r. PRELOAD (libkivrel_test_pad.so) gives it
a virtual pad moved from here and logs the texts it paints: the window must
show the default key table's captions, before and after a commit, and the
user's own table where the desktop entry's start-up looks for it first.
"""
import json
import os
import shlex
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]
ENTRY = "usr/share/applications/kivrel.desktop"
START = "/usr/libexec/kivrel/kivrel-desktop"
SHARED = "/usr/share/kivrel"
CONTENTS = [
    "usr/bin/kivrel", "usr/bin/kivrel-check", START.lstrip("/"), ENTRY,
    "usr/share/icons/hicolor/scalable/apps/kivrel.svg",
    "usr/share/icons/hicolor/48x48/apps/kivrel.png",
    "usr/share/icons/hicolor/256x256/apps/kivrel.png",
    "usr/share/kivrel/data/KeyTable2.ini", "usr/share/kivrel/en/data/KeyTable2.ini",
    "usr/share/doc/kivrel/examples/en/KeyTable2.yaml",
    "usr/share/man/man1/kivrel.1.gz", "usr/share/man/man1/kivrel-check.1.gz",
    "usr/share/doc/kivrel/copyright", "usr/share/doc/kivrel/changelog.gz",
    "usr/share/doc/kivrel/keytable-source.md", "usr/share/doc/kivrel/examples/KeyTable2.yaml",
] + ["usr/lib/udev/rules.d/" + r.name for r in (SOURCE / "platform/linux").glob("*.rules")]
# The captions the window shows before the first move.
DIRECTION_NAMES = ["上", "右上", "右", "右下", "下", "左下", "左", "左上"]
# The stick's eight directions, clockwise from up.
AXES = [(0, -32768), (32767, -32768), (32767, 0), (32767, 32767),
        (0, 32767), (-32768, 32767), (-32768, 0), (-32768, -32768)]

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)
    return ok


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw)


def wait_for(done, seconds=15):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if done():
            return True
        time.sleep(0.05)
    return done()


def one_slot_table(caption):
    """A key table of one root with one slot, as Kivrel reads it."""
    text = ("<root0><入力><入力0><識別子>%s</識別子>"
            "<send_key><key_1>a</key_1></send_key></入力0></入力></root0>\r\n" % caption)
    return text.encode("cp932")


class Kivrel:
    """The installed program, started as the desktop entry starts it, with
    the virtual pad and the paint log of PRELOAD."""

    def __init__(self, entry, preload, env, work):
        self.log = work / "paint.log"
        self.fifo = work / "pad"
        self.log.write_text("")
        os.mkfifo(self.fifo)
        env = dict(env, LD_PRELOAD=preload, KIVREL_TEST_PAD=str(self.fifo),
                   KIVREL_TEST_PAINT_LOG=str(self.log), SDL_JOYSTICK_DISABLE_UDEV="1")
        self.proc = subprocess.Popen(shlex.split(entry["Exec"]), cwd=entry["Path"], env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.lines = 0
        self.pad = None
        # The pad's reader opens the FIFO once SDL is up in the program.
        deadline = time.monotonic() + 15
        while self.pad is None and time.monotonic() < deadline and self.proc.poll() is None:
            try:
                self.pad = open(os.open(self.fifo, os.O_WRONLY | os.O_NONBLOCK), "w",
                                buffering=1)
            except OSError:
                time.sleep(0.05)

    def send(self, line):
        self.pad.write(line + "\n")
        self.lines += 1
        return self.lines

    def blocks(self):
        """The texts of each painter in the log, in order."""
        result = []
        for line in self.log.read_text(errors="replace").splitlines():
            if line == "paint":
                result.append([])
            elif line.startswith("text ") and result:
                result[-1].append(line.split(" ", 3)[3])
        return result

    def seen(self, n):
        return any(line.startswith("seen ") and int(line.split()[1]) >= n
                   for line in self.log.read_text().splitlines())

    def shows(self, captions, since=0, last=False):
        """Whether a painter since the since-th one drew exactly these
        captions (with last: the latest painter did)."""
        want = sorted(c for c in captions if c)
        blocks = [b for b in self.blocks()[since:] if b]
        if last:
            blocks = blocks[-1:]
        return any(sorted(b) == want for b in blocks)

    def move(self, direction):
        x, y = AXES[direction] if direction >= 0 else (0, 0)
        return self.send("axes %d %d" % (x, y))

    def stop(self):
        if self.pad:
            self.pad.close()
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        try:
            code = self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            code = self.proc.wait()
        return code, self.proc.stderr.read().decode(errors="replace")


def captions(node):
    return [s["caption"] for s in node["slots"]]


def outside(deb, preload):
    """What the package holds; then the rest inside a mount namespace."""
    listing = run(["dpkg-deb", "-c", deb]).stdout
    held = {line.split()[-1].lstrip("./") for line in listing.splitlines()}
    for f in CONTENTS:
        check(f in held, "the package holds /" + f)
    control = run(["dpkg-deb", "-f", deb, "Package", "Version", "Architecture", "Depends"]).stdout
    print(control, end="")
    for lib in ("libqt6widgets6", "libsdl2-2.0-0", "libxtst6", "libc6"):
        check(lib in control, "Depends, from dpkg-shlibdeps, names " + lib)
    # Removed, the package leaves /dev/uinput as it found it.
    postrm = run(["dpkg-deb", "-I", deb, "postrm"]).stdout
    check("udevadm control --reload-rules" in postrm and "udevadm trigger" in postrm,
          "postrm reloads udev and triggers uinput again")
    arch = run(["dpkg", "--print-architecture"]).stdout.strip()
    version = run(["dpkg-deb", "-f", deb, "Version"]).stdout.strip()
    check(Path(deb).name == "kivrel_%s_%s.deb" % (version, arch),
          "the file is named kivrel_<version>_<arch>.deb")

    lint = run(["lintian", "--pedantic", "--info", "--fail-on", "error,warning", deb])
    print("lintian:", (lint.stdout + lint.stderr).strip() or "(nothing)")
    check(lint.returncode == 0, "lintian reports no error and no warning")

    with tempfile.TemporaryDirectory(prefix="kivrel-deb-") as base:
        root = os.path.join(base, "root")
        check(run(["dpkg", "-x", deb, root]).returncode == 0, "dpkg -x unpacks the package")
        check(Path(root, "usr/share/kivrel/data/KeyTable2.ini").read_bytes() ==
              (SOURCE / "data/KeyTable2.ini").read_bytes(), "the default key table is shipped")
        entry = Path(root, ENTRY)
        valid = run(["desktop-file-validate", str(entry)])
        check(valid.returncode == 0 and not valid.stdout.strip(),
              "the desktop entry validates: " + valid.stdout)
        for page in ("kivrel.1.gz", "kivrel-check.1.gz"):
            man = run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z",
                       str(Path(root, "usr/share/man/man1", page))])
            check(man.returncode == 0 and not man.stderr.strip(),
                  page + " formats without a warning: " + man.stderr)
        # As root the namespace is the machine's own to make; otherwise a
        # user namespace maps this user to root in it.
        unshare = ["unshare", "-m"] if os.geteuid() == 0 else ["unshare", "-r", "-m"]
        inner = subprocess.run(unshare + [sys.executable, __file__, "--inside", deb, base, preload])
        check(inner.returncode == 0, "the installed program, started from the desktop entry")


def inside(deb, base, preload):
    """In a mount namespace of our own, with /usr, /etc and /var writable
    layers over the machine's that vanish with it: dpkg -i, the program as
    the desktop starts it, dpkg -r."""
    root, layers = os.path.join(base, "root"), Path(base, "layers")
    for d in ("usr", "etc", "var"):
        (layers / d / "up").mkdir(parents=True)
        (layers / d / "work").mkdir()
        mount = run(["mount", "-t", "overlay", "overlay", "-o", "lowerdir=/%s,upperdir=%s,workdir=%s"
                     % (d, layers / d / "up", layers / d / "work"), "/" + d])
        if not check(mount.returncode == 0, "a layer over /%s: %s" % (d, mount.stderr)):
            return
    install = run(["dpkg", "-i", deb])
    if not check(install.returncode == 0, "dpkg -i installs the package: " + install.stderr):
        return
    check(Path("/usr/bin/kivrel").read_bytes() == Path(root, "usr/bin/kivrel").read_bytes(),
          "/usr/bin/kivrel is the package's")
    try:
        start_from_entry(preload)
    finally:
        remove = run(["dpkg", "-r", "kivrel"])
    check(remove.returncode == 0, "dpkg -r removes the package: " + remove.stderr)
    left = [p for p in (START, "/usr/bin/kivrel", "/usr/bin/kivrel-check", "/" + ENTRY, SHARED)
            if os.path.exists(p)]
    check(not left, "dpkg -r leaves nothing behind: %s" % left)


def start_from_entry(preload):
    """The installed program, started as the desktop starts it."""

    entry = {}
    for line in Path("/", ENTRY).read_text().splitlines():
        if "=" in line:
            key, value = line.split("=", 1)
            entry[key] = value
    check(entry.get("Exec") == START, "Exec is the start-up %s: %s" % (START, entry.get("Exec")))
    check(entry.get("Path") == SHARED, "Path is %s: %s" % (SHARED, entry.get("Path")))

    # The plan, from the installed checker on an installed table: a root
    # slot that opens a sub-menu and types nothing.
    def plan(table):
        tree = json.loads(run(["/usr/bin/kivrel-check", "--json", table]).stdout)
        nodes = {n["id"]: n for n in tree["nodes"]}
        root0 = nodes[tree["roots"][0]]
        return next((d, nodes[s["next"]]) for d, s in enumerate(root0["slots"])
                    if not s["keys"] and s["next"] not in tree["roots"])

    base_env = {k: v for k, v in os.environ.items() if k not in ("XDG_CONFIG_HOME", "HOME")}
    with tempfile.TemporaryDirectory(prefix="kivrel-home-") as tmp:
        tmp = Path(tmp)

        def session(name, env, act):
            """Starts the program, waits for its window, lets act drive it,
            then ends it with SIGTERM."""
            work = tmp / ("run-" + name)
            work.mkdir()
            k = Kivrel(entry, preload, env, work)
            try:
                if (check(k.pad is not None, "the program brought its joystick layer up") and
                        check(wait_for(lambda: k.shows(DIRECTION_NAMES)),
                              "the window shows the direction names")):
                    act(k)
            finally:
                code, err = k.stop()
            check(code == 0, "SIGTERM ends the program with 0: %s %s" % (code, err))

        def commit_into_sub_menu(k, direction, sub):
            since = len(k.blocks())
            k.move(direction)
            if not check(wait_for(lambda: k.shows(captions(sub), since)),
                         "a move shows the sub-menu %s of the shipped table" % captions(sub)):
                return
            # Each change waits for a poll to read it, as a hand holds a
            # button down for a moment.
            press = k.send("button 0 1")
            check(wait_for(lambda: k.seen(press)), "the program polled the pad")
            release = k.send("button 0 0")
            wait_for(lambda: k.seen(release))
            k.move(-1)
            sync = k.send("sync")
            # Once the program has polled past the centred stick, the window
            # shows the node it is at: the sub-menu only after a commit, root0
            # without one.
            check(wait_for(lambda: k.seen(sync) and k.shows(captions(sub), last=True)),
                  "after a commit and the stick back in the middle, the window shows the sub-menu")

        # 1. No table of the user's (a folder of theirs without one): the
        #    shipped table of the locale, through a commit into a sub-menu:
        #    the Japanese one for a Japanese locale, else the English one.
        home = tmp / "home"
        (home / ".config/kivrel").mkdir(parents=True)
        for locale, table in (("ja_JP.UTF-8", SHARED + "/data/KeyTable2.ini"),
                              ("C.UTF-8", SHARED + "/en/data/KeyTable2.ini")):
            direction, sub = plan(table)
            session("shipped-" + locale, dict(base_env, HOME=str(home), LC_ALL=locale),
                    lambda k, d=direction, s=sub: commit_into_sub_menu(k, d, s))

        # 2. The user's own table comes first: under $XDG_CONFIG_HOME, and
        #    by default under ~/.config.
        cases = [("xdg", "設定の表", lambda d: dict(base_env, HOME=str(home), XDG_CONFIG_HOME=str(d))),
                 ("home", "ホームの表", lambda d: dict(base_env, HOME=str(d.parent)))]
        for name, caption, make_env in cases:
            folder = tmp / name / ".config"
            (folder / "kivrel/data").mkdir(parents=True)
            table = folder / "kivrel/data/KeyTable2.ini"
            table.write_bytes(one_slot_table(caption))
            check(run(["/usr/bin/kivrel-check", str(table)]).returncode == 0,
                  "the one-slot table builds")

            def shows_own_table(k, caption=caption, name=name):
                since = len(k.blocks())
                k.move(0)
                check(wait_for(lambda: k.shows([caption], since)),
                      "with a table in %s/kivrel, the window shows its caption" % name)

            session(name, make_env(folder), shows_own_table)

def main():
    if len(sys.argv) == 5 and sys.argv[1] == "--inside":
        inside(sys.argv[2], sys.argv[3], sys.argv[4])
    elif len(sys.argv) == 3:
        if not os.environ.get("DISPLAY"):
            print("package_test.py: needs an X display (DISPLAY)", file=sys.stderr)
            return 2
        outside(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))
    else:
        print(__doc__, file=sys.stderr)
        return 2
    if failures:
        return 1
    if len(sys.argv) == 3:
        print("package test: all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
