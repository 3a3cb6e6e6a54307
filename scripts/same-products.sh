#!/usr/bin/env bash
# Shows that a change left every product byte for byte as it was: builds the
# module from a reference commit (in its own folder) and from the work tree,
# makes one full-scale sample with the work tree's klgsample, runs the same
# key scripts with both programs, each in a fresh copy of the sample, and
# compares everything the runs leave: the listings (every default format in
# every listing type it suits, compressed and not, of all records, a range and
# the current selection; the screens of the pairings the main menu refuses), the surname index in both forms, the saved
# selections, the screen logs of the searches (snapshots in the middle of the
# scans and at their ends) and the exit status.
#
#   scripts/same-products.sh [REF]     REF: a commit, default main
#
# KLG_SAME_ONLY=PATTERN runs only the cases whose names match it (a shell
# pattern). The builds stay in build-same/ (ref-src, ref, new); the runs in
# build-same/runs/<case>/{ref,new}. Exit status 0 when every case is equal.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
ref=${1:-main}
out=$root/build-same
. scripts/same-lib.sh
same_builds "$ref" "$out" klgspcft klgsample klgstamp

# One sample for both programs, made once by the work tree's klgsample.
date=12-22-2026
sample=$out/sample
rm -rf "$sample"
"$out/new/klgsample" "$sample" --persons 32767 >/dev/null
"$out/new/klgstamp" "$sample" --date "$date" >/dev/null
setline "$sample/PROGINFO.KLG" 20 1    # no inactive-record questions
setline "$sample/PROGINFO.KLG" 89 Y    # the format in the page heading, no question
rm -f "$sample/KLGMMENU"
ln -s /bin/true "$sample/KLGMMENU"

# Keys that make the scan hold for a snapshot after record N (the scan
# looks at the keyboard once a record).
snapAfter() {  # N
  local keys="" i
  for ((i = 1; i < $1; ++i)); do keys+="<Poll:x>"; done
  printf '%s<Pause><Snap>x' "$keys"
}
mid="$(snapAfter 1)$(snapAfter 29)$(snapAfter 470)$(snapAfter 9500)"
exitNoSave="<Esc><Esc><Enter>"
exitSave="<Esc><Esc><Esc>Y<Enter>"

cases=()
add() { cases+=("$1" "$2"); }
# Listings: format F, menu item I (3 PED, 4 GRP, 5 ADR), output switches S.
for item in 3 4 5; do
  case $item in
    3) formats="1 2 3 4 7" ;;
    4) formats="1 3 5 6 7" ;;
    5) formats="1 4 7" ;;
  esac
  for f in 1 2 3 4 5 6 7; do
    case " $formats " in
      *" $f "*)
        add "list$item-format$f" "6$f<Enter>${item}5<Enter>2<Snap>$exitNoSave"
        add "list$item-format$f-78" "6$f<Enter>${item}15<Enter>2<Snap>$exitNoSave"
        ;;
      *) add "list$item-format$f-refused" "6$f<Enter>${item}<Snap><Enter><Snap>$exitNoSave" ;;
    esac
  done
