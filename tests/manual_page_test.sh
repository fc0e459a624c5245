#!/usr/bin/env bash
# The manual page made at build time names every option that --help names, the version and the
# licence.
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
[ $missing -eq 0 ]
echo "$(wc -w <<<"$options") options and the version in $page"
