#!/usr/bin/env bash
# Runs the README's two commands, as a new user would, on a bare Debian 12: a
# minimal root (apt, git and nothing else) made with mmdebstrap, entered with
# chroot, holding a clone of this repository's HEAD. Catches a build or test
# that leans on a tool this machine happens to have and tools/setup.sh does not
# install. Needs root, mmdebstrap and the package mirror; takes most of an hour
# on two cores. By hand, not in CI (which already runs on a fresh machine).
#
#   tools/try-on-bare-debian.sh [ROOT]    (default /srv/velmora-bare, made anew)
#
# Prints each command's time and exit status; exits 1 if either failed.
set -euo pipefail
root=${1:-/srv/velmora-bare}
repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)

mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" || true; done
}
trap cleanup EXIT

rm -rf "$root"
mmdebstrap --variant=apt --include=git,ca-certificates bookworm "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"
for place in proc sys dev; do
  mount --rbind "/$place" "$root/$place"
  mounted+=("$root/$place")
done
git clone --quiet --no-local "$repo" "$root/root/VelmoraSound"

# run LABEL COMMAND: runs COMMAND in the clone inside the root, timed.
run() {
  local label=$1 command=$2 start status=0
  start=$(date +%s)
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
    /bin/bash -c "cd /root/VelmoraSound && $command" || status=$?
  echo "== $label: exit status $status after $(($(date +%s) - start)) s"
  return $status
}

main='bash tools/setup.sh && cmake --preset default && cmake --build --preset default --target vsmix && build/default/vsmix/vsmix show --default'
tests='bash tools/setup.sh && bash tools/test-all.sh'
failed=0
run "the main job" "$main" || failed=1
run "all the tests" "$tests" || failed=1
exit $failed
