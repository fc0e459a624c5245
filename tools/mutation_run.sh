#!/usr/bin/env bash
# Puts each fault of tools/mutants.txt into the tree in turn, builds the release-tests preset,
# runs the suite but the real-time window sound tests, and puts the file back. Prints one line a
# fault: killed (with the first tests that failed) or SURVIVED; a fault marked "golden" must fail
# a golden game too. Exit status 1 when one survived.
#   tools/mutation_run.sh [NAME-PATTERN]     (grep -E on the names; default all)
set -euo pipefail
cd "$(dirname "$0")/.."
pattern=${1:-.}
list=tools/mutants.txt
log=$(mktemp -d)
saved=""
restore() { if [ -n "$saved" ]; then cp "$saved" "$file"; saved=""; fi; }
trap 'restore; rm -rf "$log"' EXIT

cmake --preset release-tests >/dev/null
cmake --build --preset release-tests -j6 >/dev/null
start=$(date +%s)
survivors=0
total=0

run_one() {
  total=$((total + 1))
  saved="$log/original"
  cp "$file" "$saved"
  if ! OLD="$old" NEW="$new" perl -0777 -pi -e '
      BEGIN { ($o, $n) = ($ENV{OLD}, $ENV{NEW}); s/\\n/\n/g for $o, $n; }
      $done = s/\Q$o\E/$n/; END { exit($done ? 0 : 1) }' "$file"; then
    echo "$name: the text to change is not in $file" >&2
    exit 2
  fi
  local t0 verdict failed
  t0=$(date +%s)
  if ! cmake --build --preset release-tests -j6 >"$log/build" 2>&1; then
    verdict="killed by the build"
  else
    ctest --preset release-tests -j6 -E '^WindowSound' >"$log/test" 2>&1 || true
    sed -En '/tests FAILED:/,$ s/^[[:space:]]*[0-9]+ - ([^ ]+) .*/\1/p' "$log/test" >"$log/failed"
    failed=$(head -n 3 "$log/failed" | tr '\n' ' ')
    local more=$(($(wc -l <"$log/failed") - 3))
    [ "$more" -gt 0 ] && failed="${failed}and $more more"
    if [ ! -s "$log/failed" ]; then
      verdict="SURVIVED"
      survivors=$((survivors + 1))
    elif [ "$golden" = yes ] && ! grep -q 'GoldenGame' "$log/failed"; then
      verdict="SURVIVED the golden games (killed by $failed)"
      survivors=$((survivors + 1))
    else
      verdict="killed by $failed"
    fi
  fi
  restore
  echo "$name: $verdict ($(($(date +%s) - t0)) s)"
}

name="" file="" old="" new="" golden=no
flush() {
  if [ -n "$name" ] && echo "$name" | grep -Eq -- "$pattern"; then run_one; fi
  name="" file="" old="" new="" golden=no
}
while IFS= read -r line || [ -n "$line" ]; do
  case $line in
    "== "*) flush; name=${line#== } ;;
    "file "*) file=${line#file } ;;
    "- "*) old=${line#- } ;;
    "+ "*) new=${line#+ } ;;
    golden) golden=yes ;;
  esac
done <"$list"
flush
# The tree as it was, built again for whoever comes next.
cmake --build --preset release-tests -j6 >/dev/null
echo "$total faults, $survivors survived, $(($(date +%s) - start)) s"
[ "$survivors" -eq 0 ]
