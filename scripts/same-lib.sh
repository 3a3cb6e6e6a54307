# What scripts/same-products.sh and scripts/same-export.sh share: the
# reference build from a commit and the work tree's build, side by side.

# same_builds REF OUT TARGET...: the sources of REF in OUT/ref-src (taken
# again only when REF names another commit), built in OUT/ref; the work
# tree built in OUT/new. Sets `commit` to the commit REF names.
same_builds() {
  local ref=$1 out=$2
  shift 2
  mkdir -p "$out"
  commit=$(git rev-parse --verify "$ref^{commit}")
  if [ "$(cat "$out/ref-src.commit" 2>/dev/null)" != "$commit" ]; then
    rm -rf "$out/ref-src" "$out/ref"
    mkdir -p "$out/ref-src"
    git archive "$commit" | tar -x -C "$out/ref-src"
    echo "$commit" >"$out/ref-src.commit"
  fi
  local source build
  for pair in "$out/ref-src:$out/ref" ".:$out/new"; do
    source=${pair%%:*} build=${pair#*:}
    cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKLG_TESTS=OFF >/dev/null
    cmake --build "$build" -j"$(nproc)" --target "$@" >/dev/null
  done
}

setline() {  # FILE N TEXT: line N of a CR LF text file
  awk -v n="$2" -v t="$3" 'BEGIN { RS = "\r\n"; ORS = "\r\n" } NR == n { $0 = t } { print }' "$1" >"$1.new"
  mv "$1.new" "$1"
}
