#!/usr/bin/env bash
# Builds the benchmarks (Release) and prints their figures: key table
# construction against libxml2 on the same content, a move and a commit.
#   tools/bench.sh [extra Google Benchmark options]
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${KIVREL_BENCH_BUILD:-$ROOT/build-bench}

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIVREL_BENCHMARKS=ON \
  -DKIVREL_TESTS=OFF -DKIVREL_PLATFORM=OFF >"$BUILD.configure.log" 2>&1 || { cat "$BUILD.configure.log"; exit 1; }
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
