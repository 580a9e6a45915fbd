#!/usr/bin/env bash
# Checks a built Debian package: every expected file is in it, nothing from the build
# folder's tests or benchmarks is, its dependencies come from the shared libraries, and
# its desktop entries validate.
# Usage: check_package.sh PACKAGE.deb
set -euo pipefail
deb=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sort > "$work/files"
status=0
while read -r expected; do
  [ -z "$expected" ] && continue
  if ! grep -qxF "$expected" "$work/files"; then
    echo "check_package: missing $expected" >&2
    status=1
  fi
done < "$here/expected_files.txt"
if grep -E '_test$|/bench$|window_probe|export_icons' "$work/files"; then
  echo "check_package: build-only programs in the package" >&2
  status=1
fi

depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libqt6widgets6; do
  if ! grep -q "$library" <<<"$depends"; then
    echo "check_package: Depends lacks $library: $depends" >&2
    status=1
  fi
done

dpkg-deb -x "$deb" "$work/root"
for entry in "$work"/root/usr/share/applications/*.desktop; do
  desktop-file-validate "$entry" || status=1
done
if [ "$status" -eq 0 ]; then
  echo "check_package: $(wc -l < "$work/files") files, Depends: $depends"
fi
exit "$status"
