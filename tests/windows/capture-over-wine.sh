#!/usr/bin/env bash
# vsmix.exe capture over Wine's own Core Audio: the card holds Wine's endpoints,
# none with a topology, and the Linux build, loading the card, lists the
# endpoints vsmix.exe lists over Wine.
#
#   capture-over-wine.sh LINUX_VSMIX WINDOWS_VSMIX
#
# Wine is the loader named by WINELOADER.
set -euo pipefail
linux=$1
windows=$2
out=$(mktemp -d)
trap 'rm -r "$out"' EXIT

status=0
"$WINELOADER" "$windows" capture | tr -d '\r' >"$out/card.json"
"$WINELOADER" "$windows" devices | tr -d '\r' >"$out/windows"
endpoints=$(grep -c '^      "topology": ' "$out/card.json" || true)
without=$(grep -c '^      "topology": false' "$out/card.json" || true)
echo "$endpoints endpoints captured, $without without a topology"
if ((endpoints == 0 || without != endpoints)); then
  echo "the capture should hold Wine's endpoints, none with a topology"
  status=1
fi
if ! grep -q '^  "adapters": \[\],\?$' "$out/card.json"; then
  echo "the capture should hold no adapter"
  status=1
fi
if ! "$linux" --card "$out/card.json" devices >"$out/linux"; then
  echo "the Linux build does not load the capture"
  status=1
elif ! diff -u --label "vsmix.exe devices" --label "vsmix --card captured devices" \
  "$out/windows" "$out/linux"; then
  echo "the endpoints differ"
  status=1
fi
if ((status != 0)); then
  echo "the capture:"
  cat "$out/card.json"
fi
exit $status
