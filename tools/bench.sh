#!/usr/bin/env bash
# Builds the benchmarks (Release) and prints their figures: key table
# construction against libxml2 on the same content, a move and a commit;
# then the real kivrel on a private Xvfb: start to visible window, idle
# cost with a pad attached and still (its node wakes Kivrel), with one without
# a node (read every 30 ms) and with none, and pad-to-key latency
# over XTest (the pad is SDL's virtual one, preloaded into the program by
# bench/PadShim.cpp, with a FIFO for its device node); last the same over
# uinput in the test machine (tests/vm: a uinput pad in, Kivrel's uinput
# keyboard out), where QEMU and a kernel are at hand.
#   tools/bench.sh [extra Google Benchmark options]
# KIVREL_BENCH_IDLE_SECONDS (default 60) and KIVREL_BENCH_COMMITS (200)
# set the length of the idle and latency runs; KIVREL_BENCH_VM=0 leaves
# the test machine out.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${KIVREL_BENCH_BUILD:-$ROOT/build-bench}
IDLE_SECONDS=${KIVREL_BENCH_IDLE_SECONDS:-60}
COMMITS=${KIVREL_BENCH_COMMITS:-200}

mkdir -p "$BUILD"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIVREL_BENCHMARKS=ON \
  -DKIVREL_TESTS=ON >"$BUILD/configure.log" 2>&1 || { cat "$BUILD/configure.log"; exit 1; }
cmake --build "$BUILD" --target kivrel_bench
"$BUILD/bench/kivrel_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  --benchmark_out="$BUILD/bench.json" --benchmark_out_format=json "$@" >/dev/null

python3 - "$BUILD/bench.json" <<'PY'
import json, sys
runs = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        runs[b["run_name"]] = b
def mbs(b): return b["bytes_per_second"] / 1e6
def ms(b): return b["real_time"] * {"ms": 1, "us": 1e-3, "ns": 1e-6}[b["time_unit"]]
# The key table is code page 932, the XML UTF-8: the same content in more
# bytes. "MB/s" counts each parser's own bytes; "same content" compares
# the times.
print(f"{'size':>8} {'key table':>12} {'MB/s':>8} {'libxml2':>12} {'MB/s':>8} {'MB/s ratio':>11} {'same content':>13}")
sizes = [(100 << 10, "100 KB"), (1 << 20, "1 MB"), (10 << 20, "10 MB")]
times = {}
for size, label in sizes:
    k, x = runs[f"BM_KeyTable/{size}"], runs[f"BM_LibXml2/{size}"]
    times[size] = ms(k)
    print(f"{label:>8} {ms(k):>9.2f} ms {mbs(k):>8.0f} {ms(x):>9.2f} ms {mbs(x):>8.0f}"
          f" {mbs(k)/mbs(x):>10.2f}x {ms(x)/ms(k):>12.2f}x")
print(f"growth 1 MB -> 10 MB: x{times[10 << 20] / times[1 << 20]:.1f} (linear: about x10)")
for name, label in (("BM_Move", "move (SetDirection + 8 captions)"), ("BM_Commit", "commit (3 keystrokes)")):
    b = runs[name]
    print(f"{label:<34} {ms(b) * 1e6:>8.0f} ns")
PY

# --- kivrel-check's source paths: a linear bound --------------------------------
# Each shape at two sizes, the second eight times the first: the time per
# item may grow less than threefold (it grew eightfold when it was
# quadratic; a table of millions of keystrokes is slower per item in memory
# alone, by up to about twice).
cmake --build "$BUILD" --target kivrel_source_bench
"$BUILD/bench/kivrel_source_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  --benchmark_out="$BUILD/source-bench.json" --benchmark_out_format=json >/dev/null
python3 - "$BUILD/source-bench.json" <<'PY'
import json, sys
runs, failed = {}, False
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("error_occurred"):
        print(f"{b['name']}: {b.get('error_message', '').strip()}")
        failed = True
    elif b.get("aggregate_name") == "median":
        runs.setdefault(b["run_name"].split("/")[0], []).append(b)
for name in ("BM_BuildKeysOnOneLine", "BM_BuildLongText", "BM_SourceOfManyRoots"):
    if len(runs.get(name, [])) != 2:
        print(f"{name}: no figures")
        failed = True
for name, (small, large) in sorted((n, r) for n, r in runs.items() if len(r) == 2):
    per = [1e9 / b["items_per_second"] for b in (small, large)]  # ns per item
    growth = per[1] / per[0]
    ok = growth < 3
    failed |= not ok
    print(f"{name:<24} {per[0]:>9.0f} ns/item -> {per[1]:>9.0f} ns/item at 8x the size:"
          f" x{growth:.2f} ({'linear' if ok else 'NOT LINEAR'})")
sys.exit(1 if failed else 0)
PY

# --- the running program ------------------------------------------------------
if ! cmake --build "$BUILD" --target kivrel kivrel_padshim kivrel_desktop_bench >"$BUILD/desktop-build.log" 2>&1; then
  echo "the Linux program (Qt 6, SDL2, X11) does not build here: no desktop figures"; exit 0