done
add "list3-range" "63<Enter>35<Enter>1100<Enter>2400<Enter><Snap>$exitNoSave"
add "list3-selection" "21<Enter><Enter>PAR<Enter><Enter><Enter><Enter><Esc><Esc>67<Enter>35<Enter>4<Snap><Esc><Esc><Enter><Enter>"
add "list4-selection" "2270<Enter><Enter>S<Enter>GT<Enter><Enter><Esc><Esc>61<Enter>45<Enter>4<Snap><Esc><Esc><Enter><Enter>"
# The surname index to the .SUR file, with either include choice, and on the screen.
add "index-1" "135<Enter><Enter><Enter><Enter><Enter><Snap><Esc><Enter>"
add "index-2" "12135<Enter><Enter><Enter><Enter><Enter><Snap><Esc><Enter>"
add "index-screen" "138<Enter><Enter><Enter><Snap><Enter><Snap><Esc><Enter>"
add "index-paused" "135<Enter><Enter><Enter><Enter><Enter>$mid<Snap><Esc><Enter>"
add "index-2-esc" "12135<Enter><Enter><Enter><Enter><Enter>$(snapAfter 3000)<Poll:Esc><Snap><Esc><Enter>"
add "index-selection" "21<Enter><Enter>PAR<Enter><Enter><Enter><Enter><Esc><Esc>145<Enter><Enter><Enter><Snap><Esc><Enter><Enter>"
# Searches: text and numbers, every test, each file, over all records and over a selection.
add "search-ped-eq" "21<Enter><Enter>PAR<Enter><Enter><Enter>$mid<Snap><Enter>$exitSave"
add "search-ped-exact-first" "219<Enter>NMary<Enter><Enter><Enter>$mid<Snap><Enter>$exitSave"
add "search-ped-lt" "21<Enter><Enter>B<Enter>LT<Enter>$mid<Snap><Enter>$exitSave"
add "search-ped-gt-long" "21<Enter><Enter>WRIGHT        JOH<Enter>GT<Enter>$mid<Snap><Enter>$exitSave"
add "search-ped-ne-birth" "2145<Enter><Enter>01<Enter>NE<Enter>$mid<Snap><Enter>$exitSave"
add "search-ped-number" "21177<Enter><Enter>0<Enter><Enter><Enter>$mid<Snap><Enter>$exitSave"
add "search-ped-number-gt" "21173<Enter><Enter>30000<Enter>GT<Enter>$mid<Snap><Enter>$exitSave"
add "search-ped-none" "21<Enter><Enter>ZZZZ<Enter><Enter><Enter>$mid<Snap><Enter>$exitSave"
add "search-grp-children-eq" "22234<Enter><Enter>17<Enter><Enter><Enter>$mid<Snap><Enter>$exitSave"
add "search-grp-children-ne" "22234<Enter><Enter>17<Enter>NE<Enter>$mid<Snap><Enter>$exitSave"
add "search-grp-children-lt" "22234<Enter><Enter>300<Enter>LT<Enter>$mid<Snap><Enter>$exitSave"
add "search-grp-children-gt" "22234<Enter><Enter>32000<Enter>GT<Enter>$mid<Snap><Enter>$exitSave"
add "search-grp-text" "2270<Enter><Enter>S<Enter>GT<Enter>$mid<Snap><Enter>$exitSave"
add "search-grp-tail" "22230<Enter><Enter>100<Enter>LT<Enter>$mid<Snap><Enter>$exitSave"
add "search-adr-eq" "23<Enter><Enter>1<Enter><Enter><Enter>$mid<Snap><Enter>$exitSave"
add "search-adr-ne" "23230<Enter><Enter>Y<Enter>NE<Enter>$mid<Snap><Enter>$exitSave"
add "search-adr-number" "23226<Enter><Enter>500<Enter>LT<Enter>$mid<Snap><Enter>$exitSave"
add "search-then-array" "21<Enter><Enter>S<Enter><Enter><Enter><Enter><Esc>2<Enter>Y<Enter>1<Enter>GT<Enter>$mid<Snap><Enter>$exitSave"

run() {  # PROGRAM DIR KEYS
  rm -rf "$2"
  mkdir -p "$2"
  for f in "$sample"/*; do
    case $f in
      *.PED | *.GRP | *.ADR) ln "$f" "$2/" ;;  # read only: one copy for all runs
      *) cp -P "$f" "$2/" ;;
    esac
  done
  printf '%s' "$3" >"$2.keys"
  local status=0
  (cd "$2" && KLG_DATE=$date timeout 120 "$1" --keys "$2.keys" --screen-log "$2/screen.log") || status=$?
  echo "$status" >"$2/exit.status"
}

failed=0
count=0
for ((i = 0; i < ${#cases[@]}; i += 2)); do
  name=${cases[i]}
  case $name in ${KLG_SAME_ONLY:-*}) ;; *) continue ;; esac
  keys=${cases[i + 1]}
  dir=$out/runs/$name
  run "$out/ref/klgspcft" "$dir/ref" "$keys"
  run "$out/new/klgspcft" "$dir/new" "$keys"
  count=$((count + 1))
  products=$(cd "$dir/ref" && ls | grep -v -E '\.(PED|GRP|ADR)$' | tr '\n' ' ')
  if diff -r -q "$dir/ref" "$dir/new" >/dev/null; then
    echo "same: $name ($products)"
  else
    echo "DIFFERENT: $name"
    diff -r -q "$dir/ref" "$dir/new" || true
    failed=$((failed + 1))
  fi
done
echo "$count cases, $failed different (reference $commit, sample of 32767 persons)"
[ "$failed" -eq 0 ]
