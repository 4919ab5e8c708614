#!/usr/bin/env bash
# Runs every benchmark program of a build once, for the least time each
# allows, to show that it still builds, runs and reports no error; the
# figures of such a run mean nothing.
#   run-benchmarks-once.sh BUILD_DIR
# One line per program of bench/: "benchmark passed: NAME" or
# "benchmark failed: NAME (why)", its output shown on failure. A program
# that was not built, exits non-zero, is killed, reports an error through
# Google Benchmark or runs longer than QDXC_BENCH_SECONDS (default 120)
# fails. Exits non-zero when any failed.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: run-benchmarks-once.sh BUILD_DIR}
limit=${QDXC_BENCH_SECONDS:-120}
log=$(mktemp)
trap 'rm -f "$log"' EXIT

status=0
for src in bench/*.cpp; do
  name=bench_$(basename "$src" .cpp)
  program=$build/bench/$name
  why=
  if [ ! -x "$program" ]; then
    why="not built"
  else
    timeout "$limit" "$program" --benchmark_min_time=0.001 --benchmark_color=false >"$log" 2>&1
    rc=$?
    if [ "$rc" -eq 124 ]; then
      why="still running after $limit s"
    elif [ "$rc" -ne 0 ]; then
      why="exit status $rc"
    elif grep -q 'ERROR OCCURRED' "$log"; then
      why="reported an error"
    fi
  fi
  if [ -z "$why" ]; then
    echo "benchmark passed: $name"
  else
    [ -s "$log" ] && cat "$log"
    echo "benchmark failed: $name ($why)"
    status=1
  fi
  : >"$log"
done
exit $status
