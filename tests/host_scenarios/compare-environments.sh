#!/usr/bin/env bash
# Runs the host scenarios' transcript in each host floating-point environment
# and requires each to equal, line for line, the reference transcript: the
# Linux build's in the default environment.
#
#   compare-environments.sh REFERENCE_PROGRAM PROGRAM [ENVIRONMENT...]
#
# Without ENVIRONMENT, every environment PROGRAM knows. A PROGRAM whose name
# ends in .exe runs under the loader WINELOADER names.
# Prints one line per environment and a closing "N passed, N failed".
set -uo pipefail
reference=$1
program=$2
shift 2
out=$(mktemp -d)
trap 'rm -r "$out"' EXIT
run=()
[[ $program == *.exe ]] && run=("$WINELOADER")

if ! "$reference" transcript >"$out/reference" 2>"$out/errors"; then
  echo "the reference transcript failed"
  exit 1
fi
environments=("$@")
if ((${#environments[@]} == 0)); then
  mapfile -t environments < <("${run[@]}" "$program" environments | tr -d '\r')
fi
passed=0
failed=0
for environment in "${environments[@]}"; do
  status=0
  VELMORA_HOST_FLOAT_ENVIRONMENT=$environment "${run[@]}" "$program" transcript \
    >"$out/crlf" 2>"$out/errors" || status=$?
  tr -d '\r' <"$out/crlf" >"$out/transcript"
  differing=$(diff "$out/reference" "$out/transcript" | grep -c '^>')
  echo "$environment: $(wc -l <"$out/reference") lines compared, $differing differ, exit status $status"
  if ((status == 0 && differing == 0)); then
    ((++passed))
  else
    ((++failed))
    diff -u --label reference --label "$environment" "$out/reference" "$out/transcript" | head -20
    head -5 "$out/errors"
  fi
done
echo "$passed passed, $failed failed"
((failed == 0))
