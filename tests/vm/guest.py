#!/usr/bin/python3
"""The scenarios run inside the test machine (vm.py), as root, each on a
fresh machine: the real kivrel binary, a real uinput game pad made here,
real desktops (Xvfb with openbox, sway), real clients (xev, xterm, wev).

    guest.py SCENARIO BUILD_DIR SOURCE_DIR

Every wait has a deadline; a failed check prints what was seen and exits 1.
Kivrel reads the pad by polling (every 30 ms): each change of the pad is
held until Kivrel has read it, which the read shows as an inotify access
event on the pad's event node.
"""

import ctypes
import fcntl
import json
import os
import pwd
import re
import signal
import struct
import subprocess
import sys
import time

BUILD, SOURCE = (os.path.abspath(p) for p in sys.argv[2:4])
OUT = os.getcwd()
KIVREL = os.path.join(BUILD, "platform/linux/kivrel")
CHECK = os.path.join(BUILD, "tools/kivrel-check/kivrel-check")
DWELL = float(os.environ.get("KIVREL_VM_DWELL", "0.05"))  # beyond the read
USER = "kivrel"
procs = []


def log(msg):
    print(f"[{time.monotonic():8.2f}] {msg}", flush=True)


class Failure(Exception):
    pass


def wait_for(pred, what, timeout=60.0):
    end = time.monotonic() + timeout
    while True:
        v = pred()
        if v:
            return v
        if time.monotonic() > end:
            raise Failure(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(0.05)


def spawn(cmd, name, env=None, user=None, cwd=None):
    e = dict(os.environ, **(env or {}))
    pre = []
    if user:
        pw = pwd.getpwnam(user)
        groups = ",".join(str(g) for g in os.getgrouplist(user, pw.pw_gid))
        pre = ["setpriv", f"--reuid={pw.pw_uid}", f"--regid={pw.pw_gid}", f"--groups={groups}", "--"]
        e.update(HOME=pw.pw_dir, USER=user, LOGNAME=user)
    f = open(os.path.join(OUT, name + ".log"), "wb")
    p = subprocess.Popen(pre + cmd, env=e, stdout=f, stderr=subprocess.STDOUT,
                         stdin=subprocess.DEVNULL, cwd=cwd, start_new_session=True)
    p.name = name
    procs.append(p)
    return p


def read_log(name):
    try:
        return open(os.path.join(OUT, name + ".log"), errors="replace", newline="").read()
    except FileNotFoundError:
        return ""


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, capture_output=True, text=True, **kw).stdout


# ---- the machine -----------------------------------------------------------

def start_udev():
    """systemd-udevd makes the device nodes (root:input 0660) and tells SDL
    about pads plugged in."""
    subprocess.run(["/lib/systemd/systemd-udevd", "--daemon"], check=True)
    run(["udevadm", "trigger", "--action=add"])
    run(["udevadm", "settle", "--timeout=30"])


def add_user(groups=()):
    run(["useradd", "-m", "-s", "/bin/bash", *(["-G", ",".join(groups)] if groups else []), USER])
    pw = pwd.getpwnam(USER)
    runtime = f"/run/user/{pw.pw_uid}"
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    os.chown(runtime, pw.pw_uid, pw.pw_gid)
    return runtime


# ---- the pad: a uinput game pad --------------------------------------------

EV_SYN, EV_KEY, EV_ABS = 0, 1, 3
ABS_X, ABS_Y, ABS_HAT0X, ABS_HAT0Y = 0, 1, 0x10, 0x11
# SDL numbers the buttons in key-code order: these are buttons 1 to 6.
BUTTONS = [0x130, 0x131, 0x132, 0x133, 0x134, 0x135]  # BTN_SOUTH ... BTN_Z
UI_SET_EVBIT, UI_SET_KEYBIT, UI_SET_ABSBIT = 0x40045564, 0x40045565, 0x40045567
UI_DEV_SETUP, UI_ABS_SETUP = 0x405C5503, 0x401C5504
UI_DEV_CREATE, UI_DEV_DESTROY = 0x5501, 0x5502
# Direction index (0 up, clockwise) to a stick position.
STICK = {-1: (0, 0), 0: (0, -32768), 1: (32767, -32768), 2: (32767, 0), 3: (32767, 32767),
         4: (0, 32767), 5: (-32768, 32767), 6: (-32768, 0), 7: (-32768, -32768)}


class Reads:
    """inotify access events of one device node: someone read events."""
    IN_ACCESS, IN_NONBLOCK = 0x1, 0o4000

    def __init__(self, node):
        self.libc = ctypes.CDLL("libc.so.6", use_errno=True)
        self.fd = self.libc.inotify_init1(self.IN_NONBLOCK)
        self.libc.inotify_add_watch(self.fd, node.encode(), self.IN_ACCESS)

    def drain(self):
        try:
            while os.read(self.fd, 4096):
                pass
        except BlockingIOError:
            pass

    def seen(self):
        try:
            return bool(os.read(self.fd, 4096))
        except BlockingIOError:
            return False

    def close(self):
        os.close(self.fd)


