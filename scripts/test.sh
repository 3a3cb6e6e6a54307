#!/usr/bin/env bash
# Builds the module and its tests in the given folder (default: build) and
# runs every test. KLG_SANITIZE=ON builds with ASan and UBSan. Missing Debian
# packages are installed first (scripts/deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
dir=${1:-build}
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKLG_TESTS=ON -DKLG_SANITIZE="${KLG_SANITIZE:-OFF}" >/dev/null
cmake --build "$dir" -j"$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)"
