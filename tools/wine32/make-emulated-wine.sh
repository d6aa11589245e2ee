#!/usr/bin/env bash
# Builds, in DIR, a Wine launcher tree in which every 32-bit Wine process runs
# under qemu-user's i386 emulator and everything else natively: for machines
# whose kernel refuses 32-bit programs ("Exec format error").
#
#   make-emulated-wine.sh DIR
#
# Start Windows programs, 32-bit or 64-bit, with DIR/lib/wine/wine64, in a
# 64-bit prefix made by the same launcher. How it works:
# - Wine finds its 32-bit loader beside the 64-bit one, in the folder that
#   /proc/self/exe names, so DIR holds a real copy of the 64-bit loader, and
#   beside it a `wine` script that runs the real 32-bit loader under qemu-i386.
#   The kernel never executes a 32-bit program.
# - qemu-user 7.2 maps elsewhere where the kernel answers EEXIST for
#   MAP_FIXED_NOREPLACE; Wine's reservation of its address space then retries
#   some 65,000 times (a minute a process). A small library preloaded into the
#   emulated loader gives the kernel's answer back.
# Needs wine, wine64, wine32:i386, qemu-user, gcc and binutils.
set -euo pipefail
dir=$1
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$dir"
mkdir -p "$dir/lib/wine" "$dir/share"
cp /usr/lib/wine/wine64 "$dir/lib/wine/wine64"
cp /usr/lib/wine/wine "$dir/lib/wine/wine32.elf"  # only ever read by qemu-i386
ln -s /usr/lib/wine/wineserver "$dir/lib/wine/wineserver"
# The loaders look for their Unix libraries in ../<multiarch>/wine, and for
# wine.inf and the code pages in ../../share/wine.
ln -s /usr/lib/x86_64-linux-gnu "$dir/lib/x86_64-linux-gnu"
ln -s /usr/lib/i386-linux-gnu "$dir/lib/i386-linux-gnu"
ln -s /usr/share/wine "$dir/share/wine"
cat >"$dir/lib/wine/wine" <<'LAUNCHER'
#!/bin/sh
# The 32-bit Wine loader, emulated; argv[0] stays this script's path so that
# Wine finds its tree from it.
here=${0%/*}
exec /usr/bin/qemu-i386 -E LD_PRELOAD="$here/no-replace-mmap.so" -0 "$0" "$here/wine32.elf" "$@"
LAUNCHER
chmod +x "$dir/lib/wine/wine"
gcc -m32 -O2 -fPIC -ffreestanding -fno-stack-protector -c "$here/no-replace-mmap.c" \
  -o "$dir/no-replace-mmap.o"
ld -m elf_i386 -shared -o "$dir/lib/wine/no-replace-mmap.so" "$dir/no-replace-mmap.o"