class Pad:
    def __init__(self):
        self.fd = None
        self.reads = None
        self.plug()

    def plug(self):
        fd = os.open("/dev/uinput", os.O_WRONLY | os.O_NONBLOCK)
        for ev in (EV_KEY, EV_ABS):
            fcntl.ioctl(fd, UI_SET_EVBIT, ev)
        for b in BUTTONS:
            fcntl.ioctl(fd, UI_SET_KEYBIT, b)
        for code, lo, hi in ((ABS_X, -32768, 32767), (ABS_Y, -32768, 32767),
                             (ABS_HAT0X, -1, 1), (ABS_HAT0Y, -1, 1)):
            fcntl.ioctl(fd, UI_SET_ABSBIT, code)
            fcntl.ioctl(fd, UI_ABS_SETUP, struct.pack("HxxiiiiII", code, 0, lo, hi, 0, 0, 0))
        setup = struct.pack("HHHH80sI", 0x06, 0x1209, 0x4B50, 1, b"Kivrel test pad", 0)
        fcntl.ioctl(fd, UI_DEV_SETUP, setup)
        fcntl.ioctl(fd, UI_DEV_CREATE)
        self.fd = fd
        node = wait_for(pad_node, "the pad's event node")
        wait_for(lambda: os.path.exists(node), node)
        self.reads = Reads(node)

    def unplug(self):
        self.reads.close()
        self.reads = None
        fcntl.ioctl(self.fd, UI_DEV_DESTROY)
        os.close(self.fd)
        self.fd = None

    def send(self, *events):
        """Writes (type, code, value) events and one report; returns the
        CLOCK_MONOTONIC time of the write in ms."""
        data = b"".join(struct.pack("llHHi", 0, 0, t, c, v) for t, c, v in events)
        data += struct.pack("llHHi", 0, 0, EV_SYN, 0, 0)
        self.reads.drain()
        t = time.clock_gettime(time.CLOCK_MONOTONIC) * 1000
        os.write(self.fd, data)
        return t

    def send_seen(self, *events):
        """send, then wait until the events were read (Kivrel polled)."""
        t = self.send(*events)
        wait_for(self.reads.seen, "Kivrel to read the pad")
        return t

    def stick(self, direction, seen=True):
        x, y = STICK[direction]
        (self.send_seen if seen else self.send)((EV_ABS, ABS_X, x), (EV_ABS, ABS_Y, y))

    def hat(self, direction):
        x, y = STICK[direction]
        self.send_seen((EV_ABS, ABS_HAT0X, (x > 0) - (x < 0)),
                       (EV_ABS, ABS_HAT0Y, (y > 0) - (y < 0)))

    def button(self, n, down, seen=True):
        """The write's CLOCK_MONOTONIC time in ms."""
        events = (EV_KEY, BUTTONS[n - 1], 1 if down else 0)
        return self.send_seen(events) if seen else self.send(events)

    def click(self, n):
        self.button(n, True)
        time.sleep(DWELL)
        self.button(n, False)
        time.sleep(DWELL)


# ---- the key table: which directions reach a slot --------------------------

class Table:
    """Walks the default table as Kivrel does, from its first root."""

    def __init__(self):
        self.nodes = {n["id"]: n for n in json.loads(
            run([CHECK, "--json", os.path.join(SOURCE, "data/KeyTable2.ini")]))["nodes"]}
        self.node = min(self.nodes)

    def path(self, caption):
        """Directions to commit, from the current node, to reach and commit
        the slot Caption, through slots that type nothing."""
        seen, queue = {self.node}, [(self.node, [])]
        while queue:
            node, path = queue.pop(0)
            for d, s in enumerate(self.nodes[node]["slots"]):
                if s["caption"] == caption:
                    return path + [(d, s["next"])]
            for d, s in enumerate(self.nodes[node]["slots"]):
                if not s["keys"] and s["next"] not in seen:
                    seen.add(s["next"])
                    queue.append((s["next"], path + [(d, s["next"])]))
        raise Failure(f"no way to {caption!r} from node {self.node}")


class Driver:
    def __init__(self, pad, table, hat=False):
        self.pad, self.table, self.hat = pad, table, hat

    def commit(self, direction, next_node):
        move = self.pad.hat if self.hat else self.pad.stick
        move(direction)
        time.sleep(DWELL)
        self.pad.click(1)
        move(-1)
        time.sleep(DWELL)
        self.table.node = next_node

    def choose(self, caption):
        for d, n in self.table.path(caption):
            self.commit(d, n)


# ---- X11 -------------------------------------------------------------------

class X:
    """Xvfb with openbox on :1, read through Xlib."""

    def __init__(self, display=":1"):
        self.display = display
        os.environ["DISPLAY"] = display
        spawn(["Xvfb", display, "-noreset", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
              "xvfb")
        wait_for(lambda: os.path.exists(f"/tmp/.X11-unix/X{display[1:]}"), "the X server")
        spawn(["openbox"], "openbox", env={"HOME": "/root"})
        wait_for(lambda: "window id" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True).stdout,
                 "the window manager")
        self.xlib = ctypes.CDLL("libX11.so.6")
        self.xlib.XOpenDisplay.restype = ctypes.c_void_p
        self.dpy = self.xlib.XOpenDisplay(display.encode())

    def held(self):
        """The X keycodes down on the server."""
        keys = (ctypes.c_char * 32)()
        self.xlib.XQueryKeymap(ctypes.c_void_p(self.dpy), keys)
        return [i * 8 + b for i, byte in enumerate(keys.raw) for b in range(8) if byte & (1 << b)]

    def find(self, name):
        # Viewable only: Qt's hidden 1x1 client-leader window bears the
        # application's title too, and may be found first.
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                           capture_output=True, text=True)
        ids = r.stdout.split()
        return int(ids[0]) if ids else 0

    def active(self):
        r = subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True)
        return int(r.stdout) if r.stdout.strip() else 0

    def active_named(self, name):
        """The active window when its title is Name, else 0."""
        r = subprocess.run(["xdotool", "getactivewindow", "getwindowname"], capture_output=True,
                           text=True)
        return self.active() if r.stdout.strip() == name else 0

    def activate(self, window):
        subprocess.run(["xdotool", "windowactivate", str(window)], capture_output=True)
        wait_for(lambda: self.active() == window, f"window {window:#x} active")


