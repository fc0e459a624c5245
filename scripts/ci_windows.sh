#!/usr/bin/env bash
# CI for Windows: builds the libraries and the release zip, then tries the zip's program under
# Wine against the Linux release build: the version, the settings file, every golden replay, a
# high score raised in a DOS directory, a first run, non-ASCII paths, bad options, and (under
# Xvfb) the window, whose settings are written back.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"
# The non-ASCII paths reach Wine intact only in a UTF-8 locale.
export LANG=C.UTF-8 LC_ALL=C.UTF-8

scripts/apt_install.sh wine wine64 xvfb xauth

phase_start=$SECONDS
timings=()
phase_done() {
  timings+=("$1: $((SECONDS - phase_start)) s")
  phase_start=$SECONDS
}

scripts/build_windows_deps.sh
phase_done "libraries"
# The README's commands, as written there.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
cmake --preset windows && cmake --build --preset windows
scripts/package_windows.sh >"$repo/build/windows/zip-name"
zip="$(cat "$repo/build/windows/zip-name")"
phase_done "program and zip"
# The Linux program to compare with, and the window test (both built by scripts/test.sh before).
cmake --preset release-tests >/dev/null
cmake --build --preset release-tests -j4 --target vormix sdl_window_test
linux="$repo/build/release-tests/vormix"
phase_done "Linux reference build"

work="$(mktemp -d)"
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
cmake -E chdir "$work" cmake -E tar xf "$zip"
app="$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'vormix-man-*')"

export WINEPREFIX="${XDG_CACHE_HOME:-$HOME/.cache}/vormix-man/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no offer to install Mono or Gecko
wine=/usr/lib/wine/wine64
[ -d "$WINEPREFIX" ] || DISPLAY= "$wine" wineboot --init
phase_done "Wine prefix"

passed=0
failed=0
# check WHAT COMMAND...: one check, passed when the command succeeds.
check() {
  local what="$1"
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    echo "FAIL: $what" >&2
    failed=$((failed + 1))
  fi
}
winrun() { DISPLAY= "$wine" "$app/vormix.exe" "$@"; }
nocr() { tr -d '\r'; }
state_hash_of() { sed -n 's/.*"state_hash": "\([0-9a-f]*\)".*/\1/p' "$1"; }
one_line() { [ "$(wc -l <"$1")" -eq 1 ]; }
plays_on_linux() { "$linux" --headless --play "$1" >/dev/null; }

# The zip: the one program, the players' README, the licence and the libraries' copyright files;
# the program's manifest asks for each monitor's DPI and long paths. Taken out of the zip alone,
# as Explorer does on a double-click, it runs.
for file in vormix.exe README.txt LICENSE.txt licences/SDL2.txt licences/libpng.txt licences/zlib.txt \
            licences/CLI11.txt licences/nlohmann-json.txt licences/GCC-runtime-library-exception.txt; do
  check "the zip holds $file" test -s "$app/$file"
done
check "the zip holds no DLL: $(cd "$app" && find . -iname '*.dll')" test -z "$(find "$app" -iname '*.dll')"
for setting in '<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2<' \
               '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true<'; do
  check "the manifest has $setting" grep -qF "$setting" "$app/vormix.exe"
done
mkdir "$work/alone"
cp "$app/vormix.exe" "$work/alone/"
check "vormix.exe alone in a folder" test "$(DISPLAY= "$wine" "$work/alone/vormix.exe" --version | nocr)" = "$("$linux" --version)"

# The version, --help, and bad options or names of nothing: status 2, one line on standard
# error, nothing else.
check "--version" test "$(winrun --version | nocr)" = "$("$linux" --version)"
check "--help" grep -q -- "--headless" <(winrun --help | nocr)
for bad in "--bogus" "--seed 70000" "--dir" "--headless --dir $work/none" "--headless --play $work/none.vrp"; do
  status=0
  # shellcheck disable=SC2086
  winrun $bad >"$work/out" 2>"$work/err" || status=$?
  check "'$bad': status $status" test $status -eq 2
  check "'$bad': one line, not: $(cat "$work/err")" one_line "$work/err"
  check "'$bad': nothing on standard output" test ! -s "$work/out"
done

# Names Windows would take for another folder or for a device: refused in one line, before the
# run, though the folder "both." exists beside "both" (made from the Linux side).
mkdir -p "$work/names/both" "$work/names/both." "$work/names/both "
# refused PART ARG...: status 2, one line naming PART, nothing on standard output.
refused() {
  local part="$1" status=0
  shift
  winrun "$@" >"$work/out" 2>"$work/err" || status=$?
  check "'$*': status $status" test $status -eq 2
  check "'$*': one line, not: $(cat "$work/err")" one_line "$work/err"
  check "'$*': names \"$part\", not: $(cat "$work/err")" grep -qF "\"$part\"" "$work/err"
  check "'$*': nothing on standard output" test ! -s "$work/out"
}
refused "both." --headless --dir "$work/names/both."
refused "both " --headless --dir "$work/names/both "
refused "CON" --headless --screenshot CON
refused "nul.vrp" --headless --record "$work/names/nul.vrp"
refused "COM1.json" --headless --dump-state "$work/names/COM1.json"
refused "aux" --headless --play "$work/names/aux"
check "'--dir both.': nothing written into both" test -z "$(ls -A "$work/names/both")"

