#!/usr/bin/env bash
# Long fuzz runs by hand: every fuzz target (or the ones named) for <seconds>
# each, several at once, then one line per target with its executions and
# coverage. Builds the fuzz preset first (only the named targets, when named).
#
#   scripts/fuzz.sh <seconds> [target...]
#
# FUZZ_JOBS (default 5) targets run at a time. New inputs gather in
# build/fuzz/fuzz-long/<target>/new (kept between runs, so a later run starts
# where this one ended); a crashing, leaking or hanging input is written to
# build/fuzz/fuzz-long/<target>/ and the script ends non-zero. Copy the inputs
# worth keeping into the target's corpus folder in the repository.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 <seconds> [target...]" >&2
  exit 2
fi
seconds=$1
shift
jobs=${FUZZ_JOBS:-5}

cmake --preset fuzz >/dev/null
if [ $# -eq 0 ]; then
  cmake --build --preset fuzz -j "$(nproc)"
else
  cmake --build build/fuzz -j "$(nproc)" --target "${@/#/fuzz_}"
fi

list=build/fuzz/fuzz-targets.txt
declare -A wanted=()
for t in "$@"; do wanted[$t]=1; done
names=()
while read -r name program corpus max_len rss timeout; do
  if [ $# -eq 0 ] || [ -n "${wanted[$name]:-}" ]; then
    names+=("$name")
    unset "wanted[$name]"
  fi
done <"$list"
for t in "${!wanted[@]}"; do
  echo "no fuzz target named $t (see $list)" >&2
  exit 2
done

run_one() {
  local name=$1 program=$2 corpus=$3 max_len=$4 rss=$5 timeout=$6
  local work=build/fuzz/fuzz-long/$name
  mkdir -p "$work/new"
  "$program" -max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb="$rss" \
    -malloc_limit_mb="$rss" -timeout="$timeout" -print_final_stats=1 \
    -artifact_prefix="$work/" "$work/new" "$corpus" >"$work/log" 2>&1
}

pids=()
declare -A pid_name=()
while read -r name program corpus max_len rss timeout; do
  [[ " ${names[*]} " == *" $name "* ]] || continue
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  echo "fuzzing $name for ${seconds}s"
  run_one "$name" "$program" "$corpus" "$max_len" "$rss" "$timeout" &
  pid_name[$!]=$name
  pids+=($!)
done <"$list"

failed=0
declare -A status=()
for pid in "${pids[@]}"; do
  if wait "$pid"; then status[${pid_name[$pid]}]=ok; else status[${pid_name[$pid]}]=FAILED; failed=1; fi
done

printf '%-28s %6s %12s %8s %8s %8s %7s\n' target result executions exec/s cov ft corpus
for name in "${names[@]}"; do
  log=build/fuzz/fuzz-long/$name/log
  runs=$(grep -a -o 'stat::number_of_executed_units: *[0-9]*' "$log" | awk '{print $2}' | tail -1)
  speed=$(grep -a -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | awk '{print $2}' | tail -1)
  last=$(grep -a -E '^#[0-9]+' "$log" | grep -a -o 'cov: [0-9]* ft: [0-9]* corp: [0-9]*' | tail -1)
  cov=$(awk '{print $2}' <<<"$last")
  ft=$(awk '{print $4}' <<<"$last")
  corp=$(awk '{print $6}' <<<"$last")
  printf '%-28s %6s %12s %8s %8s %8s %7s\n' "$name" "${status[$name]}" "${runs:--}" "${speed:--}" \
    "${cov:--}" "${ft:--}" "${corp:--}"
done
if [ "$failed" -ne 0 ]; then
  echo "a target failed: its input and log are in build/fuzz/fuzz-long/<target>/" >&2
fi
exit "$failed"
