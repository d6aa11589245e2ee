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

main_job() {
  build/default/vsmix/vsmix show --default >/dev/null &&
    build/default/velmora_example >/dev/null
}

pictures() {
  local folder status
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

tier "formatting" formatting
tier "build and tests" cmake --workflow --preset default
tier "the main job and the example host" main_job
tier "the documentation's pictures drawn again, and its page on real drivers' cards checked, from vsmix's output" pictures
tier "build and tests under the sanitizers" cmake --workflow --preset sanitize
tier "the machine and card-file fuzzers, a short run of each (VELMORA_FUZZ_SECONDS, default 60)" fuzzer
tier "VelmoraSound.dll for 32-bit Windows, tested under Wine" cmake --workflow --preset windows-x86
tier "VelmoraSound.dll for 64-bit Windows, tested under Wine" cmake --workflow --preset windows-x64
tier "the release archives, built and tried in two clones at different paths, byte for byte the same" \
  tools/release/build-twice.sh

echo
echo "== summary"
for name in "${failed[@]}"; do echo "FAILED: $name"; done
echo "tiers: ${#passed[@]} passed, ${#failed[@]} failed in $SECONDS s"
((${#failed[@]} == 0))
