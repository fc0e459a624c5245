#!/usr/bin/env bash
# The fuzz targets: built with clang from the clone as it is (fuzz/build.sh), then each run at
# the same time for a while on the kept inputs of tests/fuzz_regressions/:
#   scripts/ci_fuzz.sh [SECONDS]      (default 30)
# A finding fails the step, with the target's report; what was found is kept in build/fuzz/found/.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-30}"
"$repo/scripts/apt_install.sh" clang libclang-rt-14-dev
out="$repo/build/fuzz"
"$repo/fuzz/build.sh" "$out" >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out/found"

targets=(key_script replay high_score options settings)
pids=()
for t in "${targets[@]}"; do
  # New inputs go to a corpus of the run's own; the kept ones are only read.
  mkdir -p "$work/$t"
  (cd "$work" && exec "$out/${t}_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
     -artifact_prefix="$out/found/$t-" "$work/$t" "$repo/tests/fuzz_regressions/$t") >"$work/$t.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  t="${targets[$i]}"
  status=0
  wait "${pids[$i]}" || status=$?
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t.log")"
  coverage="$(grep -o 'cov: [0-9]*' "$work/$t.log" | tail -n1)"
  echo "${t}_fuzz: status $status, ${execs:-?} runs in $seconds s, $coverage, corpus $(find "$work/$t" -type f | wc -l) new inputs"
  if [ "$status" -ne 0 ]; then
    failed=1
    tail -n 40 "$work/$t.log" >&2
  fi
done
exit $failed