def xev_events(name="xev"):
    """(kind, keysym name, text, server time) of the key events xev logged."""
    out = []
    for m in re.finditer(r"(KeyPress|KeyRelease) event,.*?time (\d+),.*?keysym 0x[0-9a-f]+, (\w+)\)"
                         r".*?XLookupString gives \d+ bytes: (?:\(([0-9a-f ]+)\))?", read_log(name),
                         re.S):
        text = bytes.fromhex(m.group(4) or "").decode("latin-1")
        out.append((m.group(1), m.group(3), text, int(m.group(2))))
    return out


def xev_text(name="xev"):
    return "".join(t for k, _, t, _ in xev_events(name) if k == "KeyPress")


def start_kivrel(env=None, user=None):
    p = spawn([KIVREL], "kivrel", env=dict({"LC_ALL": "ja_JP.UTF-8"}, **(env or {})), user=user,
              cwd=SOURCE)
    return p


def expect(cond, what, seen=""):
    if not cond:
        raise Failure(f"{what}{': ' + seen if seen else ''}")
    log(f"ok: {what}")


# ---- the scenarios ---------------------------------------------------------

def scenario_bed():
    """The machine itself: a real kernel, the host's programs, the drivers."""
    print("kernel", os.uname().release)
    expect(os.path.exists("/dev/uinput"), "/dev/uinput exists")
    expect(os.access(KIVREL, os.X_OK), "the kivrel binary is visible", KIVREL)
    return 3  # the bed's own test checks that this code comes back


def input_names():
    names = []
    for d in os.listdir("/sys/class/input"):
        try:
            names.append(open(f"/sys/class/input/{d}/name").read().strip())
        except OSError:
            pass
    return names


def pad_node():
    """The event node of the test pad, or None while it is unplugged."""
    for d in os.listdir("/sys/class/input"):
        if d.startswith("event"):
            try:
                if open(f"/sys/class/input/{d}/device/name").read().strip() == "Kivrel test pad":
                    return f"/dev/input/{d}"
            except OSError:
                pass
    return None


def holds_pad(kivrel):
    """Whether Kivrel has the pad's event node open (SDL took the pad)."""
    node = pad_node()
    if node is None:
        return False
    try:
        fds = os.listdir(f"/proc/{kivrel.pid}/fd")
    except OSError:
        return False
    for fd in fds:
        try:
            if os.readlink(f"/proc/{kivrel.pid}/fd/{fd}") == node:
                return True
        except OSError:
            pass
    return False


def plug_pad(kivrel, pad=None):
    if pad is None:
        pad = Pad()
    else:
        pad.plug()
    wait_for(lambda: holds_pad(kivrel), "Kivrel to open the pad plugged in")
    return pad


def x_desktop_with_target():
    """X, the real kivrel, and xev as the window typed into, active."""
    start_udev()
    x = X()
    kivrel = start_kivrel()
    own = wait_for(lambda: x.find("^Kivrel$"), "Kivrel's window")
    spawn(["stdbuf", "-oL", "xev", "-event", "keyboard"], "xev")
    target = wait_for(lambda: x.find("^Event Tester$"), "the xev window")
    x.activate(target)
    return x, kivrel, own, target


def scenario_x11_pad():
    """XTest into an X client, the pad plugged in after start-up."""
    x, kivrel, own, target = x_desktop_with_target()
    expect(pad_node() is None and not holds_pad(kivrel), "no pad at start-up")
    pad = plug_pad(kivrel)
    log("pad taken")
    table = Table()
    drive = Driver(pad, table)
    # The stick: letters, Shift (the capitals' menu), sub-menus, Enter.
    for caption in ["K", "i", "v", "r", "e", "l", "改行"]:
        drive.choose(caption)
    wait_for(lambda: xev_text() == "Kivrel\r", "Kivrel + Enter in xev")
    expect(True, "the stick typed 'Kivrel' and Enter")
    shifts = [k for k, s, _, _ in xev_events() if s == "Shift_L"]
    expect(shifts == ["KeyPress", "KeyRelease"], "Shift pressed and let go once", str(shifts))
    # The D-pad chooses the same way.
    drive.hat = True
    for caption in ["a-i", "d"]:
        drive.choose(caption)
    drive.hat = False
    wait_for(lambda: xev_text() == "Kivrel\rd", "the D-pad's 'd' in xev")
    expect(True, "the D-pad typed 'd'")
    # Button 3: the Kanji key, as the keymap's Zenkaku_Hankaku.
    pad.click(3)
    wait_for(lambda: any(s == "Zenkaku_Hankaku" and k == "KeyRelease"
                         for k, s, _, _ in xev_events()), "Zenkaku_Hankaku in xev")
    expect(True, "button 3 sent Zenkaku_Hankaku")
    # Button 2: the window typed into comes back.
    x.activate(own)
    pad.click(2)
    wait_for(lambda: x.active() == target, "xev active again after button 2")
    expect(True, "button 2 brought xev back")
    # Unplugged with button 1 held on a letter: nothing stays down.
    path = table.path("t")
    for d, n in path[:-1]:
        drive.commit(d, n)
    pad.stick(path[-1][0])
    time.sleep(DWELL)
    pad.button(1, True)
    wait_for(lambda: xev_text().endswith("t"), "'t' typed with button 1 held")
    pad.unplug()
    wait_for(lambda: not holds_pad(kivrel), "Kivrel to let the unplugged pad go")
    expect(x.held() == [], "no key down after the unplug", str(x.held()))
    table.node = path[-1][1]
    pad = plug_pad(kivrel, pad)
    drive.pad = pad
    for caption in ["o", "改行"]:
        drive.choose(caption)
    wait_for(lambda: xev_text() == "Kivrel\rdto\r", "typing after the pad came back")
    expect(True, "the pad plugged back typed 'o' and Enter")
    expect(x.held() == [], "no key down at the end", str(x.held()))
    expect(kivrel.poll() is None, "kivrel still running")
    return 0


# ---- Wayland ---------------------------------------------------------------

