#!/usr/bin/env bash
# vsmix.exe panel under Wine, over the simulated COM server: refused where
# standard input is not a console, and in a real terminal (tmux), where Wine
# gives it a console, its rows, a step from the last value written, a switch
# and q, through the console's input events and screen buffer.
#
#   panel-over-wine.sh WINE VSMIX_EXE    (run from the folder of VSMIX_EXE)
set -euo pipefail
wine=$1
vsmix=$2
server=vsmix-wine-panel-$$
trap 'tmux -L "$server" kill-server 2>/dev/null || true' EXIT

set +e
refused=$("$wine" "$vsmix" panel --default 2>&1 </dev/null)
status=$?
set -e
if [[ $status != 2 || $refused != *"the panel reads keys from a console: standard input is not one"* ]]; then
  echo "without a console: exit $status, $refused"
  exit 1
fi

pane=panel
# shellcheck source=../common/tmux-screen.sh
source "$(dirname "$0")/../common/tmux-screen.sh"

# The tmux server takes this environment (Wine's prefix and settings) from here.
tmux -L "$server" new-session -d -s panel -x 100 -y 30 \
  "'$wine' '$vsmix' panel --default; echo \"vsmix exited with \$?\"; sleep 60"
wait_for "^Up/Down choose" 60  # Wine starts slowly
wait_for '^> master +\[#{18}\] 100 % +0 dB +0\.\.100 %$'
wait_for '^  line-record +- +not found$'
wait_for '^  bass +\[#{11}-{7}\] 3 dB +-12\.\.12 dB, step 1\.5$'
# One key at a time: Wine's console reads each from the terminal as it comes.
for _ in 1 2 3 4 5; do
  keys Left
  sleep 0.2
done
wait_for '^master: 95 % written, ok, reads back 94 %$'
wait_for '^> master +\[#{17}-\] 94 % +-0\.445528 dB'
keys Down
wait_for '^> master-mute +off$'
keys m
wait_for '^master-mute: on, ok$'
wait_for '^> master-mute +on$'
keys q
wait_for "^vsmix exited with 0$"
echo "the panel answered every key"
