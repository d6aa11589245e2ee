# What the terminal tests share: a tmux server of their own ($server) and the
# screen of one of its panes ($pane). Sourced by the scripts that drive vsmix
# in a real terminal.

screen() { tmux -L "$server" capture-pane -p -t "$pane"; }
keys() { tmux -L "$server" send-keys -t "$pane" "$@"; }

# Waits for a line of the screen matching PATTERN (an extended regular
# expression), for at most SECONDS (20 unless given); shows the screen and
# fails when none comes.
wait_for() {
  local tenths=$((${2:-20} * 10))
  for _ in $(seq "$tenths"); do
    if screen | grep -Eq -- "$1"; then return 0; fi
    sleep 0.1
  done
  echo "no line matches $1; the screen:"
  screen
  exit 1
}
