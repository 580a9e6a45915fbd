#!/usr/bin/env bash
# Starts the real program twice under Xvfb on the xcb platform, from a copy in a fresh
# folder: the first start shows its folder as the caption and its close writes the
# settings file; the second start shows the folder stored there.
#   smoke_test.sh WINDOW_PROBE VORLAMM
set -euo pipefail
probe=$1
program=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/Vorlamm"

run_window() {
  xvfb-run -a -s "-screen 0 1024x768x24 -br" \
    env QT_QPA_PLATFORM=xcb "$probe" --expect-title "$1" -- "$work/Vorlamm"
}

run_window "$work/"
test -f "$work/Vorlamm.ini" || { echo "closing wrote no settings file" >&2; exit 1; }
grep -qx $'Directory='"$work/"$'\r' "$work/Vorlamm.ini" ||
  { echo "settings file lacks the folder:" >&2; cat "$work/Vorlamm.ini" >&2; exit 1; }

mkdir "$work/data"
sed -i "s|^Directory=.*\r\$|Directory=$work/data\r|" "$work/Vorlamm.ini"
run_window "$work/data"
echo "smoke test passed"
