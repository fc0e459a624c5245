#!/usr/bin/env bash
# CI for Windows: builds the libraries and the release zip, then tries the zip's program under
# Wine against the Linux release build: the version, every golden replay, a high score raised in
# a DOS directory, a first run, non-ASCII paths, bad options, and (under Xvfb) the window.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
packages=(wine wine64 xvfb xauth)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

phase_start=$SECONDS
timings=()
phase_done() {
  timings+=("$1: $((SECONDS - phase_start)) s")
  phase_start=$SECONDS
}

scripts/build_windows_deps.sh
phase_done "libraries"
cmake --preset windows >/dev/null
cmake --build --preset windows -j4
zip="$(scripts/package_windows.sh)"
phase_done "program and zip"
# The Linux program to compare with, and the window test (both built by scripts/test.sh before).
cmake --preset release >/dev/null
cmake --build --preset release -j4 --target vormix sdl_window_test
linux="$repo/build/release/vormix"
phase_done "Linux reference build"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cmake -E chdir "$work" cmake -E tar xf "$zip"
app="$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'vormix-man-*')"

export WINEPREFIX="${XDG_CACHE_HOME:-$HOME/.cache}/vormix-man/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no offer to install Mono or Gecko
wine=/usr/lib/wine/wine64
[ -d "$WINEPREFIX" ] || DISPLAY= "$wine" wineboot --init
phase_done "Wine prefix"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
winrun() { DISPLAY= "$wine" "$app/vormix.exe" "$@"; }
nocr() { tr -d '\r'; }

# The version, --help, and bad options: status 2 and one line.
[ "$(winrun --version | nocr)" = "$("$linux" --version)" ] || fail "--version"
winrun --help | nocr | grep -q -- "--headless" || fail "--help"
for bad in "--bogus" "--seed 70000" "--dir"; do
  status=0
  # shellcheck disable=SC2086
  winrun $bad >"$work/out" 2>"$work/err" || status=$?
  [ $status -eq 2 ] && [ "$(wc -l <"$work/err")" -eq 1 ] && [ ! -s "$work/out" ] ||
    fail "'$bad': status $status, stderr: $(cat "$work/err")"
done

# Every golden replay plays back to its recorded end, in the same state as on Linux.
for replay in tests/replays/*.vrp; do
  status=0
  winrun --headless --play "$replay" --dump-state "$work/win.json" >/dev/null || status=$?
  "$linux" --headless --play "$replay" --dump-state "$work/linux.json" >/dev/null
  [ $status -eq 0 ] || fail "$replay: status $status"
  hash() { sed -n 's/.*"state_hash": "\([0-9a-f]*\)".*/\1/p' "$1"; }
  [ -n "$(hash "$work/win.json")" ] && [ "$(hash "$work/win.json")" = "$(hash "$work/linux.json")" ] ||
    fail "$replay: state $(hash "$work/win.json"), on Linux $(hash "$work/linux.json")"
done

# A first run makes %LOCALAPPDATA%\vormix-man with a fresh VORMIX.EXE, the same as on Linux.
local_dir="$(find "$WINEPREFIX/drive_c/users" -maxdepth 3 -type d -path '*/AppData/Local' | head -n1)"
rm -rf "$local_dir/vormix-man"
winrun --headless --frames 1 >/dev/null || fail "first run: status $?"
XDG_DATA_HOME="$work/xdg" "$linux" --headless --frames 1 >/dev/null
fresh="$work/xdg/vormix-man/VORMIX.EXE"
cmp -s "$local_dir/vormix-man/VORMIX.EXE" "$fresh" || fail "first run: no fresh VORMIX.EXE in $local_dir/vormix-man"

# A game in a DOS directory raises its high-score word (0 at first) as on Linux; also in a
# directory, and with a screenshot and a recording, whose names are not ASCII.
zero="$work/VORMIX.EXE"
head -c -2 "$fresh" >"$zero"
printf '\0\0' >>"$zero"
game=(--headless --seed 1234 --start 1 --keys 10:left --frames 500)
for name in plain "Spiele é ñ 日本"; do
  mkdir -p "$work/win/$name" "$work/linux/$name"
  cp "$zero" "$work/win/$name/VORMIX.EXE"
  cp "$zero" "$work/linux/$name/VORMIX.EXE"
  status=0
  winrun "${game[@]}" --dir "$work/win/$name" --screenshot "$work/win/$name/bild ö.png" \
    --record "$work/win/$name/partie ö.vrp" >/dev/null || status=$?
  "$linux" "${game[@]}" --dir "$work/linux/$name" >/dev/null
  [ $status -eq 0 ] || fail "game in '$name': status $status"
  cmp -s "$work/linux/$name/VORMIX.EXE" "$zero" && fail "game in '$name': the Linux run raised no high score"
  cmp -s "$work/win/$name/VORMIX.EXE" "$work/linux/$name/VORMIX.EXE" ||
    fail "game in '$name': VORMIX.EXE $(od -An -tx1 -j37 "$work/win/$name/VORMIX.EXE"), on Linux $(od -An -tx1 -j37 "$work/linux/$name/VORMIX.EXE")"
  [ -s "$work/win/$name/bild ö.png" ] || fail "game in '$name': no screenshot"
  "$linux" --headless --play "$work/win/$name/partie ö.vrp" >/dev/null || fail "game in '$name': its recording does not play on Linux"
done
phase_done "Wine: headless"

# The window under Xvfb, through the window test of the Linux build: its title, its picture
# against the headless program's at the same moment, a key that starts a game, and closing it.
cat >"$work/vormix-wine" <<WRAPPER
#!/bin/sh
[ "\${SDL_VIDEODRIVER:-}" = x11 ] && export SDL_VIDEODRIVER=windows
exec $wine "$app/vormix.exe" "\$@"
WRAPPER
chmod +x "$work/vormix-wine"
# Wine's desktop process, started above without a display, would refuse to make windows.
/usr/lib/wine/wineserver -k 2>/dev/null || true
VORMIX_TEST_PROGRAM="$work/vormix-wine" build/release/sdl_window_test \
  --gtest_filter='WindowRun.TheWindowShowsTheTitleAsTheHeadlessProgramDoes:WindowRun.AKeyStartsAGame*' ||
  fail "the window under Wine"
/usr/lib/wine/wineserver -k 2>/dev/null || true
phase_done "Wine: window"

echo "Windows zip: $zip, $(stat -c %s "$zip") bytes"
printf '  %s\n' "${timings[@]}"
[ $failures -eq 0 ] || { echo "$failures Windows check(s) failed" >&2; exit 1; }
echo "Windows checks passed"