class Sway:
    """sway, headless with libinput (so it takes uinput devices), as the
    non-root user through seatd; wev as the client typed into."""

    def __init__(self, layout="jp", groups=(), xwayland=False):
        start_udev()
        self.runtime = add_user(groups)
        spawn(["seatd", "-g", USER], "seatd")
        wait_for(lambda: os.path.exists("/run/seatd.sock"), "seatd")
        config = "/tmp/sway.conf"
        with open(config, "w") as f:
            f.write(("" if xwayland else "xwayland disable\n") +
                    "output HEADLESS-1 resolution 1280x720\n")
        self.env = {"XDG_RUNTIME_DIR": self.runtime, "XDG_SESSION_TYPE": "wayland",
                    "WLR_BACKENDS": "headless,libinput", "WLR_RENDERER": "pixman",
                    "WLR_LIBINPUT_NO_DEVICES": "1", "LIBSEAT_BACKEND": "seatd",
                    "XKB_DEFAULT_LAYOUT": layout}
        os.environ.pop("DISPLAY", None)
        spawn(["sway", "-c", config], "sway", env=self.env, user=USER)
        socket = wait_for(lambda: [s for s in os.listdir(self.runtime)
                                   if re.fullmatch(r"wayland-\d+", s)], "sway's socket")[0]
        self.env["WAYLAND_DISPLAY"] = socket

    def tree(self):
        socks = [f for f in os.listdir(self.runtime) if f.startswith("sway-ipc.")]
        if not socks:
            return {}
        r = subprocess.run(["swaymsg", "-s", os.path.join(self.runtime, socks[0]), "-t", "get_tree"],
                           capture_output=True, text=True)
        return json.loads(r.stdout) if r.returncode == 0 else {}

    def windows(self):
        """app_id -> focused, of the windows sway shows."""
        found = {}

        def walk(n):
            if n.get("app_id") or n.get("pid"):
                found[n.get("app_id") or str(n.get("pid"))] = n.get("focused", False)
            for c in n.get("nodes", []) + n.get("floating_nodes", []):
                walk(c)
        walk(self.tree())
        return found

    def focus(self, app_id):
        socks = [f for f in os.listdir(self.runtime) if f.startswith("sway-ipc.")]
        run(["swaymsg", "-s", os.path.join(self.runtime, socks[0]), f'[app_id="{app_id}"] focus'])
        wait_for(lambda: self.windows().get(app_id) is True, f"{app_id} focused")

    def start_wev(self):
        spawn(["stdbuf", "-oL", "wev", "-f", "wl_keyboard"], "wev", env=self.env, user=USER)
        wait_for(lambda: "wl_keyboard] enter" in read_log("wev"), "wev to have the keyboard focus")


def wev_events():
    """(state, keysym name, text, time in ms) of the keys wev was sent."""
    return [(m.group(2), m.group(3), m.group(4), int(m.group(1))) for m in re.finditer(
        r"wl_keyboard\] key: serial: \d+; time: (\d+); key: \d+; state: \d \((\w+)\)\s+"
        r"sym: (\S+)\s+\(\d+\), utf8: '(.*?)'", read_log("wev"), re.S)]


def wev_text():
    return "".join(t for s, _, t, _ in wev_events() if s == "pressed")


def wev_held():
    """Keys wev saw pressed and not released."""
    down = {}
    for s, sym, _, _ in wev_events():
        down[sym] = s == "pressed"
    return [k for k, v in down.items() if v]


def type_kivrel(drive):
    for caption in ["K", "i", "v", "r", "e", "l", "改行"]:
        drive.choose(caption)


def scenario_wayland_uinput():
    """Keystrokes through Kivrel's uinput keyboard into a Wayland client on
    sway with the jp layout."""
    sway = Sway("jp")
    # "Keep in front" on, as a user may have left it: a Wayland client has
    # no way to ask for it, and Kivrel works on as an ordinary window.
    config = os.path.join(OUT, "config")
    os.makedirs(os.path.join(config, "kivrel"), exist_ok=True)
    with open(os.path.join(config, "kivrel", "kivrel.conf"), "w") as f:
        f.write("StayOnTop=1\n")
    kivrel = start_kivrel(env=dict(sway.env, XDG_CONFIG_HOME=config))
    wait_for(lambda: "Kivrel virtual keyboard" in input_names(), "Kivrel's uinput keyboard")
    wait_for(lambda: "kivrel" in sway.windows(), "Kivrel's window on sway")
    sway.start_wev()
    expect(sway.windows().get("wev") is True, "wev has the focus", str(sway.windows()))
    pad = plug_pad(kivrel)
    drive = Driver(pad, Table())
    type_kivrel(drive)
    wait_for(lambda: wev_text() == "Kivrel\r", "Kivrel + Enter in wev")
    expect(True, "the pad typed 'Kivrel' and Enter into wev through uinput")
    # Button 3 on jp: the key that carries Zenkaku_Hankaku there.
    pad.click(3)
    wait_for(lambda: [s for st, s, _, _ in wev_events() if st == "released"][-1:] ==
             ["Zenkaku_Hankaku"], "Zenkaku_Hankaku in wev")
    expect(True, "button 3 read by the client as Zenkaku_Hankaku")
    # Button 2: no window to activate on Wayland; nothing happens.
    before = len(wev_events())
    pad.click(2)
    drive.choose("t")
    wait_for(lambda: wev_text() == "Kivrel\rt", "typing after button 2")
    expect(len(wev_events()) == before + 2, "button 2 sent nothing", str(wev_events()[before:]))
    expect(wev_held() == [], "no key left down", str(wev_held()))
    expect(kivrel.poll() is None, "kivrel still running")
    return 0


def can_write_uinput():
    """Whether the test user may open /dev/uinput for writing."""
    return subprocess.run(["setpriv", f"--reuid={USER}", f"--regid={USER}", "--init-groups", "--",
                           "sh", "-c", "exec 3>/dev/uinput"], capture_output=True).returncode == 0


