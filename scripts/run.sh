#!/usr/bin/env bash
# Builds the module and starts it in the terminal on the sample installation
# in scratch/sample (made and stamped with today's date when missing).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target klgspcft klgsample klgstamp
sample=scratch/sample
[ -f "$sample/PROGINFO.KLG" ] || ./build/klgsample "$sample"
./build/klgstamp "$sample" >/dev/null
cd "$sample"
exec ../../build/klgspcft "$@"
