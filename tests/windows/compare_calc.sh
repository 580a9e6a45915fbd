#!/usr/bin/env bash
# Runs the Windows vorlamm-calc.exe under Wine and the Linux vorlamm-calc on the same cases
# and requires the same result: every file of the working folder byte for byte, the same
# standard output, the same exit status and the same message on standard error. Only what
# the platform itself changes is normalised: "\" joins paths on Windows, and standard error
# ends lines with CR LF there.
#
# Usage: compare_calc.sh LINUX_CALC WINDOWS_CALC
# Cases: the shipped examples in both styles with and without Debug, spin systems and field
# texts generated from a fixed seed, and the error and notice cases.
set -euo pipefail

linux_calc=$(realpath "$1")
windows_calc=$(realpath "$2")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
wine=${VORLAMM_WINE:-/usr/lib/wine/wine64}
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
export WINEDEBUG=-all
# The build folder's own Wine prefix, which scripts/build-windows --test made.
export WINEPREFIX=${WINEPREFIX:-$(dirname "$windows_calc")/../wine-prefix}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cases=0
files=0
failures=0

# run_case SETUP_FOLDER ARGS...: runs both programs in fresh copies of SETUP_FOLDER and
# sets `problem` to what differs (empty when nothing does).
run_case() {
  local setup=$1
  shift
  local lin=$work/$cases-linux win=$work/$cases-windows
  rm -rf "$lin" "$win"
  cp -r "$setup" "$lin"
  cp -r "$setup" "$win"
  local lin_status=0 win_status=0
  (cd "$lin" && "$linux_calc" --dir . "$@" >"$work/lin.out" 2>"$work/lin.err") || lin_status=$?
  (cd "$win" && "$wine" "$windows_calc" --dir . "$@" >"$work/win.out" 2>"$work/win.err") || win_status=$?
  problem=""
  [ "$lin_status" = "$win_status" ] || problem+=" status $lin_status/$win_status"
  cmp -s "$work/lin.out" "$work/win.out" || problem+=" stdout"
  if ! diff -q "$work/lin.err" <(tr '\\' '/' <"$work/win.err" | sed 's/\r$//') >/dev/null; then
    problem+=" stderr: $(head -c 200 "$work/lin.err" | tr '\n' '|') vs $(head -c 200 "$work/win.err" | tr '\r\n' '||')"
  fi
  local lin_list win_list
  lin_list=$(cd "$lin" && find . -type f | sort)
  win_list=$(cd "$win" && find . -type f | sort)
  if [ "$lin_list" != "$win_list" ]; then
    problem+=" files: $(echo $lin_list) vs $(echo $win_list)"
  else
    local f
    for f in $lin_list; do
      files=$((files + 1))
      cmp -s "$lin/$f" "$win/$f" || problem+=" $f differs"
    done
  fi
  rm -rf "$lin" "$win"
}

# compare NAME SETUP_FOLDER ARGS...: runs both programs in copies of SETUP_FOLDER. A case
# that differs runs once more: on a loaded machine Wine has been seen to lose a run's
# standard error, while a true difference between the programs repeats.
compare() {
  local name=$1 setup=$2
  shift 2
  local problem
  run_case "$setup" "$@"
  if [ -n "$problem" ]; then
    local first=$problem
    run_case "$setup" "$@"
    [ -n "$problem" ] || echo "compare_calc: $name differed once and not again:$first" >&2
  fi
  cases=$((cases + 1))
  if [ -n "$problem" ]; then
    failures=$((failures + 1))
    echo "DIFFERS: $name ($*):$problem" >&2
  fi
}

# A folder holding one spin-system file named Spin.dat with the given bytes.
folder_with() {
  local folder=$work/setup-$1
  mkdir -p "$folder"
  printf '%b' "$2" >"$folder/Spin.dat"
  echo "$folder"
}

