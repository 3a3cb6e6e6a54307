#!/usr/bin/env bash
# Builds in release mode and runs the benchmarks; the figures go to
# bench/results.txt (and to the terminal). ROUNDS (default 3) rounds of the
# full-scale runs, RUNS (default 7) runs of each product per round.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKLG_BENCH=ON -DKLG_TESTS=OFF >/dev/null
cmake --build build-bench -j"$(nproc)"
out=bench/results.txt
{
  echo "machine: $(uname -m), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
  echo "date: $(date -u +%Y-%m-%d)"
  # The machine may be shared: several rounds, each with the load it met.
  for round in $(seq "${ROUNDS:-3}"); do
    echo
    echo "round $round, load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
    ./build-bench/bench_fullscale --build build-bench --runs "${RUNS:-7}"
    echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
  done
  echo
  echo "GEDCOM export, load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
  ./build-bench/bench_gedcom --build build-bench --runs "${RUNS:-7}"
  echo
  echo "key wait in the terminal back end, 10 s:"
  ./build-bench/bench_idle_cpu --seconds 10 -- ./build-bench/bench_keywait
  echo "the module waiting at its main menu, 10 s:"
  sample=$(mktemp -d)
  ./build-bench/klgsample "$sample" >/dev/null
  ./build-bench/klgstamp "$sample" >/dev/null
  ./build-bench/bench_idle_cpu --seconds 10 -- /bin/sh -c "cd '$sample' && exec '$PWD/build-bench/klgspcft'"
  rm -rf "$sample"
} | tee "$out"
