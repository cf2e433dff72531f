#!/usr/bin/python3
"""The Windows Kivrel under Wine in the test machine (vm.py --cpu Haswell-v4:
Wine dies on TCG's "max"), fed by a real uinput pad through Wine's joystick
driver, typing into Wine's notepad. Inside the machine, as root:

    wine_guest.py SCENARIO WIN32_BUILD SOURCE PREFIX

PREFIX is a Wine prefix made on the host (wineboot -i), used here through
the machine's overlay (what Wine writes there stays in the machine). The
programs are copied into the overlay first: Wine programs started from the
9p shares crash. The Wine side is watched by
kivrel_wine_probe.exe (tests/win32/WineProbe.cpp): Kivrel's labels as a
screen reader reads them, notepad's text, the foreground and the key state.

Wine reads the pad on its own (its bus driver reads the event node), and
Kivrel gets what the capture polls every 30 ms: each move is followed by a
wait until Kivrel's window shows it.
"""

import json
import os
import queue
import shutil
import signal
import subprocess
import sys
import threading
import time

import guest
from guest import Failure, Pad, expect, log, spawn, start_udev, wait_for

BUILD, SOURCE, PREFIX = (os.path.abspath(p) for p in sys.argv[2:5])
HOLD = float(os.environ.get("KIVREL_VM_HOLD", "0.2"))  # a button held, s
LOCAL = "/root/kivrel-win"
guest.DWELL = HOLD  # the pad's clicks: held past a 30 ms poll of the capture
ENV = {"WINEPREFIX": PREFIX, "WINEDEBUG": "-all", "LC_ALL": "ja_JP.UTF-8",
       "WINEDLLOVERRIDES": "mscoree,mshtml=,winemenubuilder.exe=d", "DISPLAY": ":1"}
NAMES = ["上", "右上", "右", "右下", "下", "左下", "左", "左上"]
NO_PAD = "ジョイスティックが見つかりません"  # the window's notice while no pad is open
timings = []


class Phase:
    """Logs how long a step took, for the figures."""

    def __init__(self, name):
        self.name = name

    def __enter__(self):
        self.start = time.monotonic()
        log(f"-- {self.name}")

    def __exit__(self, kind, *_):
        if kind is None:
            timings.append((self.name, time.monotonic() - self.start))
            log(f"-- {self.name}: {timings[-1][1]:.1f} s")


def wine(args, name, cwd=None):
    return spawn(["wine", *args], name, env=ENV, cwd=cwd)


def wine_run(args, cwd=None, timeout=240):
    return subprocess.run(["wine", *args], env=dict(os.environ, **ENV), cwd=cwd, timeout=timeout,
                          capture_output=True)


class Probe:
    """kivrel_wine_probe.exe: commands in, JSON lines out; key events are
    kept apart with the time they were read."""

    def __init__(self):
        self.proc = subprocess.Popen(["wine", os.path.join(LOCAL, "kivrel_wine_probe.exe")],
                                     env=dict(os.environ, **ENV), stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                     encoding="utf-8", start_new_session=True)
        self.proc.name = "probe"
        guest.procs.append(self.proc)
        self.answers = queue.Queue()
        self.keys = []  # (CLOCK_MONOTONIC ms, vk, down)
        threading.Thread(target=self.read, daemon=True).start()
        first = self.answers.get(timeout=120)
        if not first.get("ready"):
            raise Failure(f"the probe said {first}")

    def read(self):
        for line in self.proc.stdout:
            t = time.clock_gettime(time.CLOCK_MONOTONIC) * 1000
            try:
                msg = json.loads(line)
            except ValueError:
                continue
            if "key" in msg:
                self.keys.append((t, msg["key"], msg["down"]))
            else:
                self.answers.put(msg)

    def ask(self, command):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()
        try:
            return self.answers.get(timeout=30)
        except queue.Empty:
            raise Failure(f"no answer from the probe to {command!r}")

    def labels(self):
        """The eight captions and the one selected; the no-pad notice,
        read as one more static text, left out (notice() tells of it)."""
        a = self.ask("labels")
        if a["captions"] is None:
            return None
        return sorted(c for c in a["captions"] if c != NO_PAD), a["selected"]

    def notice(self):
        """Whether the window says that no pad is open."""
        a = self.ask("labels")
        return a["captions"] is not None and NO_PAD in a["captions"]

    def text(self):
        return self.ask("text")["text"]


