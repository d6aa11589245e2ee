#!/usr/bin/env bash
# Writes docs/real-drivers.md, the page that shows for each card modelled on a
# real driver what the mixer finds and why (vsmix explain), with the topology
# picture (vsmix topology --dot through Graphviz). With --check, writes the
# page to a temporary file and fails when it differs from the one in docs/.
# Usage: tools/pictures/make-real-driver-page.sh [--check] [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
check=false
if [[ ${1:-} == --check ]]; then
  check=true
  shift
fi
build=${1:-$root/build/default}
vsmix=$build/vsmix/vsmix
page=$root/docs/real-drivers.md
pictures=$root/docs/pictures/real-drivers
if $check; then
  page=$(mktemp)
  pictures=$(mktemp -d)
  trap 'rm -rf "$page" "$pictures"' EXIT
fi
mkdir -p "$pictures"

cards=(
  "ac97-ich-wdk-sample|An Intel ICH AC'97 codec, from the AC'97 sample driver of Microsoft's driver kit"
  "sb16-wdk-sample|A Sound Blaster 16, from the SB16 sample driver of the driver kit"
  "cmi8738-cmidriver|A C-Media CMI8738, from an open-source CMI8738 WDM driver"
  "sysvad-virtual|A virtual audio device, from Microsoft's SysVAD sample"
)
devices=(--play index:0 --mic index:0 --line index:1)

{
  cat <<'TEXT'
# What the mixer finds on real drivers' topologies

The card files in [`share/VelmoraSound/cards/real-drivers/`](../cards/real-drivers/) are modelled on the
topologies that public Windows audio drivers declare;
[`SOURCES.md`](../cards/real-drivers/SOURCES.md) names each source. Each is
opened here with its first playback endpoint, its first record endpoint as the
microphone and its second as the line input (the commands name the cards
where the package installs them). The pictures show the topology
behind each endpoint with the controls the mixer holds in bold; the text below
each is `vsmix explain` on the same opening: where each control is found, or
why it is not, by the rules of [How controls are found](host-guide.md#how-controls-are-found).

This page is written from vsmix's own output, and the tests check that it
still says what vsmix says.
TEXT
  for entry in "${cards[@]}"; do
    name=${entry%%|*}
    title=${entry#*|}
    card=$root/cards/real-drivers/$name.json
    "$vsmix" --card "$card" topology "${devices[@]}" --dot | dot -Tsvg -o "$pictures/$name.svg"
    printf '\n## %s\n\n' "$title"
    printf '![The topology of %s, the controls the mixer holds in bold](pictures/real-drivers/%s.svg)\n\n' \
      "$name" "$name"
    printf '    $ vsmix --card share/VelmoraSound/cards/real-drivers/%s.json explain %s\n' "$name" "${devices[*]}"
    "$vsmix" --card "$card" explain "${devices[@]}" | sed -e 's/^/    /' -e 's/^ *$//'
  done
} >"$page"

if $check; then
  if ! diff -u "$root/docs/real-drivers.md" "$page"; then
    echo "docs/real-drivers.md no longer says what vsmix says: run $0" >&2
    exit 1
  fi
else
  echo "written: $page and the pictures in $pictures"
fi
