#!/usr/bin/env bash
# Shows that a change left the GEDCOM export byte for byte as it was: builds
# klggedcom from a reference commit (in its own folder) and from the work
# tree, makes a set of installations with the work tree's klgsample (the
# full-scale sample, small ones, each religious style, a saved selection
# longer than the module takes, copies with damaged records), runs both
# programs on each with every option set, to standard output and with
# -o FILE, with and without --quiet, and compares the GEDCOM, standard error
# and the exit status.
#
#   scripts/same-export.sh [REF]     REF: a commit, default main
#
# KLG_SAME_ONLY=PATTERN runs only the installations whose names match it (a
# shell pattern). The builds stay in build-same-export/ (ref-src, ref, new).
# Exit status 0 when every run is equal.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
ref=${1:-main}
out=$root/build-same-export
. scripts/same-lib.sh
same_builds "$ref" "$out" klggedcom klgsample klgstamp

export KLG_DATE=12-22-2026
data=$out/data
rm -rf "$data"
mkdir -p "$data"
sample() {  # NAME PERSONS
  "$out/new/klgsample" "$data/$1" --persons "$2" >/dev/null
  "$out/new/klgstamp" "$data/$1" --date "$KLG_DATE" >/dev/null
}
# Every seventh person saved as the selection, COUNT numbers in all.
selection() {  # NAME COUNT
  python3 - "$data/$1/SAMPLE.ARR" "$2" <<'EOF'
import struct, sys
with open(sys.argv[1], "wb") as f:
    for i in range(int(sys.argv[2])):
        f.write(struct.pack("<h", 1 + 7 * i))
EOF
}
# COUNT bytes of each record file overwritten at places drawn from SEED:
# broken links, fields and flags of every kind.
damage() {  # NAME SEED COUNT
  python3 - "$data/$1" "$2" "$3" <<'EOF'
import os, random, sys
folder, seed, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rnd = random.Random(seed)
for name in ("SAMPLE.PED", "SAMPLE.GRP", "SAMPLE.ADR"):
    path = os.path.join(folder, name)
    data = bytearray(open(path, "rb").read())
    for _ in range(count):
        data[rnd.randrange(len(data))] = rnd.choice([0, 1, 0xff, 0x7f, 0x80, ord(" "), ord("D"), ord("/"),
                                                  ord(","), ord("9"), rnd.randrange(256)])
    open(path, "wb").write(bytes(data))
EOF
}
sample full 32767
selection full 2100
sample small 60
selection small 5
sample one 1
sample chr 60
setline "$data/chr/PROGINFO.KLG" 14 CHR
sample other 200
setline "$data/other/PROGINFO.KLG" 14 OTHER
selection other 2000
sample damaged 500
damage damaged 7 400
selection damaged 40
sample damaged-full 32767
damage damaged-full 11 20000
selection damaged-full 300

optionSets=(
  ""
  "--skip-inactive"
  "--selection"
  "--day-first"
  "--private-living"
  "--exclude-living"
  "--ancestors-of 1"
  "--ancestors-of 30000"
  "--descendants-of 1"
  "--descendants-of 17"
  "--ancestors-of 40 --descendants-of 40"
  "--ancestors-of 3 --ancestors-of 9 --descendants-of 2"
  "--descendants-of 1 --private-living"
  "--ancestors-of 30000 --exclude-living --skip-inactive"
  "--selection --private-living --day-first"
  "--selection --exclude-living --skip-inactive"
  "--private-living --skip-inactive --day-first"
  "--ancestors-of 0"
  "--descendants-of 99999"
  "--selection --ancestors-of 2"
)

runs=0 differ=0
runOne() {  # BIN FOLDER ARGS... : into $work/{stdout,stderr,status,file}
  local bin=$1 folder=$2
  shift 2
  rm -f "$work/out.ged"
  set +e
  (cd "$folder" && "$bin" "$@") >"$work/stdout" 2>"$work/stderr" </dev/null
  echo $? >"$work/status"
  set -e
  if [ -e "$work/out.ged" ]; then mv "$work/out.ged" "$work/file"; else echo none >"$work/file"; fi
}
work=$out/work
for inst in "$data"/*/; do
  inst=${inst%/}
  name=$(basename "$inst")
  # shellcheck disable=SC2053
  [[ $name == ${KLG_SAME_ONLY:-*} ]] || continue
  for opts in "${optionSets[@]}"; do
    for quiet in "" "--quiet"; do
      for to in stdout file; do
        # shellcheck disable=SC2206
        args=($quiet $opts)
        [ "$to" = file ] && args+=(-o "$work/out.ged")
        args+=(.)
        for side in ref new; do
          mkdir -p "$work/$side"
          runOne "$out/$side/klggedcom" "$inst" "${args[@]}"
          for f in stdout stderr status file; do mv "$work/$f" "$work/$side/$f"; done
        done
        runs=$((runs + 1))
        for f in stdout stderr status file; do
          if ! cmp -s "$work/ref/$f" "$work/new/$f"; then
            differ=$((differ + 1))
            echo "differs: $name, klggedcom ${args[*]}: $f"
            cmp "$work/ref/$f" "$work/new/$f" | head -1 || true
          fi
        done
      done
    done
  done
  echo "$name: done ($(wc -c <"$inst/SAMPLE.PED") bytes of PED)"
done
echo "$runs runs, $differ differences"
[ "$differ" -eq 0 ]
