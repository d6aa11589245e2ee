#!/usr/bin/env bash
# Runs Wine in a slot: a prefix of the slot's own, its programs and the Wine
# server they start pinned to one processor. A Wine program asks its server
# for almost every system call; on one processor each exchange is a switch
# between two processes, while across two it waits for the other processor to
# wake (a sweep of the host scenarios took 171 s unpinned, 25 s pinned).
#
#   wine-slot.sh run COMMAND...     runs COMMAND in the test's slot
#   wine-slot.sh prefixes LOADER    makes each slot's prefix with LOADER, in parallel
#
# ctest gives a test its slots as resources of type "wine" (the test presets
# name tests/windows/wine-slots.json); without them, the slot is 0. WINEPREFIX
# names the base of the prefixes: slot N's is BASE-N. Slot N runs on the Nth
# processor this process may use (counted round, where there are fewer).
set -euo pipefail

if [[ -z ${WINEPREFIX:-} ]]; then
  echo "wine-slot.sh: WINEPREFIX names no prefix" >&2
  exit 2
fi

# The processors this process may use, one a line.
processors() {
  local list range
  list=$(taskset -pc $$)
  IFS=, read -ra ranges <<<"${list##*: }"
  for range in "${ranges[@]}"; do
    if [[ $range == *-* ]]; then seq "${range%-*}" "${range#*-}"; else echo "$range"; fi
  done
}

# The slots ctest gave the test, one a line; 0 without resources.
slots() {
  local count=${CTEST_RESOURCE_GROUP_COUNT:-0} group value
  if ((count == 0)); then
    echo 0
    return
  fi
  for ((group = 0; group < count; ++group)); do
    value=CTEST_RESOURCE_GROUP_${group}_WINE
    value=${!value:?resource group $group of this test is not of type wine}
    value=${value#id:}
    echo "${value%%,*}"
  done
}

mapfile -t cpus < <(processors)
cpu_of() { echo "${cpus[$(($1 % ${#cpus[@]}))]}"; }
base=$WINEPREFIX

case ${1:-} in
  run)
    shift
    slot=$(slots | head -n 1)
    export WINEPREFIX=$base-$slot
    exec taskset -c "$(cpu_of "$slot")" "$@"
    ;;
  prefixes)
    loader=$2
    pids=()
    for slot in $(slots); do
      WINEPREFIX=$base-$slot taskset -c "$(cpu_of "$slot")" \
        sh -c "\"$loader\" wineboot --init && wineserver -w" &
      pids+=($!)
    done
    status=0
    for pid in "${pids[@]}"; do wait "$pid" || status=1; done
    exit $status
    ;;
  *)
    echo "usage: wine-slot.sh run COMMAND... | prefixes LOADER" >&2
    exit 2
    ;;
esac