class Table:
    """The installed table's tree (from the installed kivrel-check.exe) and
    what Kivrel's window shows for each move."""

    def __init__(self, folder):
        r = wine_run([os.path.join(folder, "kivrel-check.exe"), "--json", "data\\KeyTable2.ini"],
                     cwd=folder)
        tree = json.loads(r.stdout)
        self.roots = set(tree["roots"])
        self.nodes = {n["id"]: n for n in tree["nodes"]}
        self.node = min(self.roots)
        self.path = guest.Table.path.__get__(self)

    def captions(self, node):
        return sorted(s["caption"] for s in self.nodes[node]["slots"])

    def shown(self, direction):
        """The labels after a move to Direction: a slot that goes to a
        root stands out among its node's captions; one that opens a
        sub-menu shows the sub-menu, nothing standing out."""
        slot = self.nodes[self.node]["slots"][direction]
        if slot["next"] in self.roots:
            return self.captions(self.node), slot["caption"]
        return self.captions(slot["next"]), None


class Driver:
    """Chooses captions with the stick (or the D-pad), waiting for each
    move to show in Kivrel's window; button-1 write times kept for the
    latency to notepad's keys."""

    def __init__(self, pad, probe, table):
        self.pad, self.probe, self.table = pad, probe, table
        self.hat = False
        self.presses = []

    def move(self, direction, timeout=30):
        (self.pad.hat if self.hat else self.pad.stick)(direction)
        if direction >= 0:
            want = self.table.shown(direction)
            wait_for(lambda: self.probe.labels() == want,
                     f"Kivrel to show the move {direction} at node {self.table.node}", timeout)

    def commit(self, direction, next_node):
        self.move(direction)
        self.presses.append(self.pad.button(1, True))
        time.sleep(HOLD)
        self.pad.button(1, False)
        self.move(-1)
        time.sleep(HOLD)
        self.table.node = next_node

    def choose(self, caption):
        for d, n in self.table.path(caption):
            self.commit(d, n)


def latencies(presses, keys):
    """Per button-1 press, the time to the first key event after it (ms)."""
    out = []
    for i, t in enumerate(presses):
        end = presses[i + 1] if i + 1 < len(presses) else float("inf")
        after = [k for k, _, down in keys if down and t <= k < end]
        if after:
            out.append(after[0] - t)
    return sorted(out)


def kivrel_pid(launcher):
    """The Linux process running Kivrel.exe (wine execs into it)."""
    def find():
        for pid in [launcher.pid] + [int(p) for p in os.listdir("/proc") if p.isdigit()]:
            try:
                if b"Kivrel.exe" in open(f"/proc/{pid}/cmdline", "rb").read():
                    return pid
            except OSError:
                pass
        return None
    return wait_for(find, "Kivrel.exe's process")


