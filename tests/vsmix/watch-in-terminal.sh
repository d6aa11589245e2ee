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

screen() { tmux -L "$server" capture-pane -p -t watch; }
# Waits for a line matching PATTERN, for at most 20 seconds.
wait_for() {
  for _ in $(seq 200); do
    if screen | grep -Eq -- "$1"; then return 0; fi
    sleep 0.1
  done
  echo "no line matches $1; the screen:"
  screen
  exit 1
}

tmux -L "$server" new-session -d -s watch -x 160 -y 40 \
  "'$vsmix' --card '$card' watch; echo \"vsmix exited with \$?\"; sleep 60"
wait_for "Ctrl-C ends"
wait_for "^state .*5f3e1d2a.*: unplugged$"
wait_for "^default playback console: .*a81b44c0"
tmux -L "$server" send-keys -t watch C-c
wait_for "vsmix exited with 0$"
if screen | grep -q "simulated service reports"; then
  screen
  exit 1
fi
screen