# The shipped examples.
for example in "$source_dir"/examples/*.dat; do
  folder=$(folder_with "$(basename "$example" .dat)" "$(cat "$example")\n")
  for style in xy spc; do
    compare "$(basename "$example") $style" "$folder" --style "$style" --points 400
    compare "$(basename "$example") $style debug" "$folder" --style "$style" --points 50 --debug
  done
done

# Spin systems and field texts from a fixed seed: 1 to 6 sites, shifts, populations and T2
# written with 1 to 21 significant digits, fields that end in the 19th to 21st digit.
awk -v seed=1013 '
function number(lo, hi,    digits) {
  digits = 1 + int(rand() * 21)
  return sprintf("%." digits "g", lo + rand() * (hi - lo))
}
BEGIN {
  srand(seed)
  for (k = 0; k < 30; k++) {
    n = 1 + int(rand() * 6)
    file = n " sites\\n" number(20, 900) "\\n"
    for (j = 0; j < n; j++) file = file number(-8, 8) " " number(0.1, 5) " " number(0.01, 2) "\\n"
    file = file "coefficients\\n"
    for (j = 0; j < n * (n - 1) / 2; j++) file = file number(0, 3) " "
    style = (k % 2 == 0) ? "xy" : "spc"
    debug = (k % 5 == 0) ? "--debug" : ""
    printf "%s\t%s\t%s\t%s\t%s\t%s\t%s\n", file, style, number(-12, 0), number(0.5, 12), 1 + int(rand() * 600), number(1, 5000), debug
  }
}' >"$work/generated.tsv"
k=0
while IFS=$'\t' read -r file style start last points rate debug; do
  folder=$(folder_with "generated-$k" "$file\n")
  compare "generated $k" "$folder" --style "$style" --start "$start" --last "$last" --points "$points" --rate "$rate" $debug
  k=$((k + 1))
done <"$work/generated.tsv"

# Errors and notices, each at its step.
two=$(folder_with two "2\n400\n1.0 1 0.5\n2.0 1 0.5\n--\n1.0\n")
compare "missing input file" "$two" --in none.dat
compare "missing folder" "$two" --in nowhere/none.dat
compare "missing folder, debug" "$two" --in nowhere/none.dat --debug
compare "output into a missing folder" "$two" --out nowhere/Out.dat --points 5
compare "start beyond the double range" "$two" --start 1e400 --points 5
compare "start beyond the extended range" "$two" --start 1e5000 --points 5
compare "rate not a number" "$two" --rate 5,6 --points 5
compare "points not an integer" "$two" --points 3.0
compare "negative points" "$two" --points -1
compare "points clamped with a notice" "$two" --points 20000 --style spc
compare "start with 21 digits" "$two" --start -1.00000000000000000005 --last 3.3333333333333333333333 --points 7 --style spc
compare "rate 0.1" "$two" --rate 0.1 --points 9 --style spc
compare "a series of rates" "$two" --rates 10:1e5:4 --points 20
compare "malformed number" "$(folder_with malformed "2\n400\n1.0 1 0,5\n")" --points 5
compare "too large a number" "$(folder_with huge "1\n1e400\n")" --points 5
compare "T2 of zero" "$(folder_with t2 "1\n400\n1.0 1 0\n--\n")" --points 5
compare "populations summing to zero" "$(folder_with pops "2\n400\n1.0 1 1\n2.0 -1 1\n--\n1\n")" --points 5
compare "empty file" "$(folder_with empty "")" --points 5 --style spc
compare "a very long T2 on resonance" "$(folder_with pivot "1\n100\n0 1 1e9\n--\n")" --start -1 --last 1 --points 3
compare "pivot warning, then an error" "$(folder_with pivot-error "2\n100\n0 1 1e9\n0 0 1\n--\n0\n")" --start -1 --last 1 --points 3 --debug

echo "compare_calc: $cases cases, $files files compared, $failures differing"
[ "$failures" -eq 0 ]