def scenario_wine_pad():
    """Installed by its installer, started as its shortcut starts it with
    no pad; the pad plugged in later; the stick types into notepad; the
    D-pad; button 2; SIGKILL with button 1 held; a new Kivrel, unplugged
    with button 1 held, and the pad plugged back in."""
    with Phase("machine: udev, Xvfb, the prefix and the programs in the overlay"):
        start_udev()
        spawn(["Xvfb", ":1", "-noreset", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
              "xvfb")
        wait_for(lambda: os.path.exists("/tmp/.X11-unix/X1"), "the X server")
        subprocess.run(["sh", os.path.join(SOURCE, "tests/win32/xkeymap.sh")], check=True,
                       env=dict(os.environ, DISPLAY=":1"), capture_output=True)
        os.makedirs(LOCAL, exist_ok=True)
        setup = [f for f in os.listdir(BUILD) if f.startswith("Kivrel-Setup-") and f.endswith(".exe")]
        expect(len(setup) == 1, "one installer in the build", str(setup))
        for f in (os.path.join(BUILD, setup[0]), os.path.join(BUILD, "tests/win32/kivrel_wine_probe.exe")):
            shutil.copy(f, LOCAL)
    with Phase("Wine up and the silent install (/S /CurrentUser)"):
        r = wine_run([os.path.join(LOCAL, setup[0]), "/S", "/CurrentUser"])
        expect(r.returncode == 0, "the installer succeeded", str(r.returncode))
        folder = os.path.join(ENV["WINEPREFIX"], "drive_c/users/root/AppData/Local/Programs/Kivrel")
        expect(os.path.exists(os.path.join(folder, "Kivrel.exe")), "Kivrel.exe installed", folder)
    with Phase("the installed table read by the installed kivrel-check.exe"):
        table = Table(folder)
    expect(guest.pad_node() is None, "no pad at start-up")
    with Phase("Kivrel (as its shortcut starts it) and notepad up, notepad in front"):
        launcher = wine(["Kivrel.exe", "--user-table"], "kivrel", cwd=folder)
        wine(["notepad"], "notepad")
        probe = Probe()
        wait_for(lambda: probe.labels() == (sorted(NAMES), None), "Kivrel's window")
        wait_for(probe.notice, "the window to say that no pad is open")
        wait_for(lambda: probe.text() is not None, "notepad's edit control")
        wait_for(lambda: probe.ask("front notepad")["ok"] and
                 probe.ask("foreground")["class"] == "Notepad", "notepad in front")
    pad = Pad()
    drive = Driver(pad, probe, table)
    with Phase("pad plugged in after start-up, to the first move Kivrel shows"):
        first = table.path("K")[0][0]
        want = table.shown(first)

        # Written before Wine has opened the pad, a move is never read:
        # it is written again until Kivrel shows it.
        def taken():
            pad.stick(first, seen=False)
            shown = wait_until(lambda: probe.labels() == want, 1.0)
            if not shown:
                pad.stick(-1, seen=False)
            return shown
        try:
            wait_for(taken, "Kivrel to take the pad plugged in", 30)
        except Failure:
            log(f"the pad's node is open in: {node_holders()}")
            raise
        pad.stick(-1)
        wait_for(lambda: not probe.notice(), "the no-pad notice to go once the pad is taken")
        time.sleep(HOLD)
    with Phase("the stick types 'Kivrel' and Enter into notepad"):
        for caption in ["K", "i", "v", "r", "e", "l", "改行"]:
            drive.choose(caption)
        wait_for(lambda: probe.text() == "Kivrel\r\n", "'Kivrel' and Enter in notepad", 30)
        expect(True, "notepad's edit control holds 'Kivrel' and a line break")
    with Phase("the D-pad types 'd'"):
        drive.hat = True
        for caption in ["a-i", "d"]:
            drive.choose(caption)
        drive.hat = False
        wait_for(lambda: probe.text() == "Kivrel\r\nd", "the D-pad's 'd' in notepad", 30)
        expect(True, "the D-pad typed 'd'")
    lat = latencies(drive.presses, probe.keys)
    if lat:
        log(f"pad button 1 -> first key at the desktop (low-level hook), {len(lat)} commits: "
            f"median {lat[len(lat) // 2]:.0f} ms, max {lat[-1]:.0f} ms")
    with Phase("button 2 brings notepad back"):
        wait_for(lambda: probe.ask("front kivrel")["ok"] and
                 probe.ask("foreground")["class"] == "TKivrelForm", "Kivrel in front")
        # Held until it shows: under load Wine may hand Kivrel's capture a
        # short press too late to be seen down.
        pad.button(2, True)
        wait_for(lambda: probe.ask("foreground")["class"] == "Notepad", "notepad back in front")
        pad.button(2, False)
        expect(True, "button 2 brought notepad back")
        # Without a window manager Wine itself follows the X focus, and a
        # focus change it sees late may hand the foreground to its desktop
        # window after all: notepad is given the foreground again (from
        # inside Wine) before the next step.
        time.sleep(1.0)
        log(f"in front a second later: {probe.ask('foreground')}")
        wait_for(lambda: probe.ask("front notepad")["ok"] and
                 probe.ask("foreground")["class"] == "Notepad", "notepad in front")
    with Phase("SIGKILL of Kivrel's Wine process with button 1 held on a capital"):
        path = table.path("K")
        for d, n in path[:-1]:
            drive.commit(d, n)
        drive.move(path[-1][0])
        text = probe.text()
        pad.button(1, True)
        try:
            wait_for(lambda: probe.text() == text + "K", "'K' typed with button 1 held", 30)
        except Failure:
            log(f"notepad holds {probe.text()!r}; Kivrel shows {probe.labels()}; "
                f"in front: {probe.ask('foreground')}; the last keys: {probe.keys[-24:]}")
            raise
        pid = kivrel_pid(launcher)
        os.kill(pid, signal.SIGKILL)
        wait_for(lambda: probe.labels() is None, "Kivrel's window gone")
        expect(probe.ask("held")["held"] == [], "no key down in Wine after the SIGKILL",
               str(probe.ask("held")))
        pad.button(1, False, seen=False)
        pad.stick(-1, seen=False)
    with Phase("a new Kivrel takes the pad that is plugged in"):
        launcher = wine(["Kivrel.exe", "--user-table"], "kivrel-again", cwd=folder)
        wait_for(lambda: probe.labels() == (sorted(NAMES), None), "the new Kivrel's window")
        wait_for(lambda: probe.ask("front notepad")["ok"] and
                 probe.ask("foreground")["class"] == "Notepad", "notepad in front")
        table.node = min(table.roots)
        drive.move(table.path("e")[0][0])
        drive.move(-1)
        time.sleep(HOLD)
    with Phase("unplugged with button 1 held"):
        text = probe.text()
        pad.button(1, True)
        pad.unplug()
        wait_for(lambda: guest.pad_node() is None, "the pad gone")
        # Kivrel's next look at the pad (every 500 ms) finds it gone.
        wait_for(probe.notice, "the window to say again that no pad is open")
        expect(probe.ask("held")["held"] == [], "no key down after the unplug")
        expect(probe.text() == text, "nothing typed by the unplug", repr(probe.text()))
        expect(probe.labels() is not None, "Kivrel still running")
    with Phase("plugged back in"):
        pad.plug()
        d = table.path("K")[0][0]
        want = table.shown(d)
        pad.stick(d, seen=False)
        again = wait_until(lambda: probe.labels() == want, 15.0)
        pad.stick(-1, seen=False)
        # Wine 8 does not find a pad plugged in again in the same process:
        # a fact of Wine, told here, not a check of Kivrel.
        log(f"the pad plugged back in was {'' if again else 'not '}taken within 15 s")
        expect(probe.text() == text, "nothing typed by the replug", repr(probe.text()))
    log("timings: " + "; ".join(f"{n}: {t:.1f} s" for n, t in timings))
    return 0


def node_holders():
    """The processes that have the pad's event node open."""
    node, out = guest.pad_node(), []
    for pid in (p for p in os.listdir("/proc") if p.isdigit()):
        try:
            fds = os.listdir(f"/proc/{pid}/fd")
            if any(os.readlink(f"/proc/{pid}/fd/{fd}") == node for fd in fds):
                out.append(open(f"/proc/{pid}/cmdline", "rb").read().split(b"\0")[0].decode())
        except OSError:
            pass
    return out


def wait_until(pred, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if pred():
            return True
        time.sleep(0.05)
    return False


if __name__ == "__main__":
    guest.SCENARIOS.clear()
    guest.SCENARIOS.update(wine_pad=scenario_wine_pad)
    guest.main()