fi
command -v Xvfb >/dev/null || { echo "Xvfb is not installed: no desktop figures"; exit 0; }
for n in $(seq 200 249); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then DISP=":$n"; break; fi
done
[ -n "${DISP:-}" ] || { echo "no free display number: no desktop figures"; exit 0; }
WORK=$(mktemp -d)
XVFB=""
cleanup() { [ -n "$XVFB" ] && kill "$XVFB" 2>/dev/null; wait 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT
Xvfb "$DISP" -noreset -screen 0 1280x1024x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XVFB=$!
for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X${DISP#:}" ] && break; sleep 0.1; done
export DISPLAY=$DISP
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$WORK/runtime}
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

# For the latency: a table whose up direction types "a" and stays at the root.
mkdir -p "$WORK/latency/data"
python3 -c "
import sys
t = '<root0>\r\n<入力>\r\n<入力0><識別子>a</識別子><send_key><key_1>a</key_1></send_key></入力0>\r\n</入力>\r\n</root0>\r\n'
open(sys.argv[1], 'wb').write(t.encode('cp932'))" "$WORK/latency/data/KeyTable2.ini"

PROGRAM=$BUILD/platform/linux/kivrel
DRIVE=$BUILD/bench/kivrel_desktop_bench
SHIM=$BUILD/bench/libkivrel_padshim.so
field() { sed -n "s/.*\b$1 \([0-9.]*\).*/\1/p"; }
STARTUP=$("$DRIVE" startup "$PROGRAM" "$ROOT" 20 2>/dev/null)
PAD=$(KIVREL_PAD_SHIM=$SHIM "$DRIVE" idle "$PROGRAM" "$ROOT" "$IDLE_SECONDS" 2>/dev/null)
POLLED=$(KIVREL_PAD_SHIM=$SHIM KIVREL_PAD_NODE=0 "$DRIVE" idle "$PROGRAM" "$ROOT" "$IDLE_SECONDS" 2>/dev/null)
NOPAD=$("$DRIVE" idle "$PROGRAM" "$ROOT" "$IDLE_SECONDS" 2>/dev/null)
LATENCY=$(KIVREL_PAD_SHIM=$SHIM "$DRIVE" latency "$PROGRAM" "$WORK/latency" "$COMMITS" 2>/dev/null)

echo
echo "kivrel on Xvfb (no window manager)                        figure     goal"
printf '%-56s %7s ms  <= 150 ms\n' "start to visible window, default table (median of 20)" \
  "$(field startup_ms_median <<<"$STARTUP")"
printf '%-56s %7s %%   <= 0.1 %%\n' "idle, pad attached and still (${IDLE_SECONDS} s)" "$(field idle_cpu_percent <<<"$PAD")"
printf '%-56s %7s /s\n' "  wake-ups" "$(field wakeups_per_s <<<"$PAD")"
printf '%-56s %7s %%\n' "idle, pad without a node, read every 30 ms (${IDLE_SECONDS} s)" \
  "$(field idle_cpu_percent <<<"$POLLED")"
printf '%-56s %7s ms/s\n' "  CPU" "$(awk '{printf "%.2f", $1 * 10}' <<<"$(field idle_cpu_percent <<<"$POLLED")")"
printf '%-56s %7s /s\n' "  wake-ups" "$(field wakeups_per_s <<<"$POLLED")"
printf '%-56s %7s %%   <= 0.05 %%\n' "idle, no pad (${IDLE_SECONDS} s)" "$(field idle_cpu_percent <<<"$NOPAD")"
printf '%-56s %7s /s\n' "  wake-ups" "$(field wakeups_per_s <<<"$NOPAD")"
printf '%-56s %7s ms  <= 16 ms\n' "pad button -> XTest key at the client, p50 ($COMMITS)" "$(field latency_ms_p50 <<<"$LATENCY")"
printf '%-56s %7s ms  <= 31 ms\n' "                                          p99" "$(field latency_ms_p99 <<<"$LATENCY")"
printf '%-56s %7s ms\n' "                                          max" "$(field latency_ms_max <<<"$LATENCY")"

# --- over uinput, in the test machine -------------------------------------------
[ "${KIVREL_BENCH_VM:-1}" = 1 ] && [ -x "$ROOT/tests/vm/vm.py" ] || exit 0
VMOUT=$BUILD/vm/latency
rm -rf "$VMOUT" && mkdir -p "$VMOUT"
set +e
VM=$("$ROOT/tests/vm/vm.py" --timeout 280 --work "$BUILD/vm" "$VMOUT" "$ROOT/bench/vm_latency.py" \
  latency "$BUILD" "$ROOT" "$COMMITS" 20 2>&1)
VMRC=$?
set -e
if [ "$VMRC" != 0 ]; then
  echo "test machine: no uinput figures (vm.py exit $VMRC: $(tail -1 <<<"$VM"))"; exit 0
fi
echo
echo "kivrel over uinput in the test machine (QEMU)             figure     goal"
printf '%-56s %7s %%
' "idle, uinput pad attached and still (20 s)" "$(field idle_cpu_percent <<<"$VM")"
printf '%-56s %7s /s
' "  wake-ups" "$(field wakeups_per_s <<<"$VM")"
printf '%-56s %7s ms  <= 16 ms
' "pad button -> uinput key, p50 ($COMMITS)" "$(field latency_ms_p50 <<<"$VM")"
printf '%-56s %7s ms  <= 31 ms
' "                                 p99" "$(field latency_ms_p99 <<<"$VM")"
printf '%-56s %7s ms
' "                                 max" "$(field latency_ms_max <<<"$VM")"