def scenario_uinput_user():
    """A desktop user, not root, types through uinput once the udev rule
    that cmake --install ships is in place; before it, Kivrel says how. The
    rule gives the node to the seat's user alone (uaccess): not to the input
    group the user is in. This machine has no logind, so the test grants the
    access logind grants the active seat user, an ACL entry for the user."""
    sway = Sway("jp", groups=["input"])
    expect(not can_write_uinput(), "without the rule the user cannot write /dev/uinput")
    kivrel = start_kivrel(env=sway.env, user=USER)
    wait_for(lambda: "udev rule" in read_log("kivrel"), "Kivrel's message on uinput")
    expect("cannot open /dev/uinput" in read_log("kivrel") and "udevadm trigger" in read_log("kivrel"),
           "Kivrel says why and how to fix it", read_log("kivrel"))
    expect("input group" not in read_log("kivrel"), "and advises no group that reads every keyboard",
           read_log("kivrel"))
    kivrel.kill()
    kivrel.wait()
    # As a package or a user would install it, then as root after that.
    run(["cmake", "--install", BUILD, "--prefix", "/usr"])
    rule = "/usr/lib/udev/rules.d/70-kivrel-uinput.rules"
    expect(os.path.exists(rule), "cmake --install put the rule under lib/udev/rules.d")
    run(["udevadm", "control", "--reload"])
    run(["udevadm", "trigger", "--action=add", "/sys/devices/virtual/misc/uinput"])
    run(["udevadm", "settle", "--timeout=30"])
    tags = run(["udevadm", "info", "--query=property", "--name=/dev/uinput"])
    expect(":uaccess:" in tags, "the rule tags /dev/uinput for the seat's user (uaccess)", tags)
    expect(not can_write_uinput(), "the rule gives the input group nothing", run(["ls", "-l", "/dev/uinput"]))
    # What logind does for the user of the active session on the seat.
    run(["setfacl", "-m", f"u:{USER}:rw", "/dev/uinput"])
    expect(can_write_uinput(), "with the seat's access the user can write /dev/uinput",
           run(["ls", "-l", "/dev/uinput"]))
    kivrel = spawn(["/usr/bin/kivrel"], "kivrel-installed",
                   env=dict(sway.env, LC_ALL="ja_JP.UTF-8"), user=USER, cwd="/usr/share/kivrel")
    wait_for(lambda: "Kivrel virtual keyboard" in input_names(), "Kivrel's uinput keyboard")
    wait_for(lambda: "kivrel" in sway.windows(), "Kivrel's window on sway")
    sway.start_wev()
    pad = plug_pad(kivrel)
    type_kivrel(Driver(pad, Table()))
    wait_for(lambda: wev_text() == "Kivrel\r", "Kivrel + Enter in wev")
    expect(True, "the installed kivrel, run by the user, typed 'Kivrel' and Enter")
    owner = run(["ps", "-o", "user=", "-p", str(kivrel.pid)]).strip()
    expect(owner == USER, "it ran as the user", owner)
    return 0


# The group's layout is the one fcitx5 sets on the X server: jp, as the
# desktop has.
FCITX_PROFILE = """[Groups/0]
Name=Default
Default Layout=jp
DefaultIM=mozc

[Groups/0/Items/0]
Name=keyboard-jp
Layout=

[Groups/0/Items/1]
Name=mozc
Layout=

[GroupOrder]
0=Default
"""


def scenario_input_method():
    """fcitx5 with mozc on X, typed into through XIM: button 3 switches it
    on, the table's romaji arrives as kana, button 3 switches it off."""
    start_udev()
    x = X()
    # A Japanese desktop's layout: Zenkaku_Hankaku on the key left of "1".
    run(["setxkbmap", "-layout", "jp"])
    # Mozc's server will not run as root: the input method and the client
    # are the desktop user's, as on a desktop.
    os.environ["XDG_RUNTIME_DIR"] = add_user()
    home = pwd.getpwnam(USER).pw_dir
    run(["setpriv", f"--reuid={USER}", f"--regid={USER}", "--init-groups", "--", "sh", "-c",
         f"mkdir -p {home}/.config/fcitx5 && cat > {home}/.config/fcitx5/profile"],
        input=FCITX_PROFILE)
    os.environ.update(XMODIFIERS="@im=fcitx", LC_ALL="ja_JP.UTF-8")
    spawn(["dbus-run-session", "--", "fcitx5", "--disable=wayland"], "fcitx5", user=USER)
    # Asking fcitx5 before it is up would start a second one through
    # D-Bus activation, without the display.
    # Mozc's addon takes the better part of a minute to load in the
    # emulator, and fcitx5 answers no XIM client meanwhile.
    wait_for(lambda: "Loaded addon mozc" in read_log("fcitx5"), "fcitx5 with mozc", 150)
    kivrel = start_kivrel()
    own = wait_for(lambda: x.find("^Kivrel$"), "Kivrel's window")
    text = "/tmp/xterm.txt"  # the user's, on the guest's own /tmp
    # XIM's pre-edit in the root window: the over-the-spot style wants a
    # core font set that the xterm may not find.
    spawn(["xterm", "-T", "target", "-fa", "Monospace", "-xrm", "XTerm*preeditType: Root",
           "-e", "sh", "-c", f"stty -echo; exec cat > {text}"], "xterm", user=USER)
    # The window manager gives the new xterm the focus.
    try:
        target = wait_for(lambda: x.active_named("target"), "the xterm window active")
    except Failure:
        print(subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout)
        print(subprocess.run(["ps", "aux"], capture_output=True, text=True).stdout)
        raise
    pad = plug_pad(kivrel)
    table = Table()
    drive = Driver(pad, table)
    # Button 3 on; mozc turns the romaji into kana, Enter commits them to
    # the xterm; button 3 off, and the Latin letters go through as they are.
    # The xterm's line shows all of it.
    pad.click(3)
    for caption in ["こ", "ん", "に", "ち", "は", "改行"]:
        drive.choose(caption)
    pad.click(3)
    drive.choose("英字")
    type_kivrel(drive)

    def typed():
        try:
            return open(text, encoding="utf-8", errors="replace").read()
        except FileNotFoundError:
            return ""
    wait_for(lambda: "\n" in typed(), "a line in the xterm")
    expect(typed() == "こんにちはKivrel\n", "こんにちは as kana, then Latin again", repr(typed()))
    expect(x.held() == [], "no key down at the end", str(x.held()))
    expect(own and kivrel.poll() is None, "kivrel still running")
    return 0


