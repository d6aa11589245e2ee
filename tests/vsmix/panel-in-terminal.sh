#!/usr/bin/env bash
# vsmix panel in a real terminal (tmux), on a copy of the reference machine
# saved with --save: its rows, keys that step, toggle and restore, a redraw on
# a resize and on a change of the machine, and the card holding the result
# after q.
#
#   panel-in-terminal.sh VSMIX REFERENCE_CARD
set -euo pipefail
vsmix=$1
reference=$2
work=$(mktemp -d)
server=vsmix-panel-$$
trap 'tmux -L "$server" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

runs=0  # each run of the panel in a session of its own: panel1, panel2, ...
# shellcheck source=../common/tmux-screen.sh
source "$(dirname "$0")/../common/tmux-screen.sh"
start() {
  runs=$((runs + 1))
  pane=panel$runs
  tmux -L "$server" new-session -d -s "$pane" -x 100 -y 30 \
    "'$vsmix' --card '$1' --save panel --default ${2:-}; echo \"vsmix exited with \$?\"; sleep 60"
}

# The machine: the reference one, whose speakers go to their lowest level
# while the panel runs.
card=$work/card.json
python3 - "$reference" "$card" <<'PYTHON'
import json, sys
card = json.load(open(sys.argv[1]))
card["timeline"] = [{"afterMs": 3000, "endpoint": "speakers", "level": -65.25}]
json.dump(card, open(sys.argv[2], "w"), indent=2)
PYTHON

start "$card"
wait_for "^Up/Down choose"
wait_for '^> master +\[#{18}\] 100 % +0 dB +0\.\.100 %$'
wait_for '^  line +\[#-{17}\] 7 % +-10 dB +0\.\.100 %$'
wait_for '^  line-record +- +not found$'
wait_for '^  monitor +- +not found, automatic gain switch$'
wait_for '^  bass +\[#{11}-{7}\] 3 dB +-12\.\.12 dB, step 1\.5$'
# A control the card lacks is dimmed.
if ! tmux -L "$server" capture-pane -p -e -t "$pane" | grep -q $'\e\\[2m  line-record'; then
  echo "line-record is not dimmed"
  tmux -L "$server" capture-pane -p -e -t "$pane" | cat -v
  exit 1
fi
# The machine changes under the panel: the speakers at their lowest. A step
# goes from there.
wait_for '^> master +\[-{18}\] 0 % +-65\.25 dB'
keys Right
wait_for '^master: 1 % written, ok'

# Keys, on the reference machine as it is: bass one step up and back with
# the restore, then five steps down on the master and its mute on.
cp "$reference" "$card"
start "$card"
wait_for "^Up/Down choose"
keys Up
wait_for '^> master '
for _ in 1 2 3 4 5 6 7 8 9 10 11; do keys Down; done
wait_for '^> bass '
keys Right
wait_for '^bass: 4\.5 dB written, ok$'
wait_for '^> bass +\[#{12}-{6}\] 4\.5 dB'
keys r
wait_for '^put back the values saved at opening, and opened the card again$'
wait_for '^> bass +\[#{11}-{7}\] 3 dB'
for _ in 1 2 3 4 5 6 7 8 9 10 11; do keys Up; done
wait_for '^> master '
for _ in 1 2 3 4 5; do keys Left; done
wait_for '^master: 95 % written, ok, reads back 94 %$'
wait_for '^> master +\[#{17}-\] 94 % '
keys Down m
wait_for '^master-mute: on, ok$'
wait_for '^> master-mute +on$'
keys PageDown
wait_for '^master-mute: a switch, which m or Space toggles$'
# Too small a terminal is told; the rows come back at the size before.
tmux -L "$server" resize-window -t "$pane" -x 50 -y 30
wait_for '^The terminal is too small for the panel: 50x30'
tmux -L "$server" resize-window -t "$pane" -x 100 -y 30
wait_for '^> master-mute +on$'
keys q
wait_for "^vsmix exited with 0$"

# The card holds the result: 95 % written to the speakers (-0.445528 dB), muted.
python3 - "$card" <<'PYTHON'
import json, sys
card = json.load(open(sys.argv[1]))
speakers = next(e for e in card["endpoints"] if e["key"] == "speakers")
volume = speakers["volume"]
assert abs(volume["level"] - -0.445528) < 1e-6 and volume["mute"] is True, volume
tone = next(p for p in card["adapters"][0]["parts"] if p["key"] == "tone")
assert tone["bass"]["level"] == 3, tone
PYTHON

# Esc alone quits too, and with --restore the values saved at opening come
# back: master-mute on again after it was switched off, and the master at the
# 94 % read at opening, written through the setters' scale (it reads 93 %).
start "$card" --restore
wait_for "^Up/Down choose"
wait_for '^> master +\[#{17}-\] 94 % '
keys Down m
wait_for '^> master-mute +off$'
keys Escape
wait_for "^vsmix exited with 0$"
after=$("$vsmix" --card "$card" get --default master master-mute)
if ! grep -Eq '^master-mute +on ' <<<"$after" || ! grep -Eq '^master +93 % ' <<<"$after"; then
  echo "after the restore: $after"
  exit 1
fi
echo "the panel answered every key"
