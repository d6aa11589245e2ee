#!/usr/bin/env bash
# Every check: formatting, the build with warnings as errors and its tests,
# then the same tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# the fuzzer, and both DLLs under Wine. Every tier runs even when an earlier
# one fails; the failures are listed at the end and the exit status is 1.
#
# The last tier builds the release archives twice, in two clones of the
# current commit at different paths, tries them, and compares them.
#
# The 32-bit DLL's programs run natively where the kernel runs 32-bit
# programs, else under qemu-i386; VELMORA_WINE32_WAY=emulated (or native)
# forces a way. The tier's configuration says which way it took.
#
#   tools/test-all.sh                  every tier, in order
#   tools/test-all.sh --tier NAME...   the tiers named, in the order given
#   tools/test-all.sh --list           the tiers' names and what each checks
#
# A tier run alone builds what it needs first (the main job and the pictures
# build the default build's programs they run).
set -uo pipefail
cd "$(dirname "$0")/.."

passed=()
failed=()
# tier NAME COMMAND...: runs one tier and records how it ended.
tier() {
  local name=$1 start=$SECONDS
  shift
  echo "== $name"
  if "$@"; then
    passed+=("$name")
    echo "== passed in $((SECONDS - start)) s: $name"
  else
    echo "== FAILED: $name (exit status $?, $((SECONDS - start)) s)"
    failed+=("$name")
  fi
}

formatting() { git ls-files '*.h' '*.cpp' | xargs clang-format --dry-run --Werror; }

# The default build's programs that a tier runs, built where they are missing
# or out of date (a no-op after the default tier).
default_programs() {
  cmake --preset default >/dev/null && cmake --build --preset default --target "$@" >/dev/null
}

main_job() {
  default_programs vsmix velmora_example &&
    build/default/vsmix/vsmix show --default >/dev/null &&
    build/default/velmora_example >/dev/null
}

pictures() {
  local folder status
  default_programs vsmix velmora_opening_instructions || return
  folder=$(mktemp -d)
  tools/pictures/make-pictures.sh build/default "$folder" >/dev/null &&
    tools/pictures/make-real-driver-page.sh --check build/default
  status=$?
  rm -r "$folder"
  return $status
}

fuzzer() {
  cmake --preset fuzz -DVELMORA_FUZZ_SECONDS="${VELMORA_FUZZ_SECONDS:-60}" >/dev/null &&
    cmake --build --preset fuzz &&
    ctest --preset fuzz
}

# NAME|DESCRIPTION|COMMAND...
tiers=(
  "formatting|formatting|formatting"
  "default|build and tests|cmake --workflow --preset default"
  "main-job|the main job and the example host|main_job"
  "pictures|the documentation's pictures drawn again, and its page on real drivers' cards checked, from vsmix's output|pictures"
  "sanitize|build and tests under the sanitizers|cmake --workflow --preset sanitize"
  "fuzz|the machine and card-file fuzzers, a short run of each (VELMORA_FUZZ_SECONDS, default 60)|fuzzer"
  "windows-x86|VelmoraSound.dll for 32-bit Windows, tested under Wine|cmake --workflow --preset windows-x86"
  "windows-x64|VelmoraSound.dll for 64-bit Windows, tested under Wine|cmake --workflow --preset windows-x64"
  "release|the release archives, built and tried in two clones at different paths, byte for byte the same|tools/release/build-twice.sh"
)

chosen=()
case ${1:-} in
  "") for entry in "${tiers[@]}"; do chosen+=("${entry%%|*}"); done ;;
  --tier)
    shift
    chosen=("$@")
    ((${#chosen[@]})) || { echo "--tier needs a tier's name (--list names them)" >&2; exit 2; }
    ;;
  --list)
    for entry in "${tiers[@]}"; do
      IFS='|' read -r name description _ <<<"$entry"
      printf '%-12s %s\n' "$name" "$description"
    done
    exit 0
    ;;
  *) echo "usage: tools/test-all.sh [--tier NAME... | --list]" >&2; exit 2 ;;
esac

# The entry of tier $1, in `entry`; false when no tier has that name.
find_tier() {
  for entry in "${tiers[@]}"; do [[ ${entry%%|*} == "$1" ]] && return 0; done
  return 1
}
for name in "${chosen[@]}"; do
  find_tier "$name" || { echo "no tier is named $name (--list names them)" >&2; exit 2; }
done
for name in "${chosen[@]}"; do
  find_tier "$name"
  IFS='|' read -r _ description command <<<"$entry"
  read -ra words <<<"$command"
  tier "$description" "${words[@]}"
done

echo
echo "== summary"
for name in "${failed[@]}"; do echo "FAILED: $name"; done
echo "tiers: ${#passed[@]} passed, ${#failed[@]} failed in $SECONDS s"
((${#failed[@]} == 0))