def hold_commit(pad, table, caption, typed):
    """Chooses Caption and presses button 1, leaving it held once Typed()
    shows the keystrokes arrived."""
    drive = Driver(pad, table)
    path = table.path(caption)
    for d, n in path[:-1]:
        drive.commit(d, n)
    pad.stick(path[-1][0])
    time.sleep(DWELL)
    before = typed()
    pad.button(1, True)
    wait_for(lambda: typed() != before, f"{caption!r} typed with button 1 held")
    table.node = path[-1][1]


def nothing_held(kivrel, start, typed, held, gone):
    """SIGTERM, SIGKILL and an unplug, each with button 1 held on a capital
    (Shift): afterwards no key is down. Start() starts Kivrel and gives the
    client the focus back; Gone() tells that Kivrel's keyboard is gone."""
    pad = plug_pad(kivrel)
    for sig in (signal.SIGTERM, signal.SIGKILL):
        hold_commit(pad, Table(), "K", typed)
        kivrel.send_signal(sig)
        kivrel.wait()
        wait_for(gone, f"Kivrel's keyboard gone after {sig.name}")
        expect(held() == [], f"no key down after {sig.name}", str(held()))
        # No Kivrel reads them now: the next one finds the pad as it is.
        pad.button(1, False, seen=False)
        pad.stick(-1, seen=False)
        kivrel = start()
        wait_for(lambda: holds_pad(kivrel), "the new Kivrel to take the pad")
    hold_commit(pad, Table(), "K", typed)
    pad.unplug()
    wait_for(lambda: not holds_pad(kivrel), "Kivrel to let the unplugged pad go")
    expect(held() == [], "no key down after the unplug", str(held()))
    expect(typed().count("K") == 3, "each 'K' arrived once", repr(typed()))
    expect(kivrel.poll() is None, "kivrel still running")
    return 0


def scenario_nothing_held_x11():
    x, kivrel, own, target = x_desktop_with_target()

    def start():
        k = start_kivrel()
        wait_for(lambda: x.active_named("Kivrel"), "Kivrel's new window active")
        x.activate(target)
        return k

    # XTest keys belong to the X server: "gone" is Kivrel's process.
    return nothing_held(kivrel, start, xev_text, x.held,
                        lambda: not any(p.name == "kivrel" and p.poll() is None for p in procs))


def scenario_nothing_held_wayland():
    sway = Sway("jp")

    def start():
        k = start_kivrel(env=sway.env)
        wait_for(lambda: "Kivrel virtual keyboard" in input_names(), "Kivrel's uinput keyboard")
        wait_for(lambda: sway.windows().get("kivrel") is True, "Kivrel's window focused on sway")
        return k

    kivrel = start()
    sway.start_wev()

    def restart():
        k = start()
        sway.focus("wev")
        return k

    return nothing_held(kivrel, restart, wev_text, wev_held,
                        lambda: "Kivrel virtual keyboard" not in input_names())


# ---- layouts: the same table through uinput and XTest ----------------------

# One root; each slot types and comes back to it. Button 3 is the Kanji key.
LAYOUT_SLOTS = [
    (0, "z", ["z"]),
    (1, "a", ["a"]),
    (2, "@", ["@"]),
    (3, "Ctrl+Z", ["090C"]),  # undo
    (4, "Q!@", ["Q", "!", "@"]),
    (5, "VK Z Y", ["090", "089"]),
]
# What each slot arrives as at the client, on the layout the table was
# loaded on (de): (keysym, Ctrl).
LAYOUT_KEYS = [[("z", False)], [("a", False)], [("at", False)], [("z", True)],
               [("Q", False), ("exclam", False), ("at", False)], [("z", False), ("y", False)]]
# After a change, letters and digits still type themselves; punctuation
# types what the key it was found on types now (Ctrl+Alt+Q for "@", Shift+1
# for "!"), on X as on Windows: on fr "@" is AltGr+q again and Shift+1 is
# "1"; on jp, whose q has no AltGr level, "@" is Ctrl+Alt+q.
AFTER_FR = {4: [("Q", False), ("1", False), ("at", False)]}
AFTER_JP = {2: [("q", True)], 4: [("Q", False), ("exclam", False), ("q", True)]}
MODIFIER_SYMS = re.compile(r"(Shift|Control|Alt|Meta|Super|ISO_Level3|Mode_switch)")


def layout_table():
    """A folder holding data/KeyTable2.ini of LAYOUT_SLOTS."""
    folder = "/tmp/layout-table"
    os.makedirs(folder + "/data", exist_ok=True)
    slots = "".join(
        f"<入力{d}><識別子>{caption}</識別子><send_key>"
        + "".join(f"<key_{i + 1}>{k}</key_{i + 1}>" for i, k in enumerate(keys))
        + f"</send_key></入力{d}>" for d, caption, keys in LAYOUT_SLOTS)
    with open(folder + "/data/KeyTable2.ini", "wb") as f:
        f.write(f"<root0><入力>{slots}</入力></root0>".encode("cp932"))
    os.chmod(folder, 0o755)
    return folder


