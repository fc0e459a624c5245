#!/usr/bin/env bash
# scripts/apt_install.sh run by a user who is neither root nor has sudo: one line on stderr that
# says what to run as root, status 1, nothing tried. Packages already installed need nothing.
#   apt_install_test.sh SOURCE_DIR
set -euo pipefail
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
# A copy the other user can read wherever the tree is.
install -m 755 "$1/scripts/apt_install.sh" "$work/apt_install.sh"
script="$work/apt_install.sh"
# A PATH with the tools the script needs and no sudo, apt-get or apt.
mkdir "$work/bin"
for tool in bash dpkg-query grep id; do ln -s "$(command -v "$tool")" "$work/bin/$tool"; done
as_user=()
if [ "$(id -u)" -eq 0 ]; then as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups); fi
run() { "${as_user[@]}" env -i PATH="$work/bin" bash "$script" "$@"; }

if run bash vormix-test-no-such-package >"$work/out" 2>"$work/err"; then
  echo "a missing package without root or sudo did not fail"
  exit 1
fi
[ "$(wc -l <"$work/err")" -eq 1 ] || { echo "not one line:"; cat "$work/err"; exit 1; }
grep -q "as root run: apt-get install .*vormix-test-no-such-package" "$work/err" || {
  echo "the line does not say what to run:"
  cat "$work/err"
  exit 1
}
if grep -qw bash "$work/err"; then
  echo "names a package that is installed: $(cat "$work/err")"
  exit 1
fi
[ ! -s "$work/out" ] || { echo "printed on stdout:"; cat "$work/out"; exit 1; }
run bash >"$work/out" 2>&1 || { echo "an installed package alone failed:"; cat "$work/out"; exit 1; }
echo "ok"
