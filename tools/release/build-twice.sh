#!/usr/bin/env bash
# The release built twice, from two clones of the current commit at different
# paths (`cmake --workflow --preset release` in each, its tests included), and
# the two dist/ folders compared byte for byte. On a difference, the archive
# entries that differ are named. Uncommitted changes are not in the clones.
#
#   tools/release/build-twice.sh [WORK_DIR]
#
# WORK_DIR (a new temporary folder when not given) keeps both clones after a
# failure, for a look inside; it is removed after a success.
set -uo pipefail
cd "$(dirname "$0")/../.."

work=${1:-$(mktemp -d)}
first=$work/first
second=$work/a/longer/path/second
mkdir -p "$work" || exit 1
rm -rf "$first" "$second"

for clone in "$first" "$second"; do
  git clone -q . "$clone" || exit 1
  echo "== the release in $clone"
  (cd "$clone" && cmake --workflow --preset release) || {
    echo "the release failed in $clone"
    exit 1
  }
done

echo "== $first/dist/SHA256SUMS"
cat "$first/dist/SHA256SUMS"
if diff -r "$first/dist" "$second/dist" >/dev/null; then
  echo "both releases are byte for byte the same"
  rm -rf "$work"
  exit 0
fi

echo "the releases differ:"
diff "$first/dist/SHA256SUMS" "$second/dist/SHA256SUMS"
python3 - "$first/dist" "$second/dist" <<'EOF'
import os, sys, zipfile
first, second = sys.argv[1:]
for name in sorted(os.listdir(first)):
    if not name.endswith(".zip"):
        continue
    with zipfile.ZipFile(os.path.join(first, name)) as a, zipfile.ZipFile(os.path.join(second, name)) as b:
        one = {i.filename: i for i in a.infolist()}
        two = {i.filename: i for i in b.infolist()}
        for entry in sorted(set(one) | set(two)):
            x, y = one.get(entry), two.get(entry)
            if x is None or y is None:
                print(f"{name}: {entry} only in the {'second' if x is None else 'first'}")
            elif (x.CRC, x.date_time, x.external_attr) != (y.CRC, y.date_time, y.external_attr):
                print(f"{name}: {entry} differs")
EOF
echo "both clones are kept in $work"
exit 1