def wev_keys():
    """(keysym, Ctrl held) of each key pressed at wev, modifiers left out."""
    keys, ctrl = [], False
    for m in re.finditer(r"wl_keyboard\] (?:modifiers: serial: \d+; group: \d+\s+depressed: "
                         r"([0-9a-fA-F]+)|key: serial: \d+; time: \d+; key: \d+; state: \d "
                         r"\((\w+)\)\s+sym: (\S+))", read_log("wev"), re.S):
        if m.group(1) is not None:
            ctrl = bool(int(m.group(1), 16) & 0x4)
        elif m.group(2) == "pressed" and not MODIFIER_SYMS.match(m.group(3)):
            keys.append((m.group(3), ctrl))
    return keys


def xev_keys(name="xev"):
    """The same at xev."""
    return [(m.group(2), bool(int(m.group(1), 16) & 0x4)) for m in re.finditer(
        r"KeyPress event,.*?state (0x[0-9a-f]+), keycode \d+ \(keysym 0x[0-9a-f]+, (\w+)\)",
        read_log(name), re.S) if not MODIFIER_SYMS.match(m.group(2))]


def type_layout_table(pad, keys, step, changed=None, kanji=None):
    """Commits every slot, then button 3: each arrives as LAYOUT_KEYS and
    the changes of Changed say, and the Kanji key as the keysym Kanji where
    the layout has one."""
    for i, (d, caption, _) in enumerate(LAYOUT_SLOTS):
        want = (changed or {}).get(i, LAYOUT_KEYS[i])
        before = len(keys())
        pad.stick(d)
        time.sleep(DWELL)
        pad.click(1)
        pad.stick(-1)
        wait_for(lambda: len(keys()) >= before + len(want), f"{step}: {caption!r} at the client")
        got = keys()[before:]
        expect(got == want, f"{step}: {caption!r} arrived as {want}", str(got))
    if kanji:
        before = len(keys())
        pad.click(3)
        wait_for(lambda: len(keys()) > before, f"{step}: the Kanji key at the client")
        expect(keys()[before:] == [(kanji, False)], f"{step}: button 3 arrived as {kanji}",
               str(keys()[before:]))


class SwayLayouts:
    """swaymsg on the Sway session's socket."""

    def __init__(self, sway):
        self.sway = sway

    def msg(self, *args):
        socks = [f for f in os.listdir(self.sway.runtime) if f.startswith("sway-ipc.")]
        r = subprocess.run(["swaymsg", "-s", os.path.join(self.sway.runtime, socks[0]), *args],
                           capture_output=True, text=True)
        if r.returncode != 0:
            raise Failure(f"swaymsg {' '.join(args)}: {r.stdout} {r.stderr}")
        return r.stdout

    def set(self, *args):
        """An input command for every keyboard; waits for wev to be given
        the keymap it makes."""
        before = read_log("wev").count("wl_keyboard] keymap")
        self.msg("input", "type:keyboard", *args)
        if args[0] != "xkb_switch_layout":
            wait_for(lambda: read_log("wev").count("wl_keyboard] keymap") > before,
                     f"wev given the keymap of {args}")


def sway_shell(sway, pid):
    """How sway shows the window of process Pid: "xdg_shell", "xwayland",
    or None while it shows none."""
    def walk(n):
        if n.get("pid") == pid and n.get("shell"):
            return n["shell"]
        for child in n.get("nodes", []) + n.get("floating_nodes", []):
            found = walk(child)
            if found:
                return found
        return None
    return walk(sway.tree())


def wayland_layout_session(sway, kivrel_env, user=None):
    """Kivrel on the layout table, its window shown, then wev focused, the
    pad plugged."""
    # As a program started in the sway session: it knows sway's socket.
    ipc = wait_for(lambda: [f for f in os.listdir(sway.runtime) if f.startswith("sway-ipc.")],
                   "sway's IPC socket")[0]
    kivrel = spawn([KIVREL], "kivrel", env=dict({"LC_ALL": "ja_JP.UTF-8",
                                                 "SWAYSOCK": os.path.join(sway.runtime, ipc)},
                                                **kivrel_env),
                   cwd=layout_table(), user=user)
    wait_for(lambda: "Kivrel virtual keyboard" in input_names(), "Kivrel's uinput keyboard")
    wait_for(lambda: sway_shell(sway, kivrel.pid), "Kivrel's window on sway")
    sway.start_wev()
    sway.focus("wev")
    return kivrel, plug_pad(kivrel)


def scenario_wayland_layouts():
    """On sway with de, then fr, then de and jp as two groups switched
    while Kivrel runs: the table arrives the same at wev each time."""
    sway = Sway("de")
    swaymsg = SwayLayouts(sway)
    kivrel, pad = wayland_layout_session(sway, sway.env)
    type_layout_table(pad, wev_keys, "de")
    swaymsg.set("xkb_layout", "fr")
    type_layout_table(pad, wev_keys, "fr", AFTER_FR)
    swaymsg.set("xkb_layout", '"de,jp"')  # quoted: a comma ends a sway command
    type_layout_table(pad, wev_keys, "de,jp in de")
    swaymsg.set("xkb_switch_layout", "1")
    type_layout_table(pad, wev_keys, "de,jp in jp", AFTER_JP, kanji="Zenkaku_Hankaku")
    swaymsg.set("xkb_switch_layout", "0")
    type_layout_table(pad, wev_keys, "de,jp back in de")
    expect(wev_held() == [], "no key left down", str(wev_held()))
    return 0


