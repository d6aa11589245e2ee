#!/usr/bin/env bash
# A long fuzzing run by hand, with its figures: executions, executions per
# second, coverage, peak memory and whatever it found. The corpus it grows and
# the target's seed folder are then minimised together into that folder, to be
# committed with the run.
#
#   tools/fuzz-long-run.sh machine|card-file [--plain] [SECONDS] [RUNS]
#
# --plain builds the fuzzers without the sanitizers (build/fuzz-plain), for
# speed; otherwise the fuzz preset's AddressSanitizer and
# UndefinedBehaviorSanitizer build (build/fuzz). The run ends after SECONDS
# (default 3600) or RUNS executions (default 10,000,000), whichever comes first.
# A crash, timeout or leak stops it and leaves the input in build/long-runs/.
set -euo pipefail
cd "$(dirname "$0")/.."

target=${1:?machine or card-file}
shift
mode=sanitized
if [[ ${1:-} == --plain ]]; then
  mode=plain
  shift
fi
seconds=${1:-3600}
runs=${2:-10000000}

case $target in
  machine)
    binary=velmora_machine_fuzzer
    seeds=(fuzz/machine-corpus)
    keep=fuzz/machine-corpus
    options=(-entropic_scale_per_exec_time=1)
    ;;
  card-file)
    binary=velmora_card_file_fuzzer
    seeds=(fuzz/card-file-corpus cards cards/real-drivers fuzz/card-file-regressions)
    keep=fuzz/card-file-corpus
    options=(-dict=fuzz/card-file.dict)
    ;;
  *)
    echo "unknown target: $target (machine or card-file)" >&2
    exit 2
    ;;
esac

if [[ $mode == plain ]]; then
  build=build/fuzz-plain
  cmake --preset fuzz -B "$build" -DVELMORA_SANITIZE=OFF >/dev/null
else
  build=build/fuzz
  cmake --preset fuzz >/dev/null
fi
cmake --build "$build" --target "$binary"

work=build/long-runs/$target-$mode
corpus=$work/corpus
mkdir -p "$corpus" "$keep"
log=$work/run.log
echo "running $binary ($mode) for ${seconds}s or $runs executions; log: $log"
set +e
"$build/fuzz/$binary" -max_total_time="$seconds" -runs="$runs" \
  -print_final_stats=1 -timeout=60 -rss_limit_mb=4096 -artifact_prefix="$work/" \
  "${options[@]}" "$corpus" "${seeds[@]}" >"$log" 2>&1
status=$?
set -e

stat() { grep -m1 "^stat::$1:" "$log" | awk '{print $2}'; }
echo "exit status:          $status"
echo "executions:           $(stat number_of_executed_units)"
echo "executions a second:  $(stat average_exec_per_sec)"
echo "peak memory (MB):     $(stat peak_rss_mb)"
echo "coverage at the end:  $(grep -E '^#[0-9]+' "$log" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+')"
echo "corpus grown:         $(find "$corpus" -type f | wc -l) inputs"
found=$(find "$work" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'leak-*' -o -name 'oom-*' \))
echo "found:                ${found:-nothing}"

# The kept seeds are minimised together with the new corpus: the smallest set
# of inputs (libFuzzer's set cover) that reaches every feature the named seeds,
# the other seed folders, the kept inputs and the new corpus reach together.
# Named seeds stay as they are; the inputs chosen are named by their SHA-1.
before=$(find "$keep" -type f | wc -l)
minimised=$work/minimised
rm -rf "$minimised"
mkdir -p "$minimised"
hashed='[0-9a-f]{40}'
declare -A given=()  # the seeds copied in as they are, by name
for folder in "${seeds[@]}"; do
  for file in "$folder"/*; do
    [[ -f $file ]] || continue
    name=$(basename "$file")
    [[ $folder == "$keep" && $name =~ ^$hashed$ ]] && continue
    if [[ -n ${given[$name]:-} ]]; then
      echo "two seeds named $name" >&2
      exit 2
    fi
    cp "$file" "$minimised/"
    given[$name]=1
  done
done
"$build/fuzz/$binary" -set_cover_merge=1 "${options[@]}" "$minimised" "$keep" "$corpus" \
  >"$work/merge.log" 2>&1
find "$keep" -type f -regextype posix-extended -regex ".*/$hashed" -delete
for file in "$minimised"/*; do
  [[ -n ${given[$(basename "$file")]:-} ]] || cp "$file" "$keep/"
done
echo "kept:                 $(find "$keep" -type f | wc -l) inputs in $keep (were $before)"
exit $status