# A failure at start-up is shown in a message box (here its text, through the test hook): the
# line standard error has; a run that succeeds shows none.
box="$work/box.txt"
status=0
VORMIX_MESSAGE_BOX_LOG="$box" winrun --headless --dir "$work/none" >/dev/null 2>&1 || status=$?
check "message box for a missing --dir: status $status" test $status -eq 2
check "message box for a missing --dir: $(cat "$box" 2>/dev/null)" grep -q "^vormix: --dir .*: no such directory" "$box"
rm -f "$box"
mkdir -p "$work/no-program"
status=0
VORMIX_MESSAGE_BOX_LOG="$box" winrun --headless --dir "$work/no-program" --frames 10 >/dev/null 2>&1 || status=$?
check "message box for a folder without VORMIX.EXE: status $status" test $status -eq 1
check "message box for a folder without VORMIX.EXE: $(cat "$box" 2>/dev/null)" grep -q "copy one there" "$box"
rm -f "$box"
VORMIX_MESSAGE_BOX_LOG="$box" winrun --headless --frames 10 >/dev/null 2>&1
check "no message box after a good run" test ! -e "$box"

# The settings file: %APPDATA%\vormix-man\vormix.conf and --config (in a folder whose name is
# not ASCII) give the settings the Linux build prints for the same file; a --config that is a
# folder is refused in one line, status 2, as on Linux.
roaming="$(find "$WINEPREFIX/drive_c/users" -maxdepth 3 -type d -path '*/AppData/Roaming' | head -n1)"
rm -rf "$roaming/vormix-man"  # also the link the window tests below leave there
for where in "$roaming/vormix-man" "$work/réglages ö/vormix-man"; do
  mkdir -p "$where"
  printf '[window]\r\nscale = 3\r\nvolume = 40 ; quiet\r\n\r\n[keys]\r\nleft = J\r\n' >"$where/vormix.conf"
done
XDG_CONFIG_HOME="$work/réglages ö" "$linux" --print-config >"$work/linux-print"
check "%APPDATA% settings file: --print-config as on Linux" cmp -s <(winrun --print-config | nocr) "$work/linux-print"
rm -rf "$roaming/vormix-man"
check "--config: --print-config as on Linux" \
  cmp -s <(winrun --config "$work/réglages ö/vormix-man/vormix.conf" --print-config | nocr) "$work/linux-print"
status=0
winrun --headless --config "$work/réglages ö" >"$work/out" 2>"$work/err" || status=$?
check "--config of a folder: status $status" test $status -eq 2
check "--config of a folder: one line, not: $(cat "$work/err")" one_line "$work/err"
check "--config of a folder: nothing on standard output" test ! -s "$work/out"

# Every golden replay plays back to its recorded end, in the same state as on Linux: the same
# state hash and the same state dump.
for replay in tests/replays/*.vrp; do
  status=0
  winrun --headless --play "$replay" --dump-state "$work/win.json" >/dev/null || status=$?
  "$linux" --headless --play "$replay" --dump-state "$work/linux.json" >/dev/null
  check "$replay: status $status" test $status -eq 0
  win_hash="$(state_hash_of "$work/win.json")"
  check "$replay: state '$win_hash', on Linux $(state_hash_of "$work/linux.json")" \
    test -n "$win_hash" -a "$win_hash" = "$(state_hash_of "$work/linux.json")"
  check "$replay: the state dumps differ" cmp -s <(nocr <"$work/win.json") "$work/linux.json"
done

# A first run makes %LOCALAPPDATA%\vormix-man with a fresh VORMIX.EXE, the same as on Linux.
local_dir="$(find "$WINEPREFIX/drive_c/users" -maxdepth 3 -type d -path '*/AppData/Local' | head -n1)"
rm -rf "$local_dir/vormix-man"
status=0
winrun --headless --frames 1 >/dev/null || status=$?
check "first run: status $status" test $status -eq 0
XDG_DATA_HOME="$work/xdg" "$linux" --headless --frames 1 >/dev/null
fresh="$work/xdg/vormix-man/VORMIX.EXE"
check "first run: no fresh VORMIX.EXE in $local_dir/vormix-man" cmp -s "$local_dir/vormix-man/VORMIX.EXE" "$fresh"