def scenario_xwayland_layouts():
    """Kivrel shown through XWayland types through uinput on the desktop's
    layout, and follows its change."""
    if not os.path.exists("/usr/bin/Xwayland"):
        print("skipped: Xwayland is not installed (xwayland)")
        return 77
    os.makedirs("/tmp/.X11-unix", mode=0o1777, exist_ok=True)
    os.chmod("/tmp/.X11-unix", 0o1777)
    sway = Sway("de", groups=("input",), xwayland=True)
    display = wait_for(lambda: [f":{s[1:]}" for s in os.listdir("/tmp/.X11-unix")
                                if re.fullmatch(r"X\d+", s)], "XWayland's display")[0]
    # XWayland takes clients of sway's user only: Kivrel runs as that user,
    # given the uinput device (what the udev rule does, vm.uinput_user).
    os.chmod("/dev/uinput", 0o666)
    kivrel, pad = wayland_layout_session(
        sway, dict(sway.env, DISPLAY=display, QT_QPA_PLATFORM="xcb"), user=USER)
    expect(sway_shell(sway, kivrel.pid) == "xwayland", "Kivrel's window an X one",
           str(sway_shell(sway, kivrel.pid)))
    type_layout_table(pad, wev_keys, "de through XWayland")
    SwayLayouts(sway).set("xkb_layout", "fr")
    type_layout_table(pad, wev_keys, "fr through XWayland", AFTER_FR)
    return 0


def scenario_x11_layouts():
    """The same table through XTest into xev: the same key events."""
    start_udev()
    x = X()
    run(["setxkbmap", "-layout", "de"])
    kivrel = spawn([KIVREL], "kivrel", env={"LC_ALL": "ja_JP.UTF-8"}, cwd=layout_table())
    wait_for(lambda: x.find("^Kivrel$"), "Kivrel's window")
    spawn(["stdbuf", "-oL", "xev", "-event", "keyboard"], "xev")
    x.activate(wait_for(lambda: x.find("^Event Tester$"), "the xev window"))
    pad = plug_pad(kivrel)
    type_layout_table(pad, xev_keys, "de")
    run(["setxkbmap", "-layout", "fr"])
    type_layout_table(pad, xev_keys, "fr", AFTER_FR)
    run(["setxkbmap", "-layout", "de,jp"])
    type_layout_table(pad, xev_keys, "de,jp in de")
    x.xlib.XkbLockGroup(ctypes.c_void_p(x.dpy), 0x100, 1)  # XkbUseCoreKbd, jp
    x.xlib.XSync(ctypes.c_void_p(x.dpy), 0)
    type_layout_table(pad, xev_keys, "de,jp in jp", AFTER_JP, kanji="Zenkaku_Hankaku")
    x.xlib.XkbLockGroup(ctypes.c_void_p(x.dpy), 0x100, 0)
    x.xlib.XSync(ctypes.c_void_p(x.dpy), 0)
    type_layout_table(pad, xev_keys, "de,jp back in de")
    expect(x.held() == [], "no key left down", str(x.held()))
    return 0


# ---- measurements (tests/vm/measure.sh; not tests) -------------------------

def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def measure(kivrel, events, commits):
    """Button 1 written -> the client's key press, on a slot of one key:
    both clocks are CLOCK_MONOTONIC in ms (the X server's time, the evdev
    time libinput passes on). Then Kivrel's CPU with the pad still."""
    pad = plug_pad(kivrel)
    table = Table()
    Driver(pad, table).choose("英字")
    direction = [d for d, s in enumerate(table.nodes[table.node]["slots"]) if s["caption"] == "e"][0]
    pad.stick(direction)
    time.sleep(DWELL)
    delays = []
    for _ in range(commits):
        before = len(events())
        t0 = pad.button(1, True, seen=False)
        wait_for(lambda: len(events()) > before, "the key at the client")
        delays.append(events()[before][3] - t0)
        pad.button(1, False)
    pad.stick(-1)
    delays.sort()
    median = delays[len(delays) // 2]
    p99 = delays[min(len(delays) - 1, int(len(delays) * 0.99))]
    time.sleep(1)
    c0 = cpu_seconds(kivrel.pid)
    time.sleep(20)
    idle = (cpu_seconds(kivrel.pid) - c0) / 20 * 100
    print(f"RESULT commits={len(delays)} median_ms={median:.1f} p99_ms={p99:.1f} "
          f"max_ms={delays[-1]:.1f} idle_cpu_percent={idle:.2f}")
    return 0


def key_presses_x():
    return [e for e in xev_events() if e[0] == "KeyPress"]


def key_presses_wev():
    return [e for e in wev_events() if e[0] == "pressed"]


def measure_xtest():
    x, kivrel, own, target = x_desktop_with_target()
    return measure(kivrel, key_presses_x, int(os.environ.get("KIVREL_VM_COMMITS", "120")))


def measure_uinput():
    sway = Sway("jp")
    kivrel = start_kivrel(env=sway.env)
    wait_for(lambda: "kivrel" in sway.windows(), "Kivrel's window on sway")
    sway.start_wev()
    return measure(kivrel, key_presses_wev, int(os.environ.get("KIVREL_VM_COMMITS", "120")))


SCENARIOS = {name[len("scenario_"):]: f for name, f in globals().items()
             if name.startswith("scenario_")}
SCENARIOS.update(measure_xtest=measure_xtest, measure_uinput=measure_uinput)


def main():
    name = sys.argv[1]
    try:
        rc = SCENARIOS[name]()
    except Failure as e:
        print(f"FAILED: {e}", flush=True)
        rc = 1
    finally:
        for p in reversed(procs):
            if p.poll() is None:
                os.killpg(p.pid, signal.SIGKILL)
        for p in procs:
            if p.name in ("kivrel", "xev", "wev", "sway") or rc:
                sys.stdout.write(f"--- {p.name}.log (last lines)\n")
                sys.stdout.write("\n".join(read_log(p.name).splitlines()[-25:]) + "\n")
    sys.exit(rc if rc is not None else 0)


if __name__ == "__main__":
    main()
