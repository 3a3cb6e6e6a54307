#!/usr/bin/env bash
# Builds the fuzz harnesses (clang, libFuzzer, ASan and UBSan) and runs them:
# first every kept regression input once, then each harness for a fixed time
# from its seeds. Prints one closing line per harness and exits non-zero when
# any harness crashed, hung or reported a broken rule.
#
#   scripts/fuzz.sh [SECONDS]     seconds per harness, default 20
#
# KLG_FUZZ_BUILD sets the build folder (default build-fuzz), KLG_FUZZ_JOBS how
# many harnesses run at the same time (default: one per processor). The corpus a run
# grows stays in the build folder; inputs that fail are written to
# <build>/artifacts/<harness>/ - copy them to fuzz/regress/<harness>/ to keep
# them once the fault is fixed.
set -u
cd "$(dirname "$0")/.."
root=$(pwd)
build=${KLG_FUZZ_BUILD:-$root/build-fuzz}
seconds=${1:-20}
jobs=${KLG_FUZZ_JOBS:-$(nproc)}
case "$seconds:$jobs" in
  :*|*:|*[!0-9:]*|0:*|*:0) echo "usage: scripts/fuzz.sh [SECONDS]  (KLG_FUZZ_JOBS >= 1)" >&2; exit 2 ;;
esac

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ not found (install clang and its libFuzzer runtime, e.g. libclang-rt-14-dev)" >&2
  exit 2
fi
mkdir -p "$build"
if ! { cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++ &&
       cmake --build "$build" -j"$(nproc)"; } >"$build/build.log" 2>&1; then
  cat "$build/build.log" >&2
  echo "fuzz: build failed" >&2
  exit 2
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
options=(-timeout=10 -rss_limit_mb=2048 -max_len=8192)

# One harness: its kept inputs once, then fuzzing from its seeds. Writes its
# closing line to <logs>/<name>.result; status 0 when it passed.
run_one() {
  local bin=$1 name=${1##*/fuzz_}
  local seeds=$root/fuzz/seeds/$name kept=$root/fuzz/regress/$name
  local corpus=$build/corpus/$name artifacts=$build/artifacts/$name logs=$build/logs
  local status=0 note="" log=$logs/$name.log f runs
  local regress=()
  mkdir -p "$corpus" "$artifacts"
  if [ -d "$kept" ]; then
    for f in "$kept"/*; do [ -f "$f" ] && regress+=("$f"); done
  fi
  if [ ${#regress[@]} -gt 0 ]; then
    "$bin" "${options[@]}" "${regress[@]}" >"$logs/$name.regress.log" 2>&1 || {
      status=$?
      log=$logs/$name.regress.log
      note="a kept regression input fails, see $log"
    }
  fi
  if [ $status -eq 0 ]; then
    timeout $((seconds + 120)) "$bin" "${options[@]}" -max_total_time="$seconds" \
      -artifact_prefix="$artifacts/" "$corpus" "$seeds" >"$log" 2>&1 || {
      status=$?
      note="see $log, failing input in $artifacts/"
    }
  fi
  {
    if [ $status -eq 0 ]; then
      runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$log" | tail -1)
      echo "fuzz $name: ok, ${runs:-0} runs in ${seconds} s, ${#regress[@]} kept inputs, corpus $(find "$corpus" -type f | wc -l)"
    else
      echo "fuzz $name: FAILED (exit $status), $note"
      grep -E "ERROR|SUMMARY|what\(\)|runtime error|Test unit written" "$log" | head -20 | sed 's/^/    /'
    fi
  } >"$logs/$name.result"
  return $status
}

mkdir -p "$build/logs"
rm -f "$build"/logs/*.result
names=()
running=0
for bin in "$build"/fuzz_*; do
  [ -x "$bin" ] || continue
  names+=("${bin##*/fuzz_}")
  run_one "$bin" &
  running=$((running + 1))
  if [ $running -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

if [ ${#names[@]} -eq 0 ]; then
  echo "fuzz: no harness was built" >&2
  exit 2
fi
failed=0
for name in "${names[@]}"; do
  cat "$build/logs/$name.result" 2>/dev/null || echo "fuzz $name: FAILED, no result"
  head -1 "$build/logs/$name.result" 2>/dev/null | grep -q ': ok,' || failed=$((failed + 1))
done
if [ $failed -ne 0 ]; then
  echo "fuzz: $failed of ${#names[@]} harnesses FAILED"
  exit 1
fi
echo "fuzz: all ${#names[@]} harnesses ok"
