#!/usr/bin/python3
"""The real kivrel over uinput, in the test machine (tests/vm/vm.py): a
uinput game pad in, Kivrel's uinput keyboard out, no desktop (Qt's
offscreen platform). Prints the idle cost with the pad attached and still,
and the latency from button 1 written to the pad's node to the key's press
read from Kivrel's keyboard node.

    tests/vm/vm.py OUT bench/vm_latency.py latency BUILD_DIR SOURCE_DIR [COMMITS] [IDLE_SECONDS]
"""

import os
import random
import select
import struct
import sys
import time

sys.path.insert(0, os.path.join(os.path.abspath(sys.argv[3]), "tests/vm"))
import guest  # noqa: E402  (reads BUILD_DIR and SOURCE_DIR from argv)

COMMITS = int(sys.argv[4]) if len(sys.argv) > 4 else 200
IDLE_SECONDS = float(sys.argv[5]) if len(sys.argv) > 5 else 20
EVENT = struct.Struct("llHHi")


def keyboard_node():
    for d in os.listdir("/sys/class/input"):
        if d.startswith("event"):
            try:
                if open(f"/sys/class/input/{d}/device/name").read().strip() == "Kivrel virtual keyboard":
                    return f"/dev/input/{d}"
            except OSError:
                pass
    return None


def scheduled(pid):
    """CPU ns and times on a CPU, over the process's threads."""
    ns = slices = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        run, _, count = open(f"/proc/{pid}/task/{task}/schedstat").read().split()
        ns += int(run)
        slices += int(count)
    return ns, slices


def key_press(fd, timeout):
    """CLOCK_MONOTONIC ms at which a key press was read, or None."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if not select.select([fd], [], [], max(0, end - time.monotonic()))[0]:
            continue
        now = time.clock_gettime(time.CLOCK_MONOTONIC) * 1000
        data = os.read(fd, EVENT.size * 64)
        for i in range(0, len(data) - EVENT.size + 1, EVENT.size):
            _, _, kind, _, value = EVENT.unpack_from(data, i)
            if kind == guest.EV_KEY and value == 1:
                return now
    return None


def drain(fd):
    while select.select([fd], [], [], 0.05)[0]:
        os.read(fd, EVENT.size * 64)


def percentile(values, p):
    v = sorted(values)
    return v[min(len(v) - 1, int(p / 100 * len(v)))]


def latency():
    guest.start_udev()
    table = "/tmp/latency"
    os.makedirs(f"{table}/data", exist_ok=True)
    text = ("<root0>\r\n<入力>\r\n<入力0><識別子>a</識別子><send_key><key_1>a</key_1></send_key>"
            "</入力0>\r\n</入力>\r\n</root0>\r\n")
    open(f"{table}/data/KeyTable2.ini", "wb").write(text.encode("cp932"))
    os.environ.pop("DISPLAY", None)
    kivrel = guest.spawn([guest.KIVREL], "kivrel", env={"QT_QPA_PLATFORM": "offscreen"}, cwd=table)
    node = guest.wait_for(keyboard_node, "Kivrel's uinput keyboard", 60)
    pad = guest.plug_pad(kivrel)
    keys = os.open(node, os.O_RDONLY | os.O_NONBLOCK)

    time.sleep(2)
    ns0, slices0 = scheduled(kivrel.pid)
    time.sleep(IDLE_SECONDS)
    ns1, slices1 = scheduled(kivrel.pid)
    print(f"idle_cpu_percent {(ns1 - ns0) / 1e9 / IDLE_SECONDS * 100:.4f} "
          f"wakeups_per_s {(slices1 - slices0) / IDLE_SECONDS:.2f} seconds {IDLE_SECONDS:.0f}",
          flush=True)

    pad.stick(0)  # up: the slot that types "a"
    time.sleep(0.2)
    drain(keys)
    rnd = random.Random(13)
    ms = []
    for i in range(COMMITS):
        time.sleep(rnd.uniform(0.035, 0.095))
        down = pad.button(1, True)
        seen = key_press(keys, 5)
        if seen is None:
            raise guest.Failure(f"no key after button 1 (commit {i})")
        ms.append(seen - down)
        time.sleep(rnd.uniform(0.035, 0.095))
        pad.button(1, False)
        drain(keys)
    print(f"latency_ms_p50 {percentile(ms, 50):.2f} latency_ms_p99 {percentile(ms, 99):.2f} "
          f"latency_ms_max {max(ms):.2f} commits {COMMITS}", flush=True)
    return 0


guest.SCENARIOS["latency"] = latency
if __name__ == "__main__":
    guest.main()
