#!/usr/bin/env bash
# Every test's name reads the same in every build: a parameterised case names itself and prints
# its value readably, not as the bytes of its struct (padding and pointers differ between builds).
#   test_names_test.sh BUILD_DIR
set -euo pipefail
names="$(ctest --test-dir "$1" -N)"
if grep -E "byte object|/[0-9]+( |$)" <<<"$names"; then
  echo "parameterised tests without a name generator or a PrintTo of their value"
  exit 1
fi
grep -q "Test *#" <<<"$names" || { echo "no tests listed"; exit 1; }
echo "ok"
