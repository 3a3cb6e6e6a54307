#!/usr/bin/env bash
# Makes sure the Debian packages a step needs are installed.
#
#   scripts/deps.sh run    what building the module and its programs needs
#   scripts/deps.sh test   that, and what the tests need
#   scripts/deps.sh ci     that, and the benchmarks and the fuzzers
#
# As root the missing packages are installed with apt-get; otherwise the one
# apt-get line to run is printed and the script stops with status 1. Off
# Debian (no dpkg) it checks for a compiler and cmake only.
set -euo pipefail

run_packages=(cmake g++ make pkg-config libncurses-dev
              libcairo2-dev libpaper-dev libpaper-utils libfontconfig-dev fonts-dejavu-core
              libacl1-dev)
test_packages=(libgtest-dev libgmock-dev poppler-utils locales man-db cups cups-client strace gramps libgedcom-perl)
ci_packages=(libbenchmark-dev python3 clang libclang-rt-14-dev)

case "${1:-}" in
  run) wanted=("${run_packages[@]}") ;;
  test) wanted=("${run_packages[@]}" "${test_packages[@]}") ;;
  ci) wanted=("${run_packages[@]}" "${test_packages[@]}" "${ci_packages[@]}") ;;
  *) echo "usage: scripts/deps.sh run|test|ci" >&2; exit 2 ;;
esac

if ! command -v dpkg-query >/dev/null 2>&1; then
  if command -v cmake >/dev/null 2>&1 && command -v c++ >/dev/null 2>&1; then exit 0; fi
  echo "deps: not a Debian system; install cmake, a C++20 compiler and the equivalents of:" >&2
  echo "  ${wanted[*]}" >&2
  exit 1
fi

missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "deps: missing Debian packages; install them with" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  echo "then run this command again." >&2
  exit 1
fi
echo "deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}"
