#!/usr/bin/env bash
# Builds the module and every program beside it (without the tests) and
# starts the module in the terminal on the sample installation in
# scratch/sample (made when missing, stamped with today's date on every
# start). Missing Debian packages are installed first (scripts/deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKLG_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" --target klgspcft klgsample klgstamp klgpdf klggedcom
sample=scratch/sample
[ -f "$sample/PROGINFO.KLG" ] || ./build/klgsample "$sample"
./build/klgstamp "$sample" >/dev/null
cd "$sample"
exec ../../build/klgspcft "$@"
