#!/usr/bin/env bash
# vsmix watch in a real terminal (tmux): it shows the timeline's unplug as it
# comes, and Ctrl-C ends it cleanly, with exit 0 and nothing left registered
# or held (the simulated service would report it, and vsmix exit 3).
#
#   watch-in-terminal.sh VSMIX CARD
set -euo pipefail
vsmix=$1
card=$2
server=vsmix-watch-$$
trap 'tmux -L "$server" kill-server 2>/dev/null || true' EXIT

pane=watch
# shellcheck source=../common/tmux-screen.sh
source "$(dirname "$0")/../common/tmux-screen.sh"

tmux -L "$server" new-session -d -s watch -x 160 -y 40 \
  "'$vsmix' --card '$card' watch; echo \"vsmix exited with \$?\"; sleep 60"
wait_for "Ctrl-C ends"
wait_for "^state .*5f3e1d2a.*: unplugged$"
wait_for "^default playback console: .*a81b44c0"
keys C-c
wait_for "vsmix exited with 0$"
if screen | grep -q "simulated service reports"; then
  screen
  exit 1
fi
screen
