#!/usr/bin/env bash
# The manual page made at build time names every option that --help names, the version, the
# licence, the host keys, the files and the key names.
#   manual_page_test.sh VORMIX PAGE
set -euo pipefail
program=$1
page=$2
options=$("$program" --help | grep -oE -e '--[a-z][a-z-]*' | sort -u)
[ -n "$options" ]
missing=0
for option in $options; do
  grep -qF -e "${option//-/\\-}" "$page" || { echo "$page lacks $option"; missing=1; }
done
version=$("$program" --version | head -n1)
grep -qF "${version#vormix }" "$page" || { echo "$page lacks the version of \"$version\""; missing=1; }
grep -qF "MIT licence" "$page" || { echo "$page lacks the licence"; missing=1; }
# The sections a player looks for, the host keys and every key name --list-keys gives.
for section in "FILES" "SETTINGS FILE" "KEY NAMES" "EXIT STATUS"; do
  grep -qx "\.SH \"\?$section\"\?" "$page" || { echo "$page has no section $section"; missing=1; }
done
for text in "F8" "F9" "F10" "F11" "F12" "focus" "vormix.conf" "[pad]" "NO SOUND DEVICE" "SCREENSHOT SAVED"; do
  grep -qF -e "$text" "$page" || { echo "$page lacks $text"; missing=1; }
done
for name in "Keypad 8" "PageUp" "Enter (Return)" "PgUp (PageUp)"; do
  "$program" --list-keys | grep -qF -e "$name" || { echo "--list-keys lacks $name"; missing=1; }
  grep -qF -e "$name" "$page" || { echo "$page lacks the key name $name"; missing=1; }
done
[ $missing -eq 0 ]
echo "$(wc -w <<<"$options") options and the version in $page"