# A game in a DOS directory leaves the same VORMIX.EXE and status as on Linux: it raises the
# high-score word (0 at first), also in a directory whose name is not ASCII and in a file named in
# small letters, and leaves a read-only file alone. The screenshot and recording of the run have
# names that are not ASCII either; the recording plays on Linux.
zero="$work/VORMIX.EXE"
head -c -2 "$fresh" >"$zero"
printf '\0\0' >>"$zero"
game=(--headless --seed 1234 --start 1 --keys 10:left --frames 500)
# directory:file name:mode:whether the word goes up
for fixture in "plain:VORMIX.EXE:644:raised" "Spiele é ñ 日本:VORMIX.EXE:644:raised" \
               "small letters:vormix.exe:644:raised" "read-only:VORMIX.EXE:444:kept"; do
  IFS=: read -r name file mode change <<<"$fixture"
  for side in win linux; do
    mkdir -p "$work/$side/$name"
    cp "$zero" "$work/$side/$name/$file"
    chmod "$mode" "$work/$side/$name/$file"
  done
  status=0
  winrun "${game[@]}" --dir "$work/win/$name" --screenshot "$work/win/$name/bild ö.png" \
    --record "$work/win/$name/partie ö.vrp" >/dev/null || status=$?
  linux_status=0
  "$linux" "${game[@]}" --dir "$work/linux/$name" >/dev/null || linux_status=$?
  check "game in '$name': status $status, on Linux $linux_status" test $status -eq $linux_status
  if cmp -s "$work/linux/$name/$file" "$zero"; then now=kept; else now=raised; fi
  check "game in '$name': on Linux the high score was $now" test "$now" = "$change"
  check "game in '$name': high score $(od -An -tx1 -j37 "$work/win/$name/$file"), on Linux $(od -An -tx1 -j37 "$work/linux/$name/$file")" \
    cmp -s "$work/win/$name/$file" "$work/linux/$name/$file"
  check "game in '$name': no screenshot" test -s "$work/win/$name/bild ö.png"
  check "game in '$name': its recording does not play on Linux" plays_on_linux "$work/win/$name/partie ö.vrp"
done
phase_done "Wine: headless"

# The parked game on Windows: a window run that puts up the picture two display periods ahead
# (keeping a moment, running on and going back to it every period) ends where the Linux program's
# run without it ends.
for way in ahead linux; do
  mkdir -p "$work/parked-$way"
  cp "$fresh" "$work/parked-$way/VORMIX.EXE"
done
# Wine's desktop process, started above without a display, would refuse to make windows.
/usr/lib/wine/wineserver -k 2>/dev/null || true
parked_run=(--dir "$work/parked-ahead" --seed 5 --start 0 --frames 400 --run-ahead 2 --dump-state "$work/parked-ahead.json")
SDL_AUDIODRIVER=dummy xvfb-run -a "$wine" "$app/vormix.exe" "${parked_run[@]}" >/dev/null 2>&1 || true
"$linux" --headless --dir "$work/parked-linux" --seed 5 --start 0 --frames 400 --dump-state "$work/parked-linux.json" >/dev/null
check "run-ahead in the window ends as the Linux run" \
  test "$(grep '"state_hash"' "$work/parked-ahead.json" 2>/dev/null)" = "$(grep '"state_hash"' "$work/parked-linux.json")"
phase_done "Wine: parked game"

# The window under Xvfb, through the window test of the Linux build: its title, its picture
# against the headless program's at the same moment, a key that starts a game, closing it, the
# pause sign, a scale too large for the screen, the settings file read (scale, aspect, a key)
# and the settings changed in the window written back into it as on Linux. (Wine turns no SIGTERM into a console event,
# focus changes and F12 do not reach the program through it, and a resize from outside may come
# late: those tests stay out.)
# The test's settings folder is the program's %APPDATA%\vormix-man, through a link.
cat >"$work/vormix-wine" <<WRAPPER
#!/bin/sh
[ "\${SDL_VIDEODRIVER:-}" = x11 ] && export SDL_VIDEODRIVER=windows
rm -rf "$roaming/vormix-man"
if [ -n "\${XDG_CONFIG_HOME:-}" ]; then
  mkdir -p "\$XDG_CONFIG_HOME/vormix-man"
  ln -s "\$XDG_CONFIG_HOME/vormix-man" "$roaming/vormix-man"
fi
exec $wine "$app/vormix.exe" "\$@"
WRAPPER
chmod +x "$work/vormix-wine"
# Wine's desktop process, started above without a display, would refuse to make windows.
/usr/lib/wine/wineserver -k 2>/dev/null || true
check "the window under Wine" env VORMIX_TEST_PROGRAM="$work/vormix-wine" build/release-tests/tests/sdl/sdl_window_test \
  --gtest_filter="$(printf 'WindowRun.%s:' TheWindowShowsTheTitleAsTheHeadlessProgramDoes 'AKeyStartsAGame*' \
                    ThePauseSignIsOnTheWindowButNotInTheScreenshots AScaleTooLargeForTheScreenBecomesTheLargestThatFits \
                    TheSettingsFileSetsScaleAspectAndAKeyThatSteersTheHero \
                    FullscreenAndVolumeChangedInTheWindowAreInTheFileAfterAClose)"
/usr/lib/wine/wineserver -k 2>/dev/null || true
rm -rf "$roaming/vormix-man"
phase_done "Wine: window"

echo "Windows zip: $zip, $(stat -c %s "$zip") bytes"
printf '  %s\n' "${timings[@]}"
echo "windows: $passed passed, $failed failed"
[ $failed -eq 0 ]
