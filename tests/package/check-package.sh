#!/usr/bin/env bash
# The installed package as a host developer uses it. ROOT is a folder of the
# test's own; the package is installed in ROOT/prefix.
#
#   check-package.sh install CMAKE BUILD_DIR ROOT
#   check-package.sh unpack ARCHIVE ROOT
#   check-package.sh layout ROOT LAYOUT_FILE SOURCE_DIR BUILD_DIR
#   check-package.sh import-library CMAKE ROOT PROJECT_DIR GENERATOR
#   check-package.sh find-package CMAKE ROOT HOST_SOURCE_DIR TOOLCHAIN_FILE GENERATOR [prefix|dir]
#       (the package found through CMAKE_PREFIX_PATH, or through VelmoraSound_DIR
#       as a toolchain file that confines packages to its root needs)
#   check-package.sh pkg-config ROOT C_COMPILER HOST_SOURCE
#   check-package.sh visual-cpp ROOT CLANG TARGET LLD_LINK KERNEL32_LIB HOST_SOURCE
#   check-package.sh def ROOT DLLTOOL C_COMPILER HOST_SOURCE
#   check-package.sh run DIR PROGRAM
#   check-package.sh vsmix ROOT VERSION
#   check-package.sh documents-check PYTHON CHECKER FIXTURE_DIR SOURCE_DIR
#       (the documents' check fails on FIXTURE_DIR/unpacked, saying what
#       FIXTURE_DIR/expected.txt says)
#
# Programs run under the Wine loader that WINELOADER names and must print
# "N passed, 0 failed" and exit with 0.
set -euo pipefail

fail() {
  echo "$*" >&2
  exit 1
}

# run DIR PROGRAM: runs DIR/PROGRAM under Wine, in DIR.
run() {
  local output status=0
  output=$(cd "$1" && "$WINELOADER" "./$2" | tr -d '\r') || status=$?
  echo "$output"
  ((status == 0)) || fail "$2 exited with $status"
  grep -Eq '^[1-9][0-9]* passed, 0 failed$' <<<"$output" || fail "$2 did not report its checks"
}

# The version in the installed header's VELMORASOUND_VERSION_STRING.
header_version() {
  sed -n 's/^#define VELMORASOUND_VERSION_STRING "\(.*\)"$/\1/p' "$1/prefix/include/VelmoraSound.h"
}

command=$1
shift
case $command in
  documents-check)
    python=$1 checker=$2 fixture=$3 source=$4 status=0
    output=$("$python" "$checker" "$fixture/unpacked" --source-tree "$source") || status=$?
    ((status == 1)) || fail "the check exited with $status, not 1"
    diff -u --label expected --label found "$fixture/expected.txt" <(echo "$output") ||
      fail "the check did not find what $fixture/expected.txt lists"
    ;;

  install)
    cmake=$1 build=$2 root=$3
    rm -rf "$root"
    "$cmake" --install "$build" --prefix "$root/installed" >/dev/null
    # Moved after installing: every path in the package must follow.
    mv "$root/installed" "$root/prefix"
    ;;

  unpack)
    archive=$1 root=$2
    rm -rf "$root"
    mkdir -p "$root/unpacking"
    (cd "$root/unpacking" && cmake -E tar xf "$archive")
    top=$(basename "$archive" .zip)
    [[ $(ls -A "$root/unpacking") == "$top" ]] ||
      fail "$archive holds $(ls -A "$root/unpacking" | tr '\n' ' ')where one folder $top was expected"
    # The folder the archive unpacks to, moved to where the other commands look.
    mv "$root/unpacking/$top" "$root/prefix"
    rmdir "$root/unpacking"
    ;;

  layout)
    root=$1 layout=$2 source=$3 build=$4
    diff -u --label expected --label installed <(grep -v '^#' "$layout" | sort) \
      <(cd "$root/prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) ||
      fail "the installed files differ from $layout"
    while read -r installed original; do
      cmp "$root/prefix/$installed" "$original" || fail "$installed is not $original"
    done <<EOF_FILES
include/VelmoraSound.h $source/include/VelmoraSound.h
share/VelmoraSound/VelmoraSound.def $build/VelmoraSound-import.def
include/SimulatedCoreAudio/service_control.h $source/simulated/service_control.h
share/VelmoraSound/SimulatedCoreAudio.manifest $source/simulated/com_server/SimulatedCoreAudio.manifest
bin/VelmoraSound.dll $build/VelmoraSound.dll
lib/libVelmoraSound.dll.a $build/libVelmoraSound.dll.a
lib/VelmoraSound.lib $build/VelmoraSound.lib
EOF_FILES
    ;;

  import-library)
    cmake=$1 root=$2 project=$3 generator=$4
    for frontend in MSVC GNU; do
      rm -rf "$root/import-library-$frontend"
      "$cmake" -S "$project" -B "$root/import-library-$frontend" -G "$generator" \
        -DFRONTEND="$frontend" \
        -DCMAKE_PREFIX_PATH="$root/prefix" | grep -F -- "-- $frontend frontend:"
    done
    ;;

  find-package)
    cmake=$1 root=$2 host=$3 toolchain=$4 generator=$5 way=${6:-prefix}
    case $way in
      prefix) where=-DCMAKE_PREFIX_PATH="$root/prefix" ;;
      dir) where=-DVelmoraSound_DIR="$root/prefix/lib/cmake/VelmoraSound" ;;
      *) fail "find-package: '$way' is neither prefix nor dir" ;;
    esac
    rm -rf "$root/find-package"
    "$cmake" -S "$host" -B "$root/find-package" -G "$generator" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$toolchain" "$where" >/dev/null
    "$cmake" --build "$root/find-package" >/dev/null
    ;;

  pkg-config)
    root=$1 cc=$2 host=$3
    prefix=$(realpath "$root/prefix")
    export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH=
    unset PKG_CONFIG_SYSROOT_DIR
    version=$(pkg-config --modversion VelmoraSound)
    [[ $version == "$(header_version "$root")" ]] ||
      fail "pkg-config gives version $version, the header $(header_version "$root")"
    flags=$(pkg-config --cflags --libs VelmoraSound)
    read -ra words <<<"$flags"
    seen=()
    for word in "${words[@]}"; do
      case $word in
        -I*) seen+=("include $(realpath -m "${word#-I}")") ;;
        -L*) seen+=("libdir $(realpath -m "${word#-L}")") ;;
        *) seen+=("$word") ;;
      esac
    done
    [[ ${seen[*]} == "include $prefix/include libdir $prefix/lib -lVelmoraSound" ]] ||
      fail "pkg-config gives '$flags'"
    out=$root/pkg-config
    rm -rf "$out"
    mkdir -p "$out"
    # shellcheck disable=SC2086 # the flags are words
    "$cc" -Wall -Wextra -Wpedantic -Werror -DEXPECTED_VERSION="\"$version\"" "$host" $flags \
      -lversion -o "$out/host.exe"
    cp "$prefix/bin/VelmoraSound.dll" "$out/"
    run "$out" host.exe
    ;;

  visual-cpp)
    root=$1 clang=$2 target=$3 lld_link=$4 kernel32=$5 host=$6
    prefix=$root/prefix out=$root/visual-cpp
    rm -rf "$out"
    mkdir -p "$out"
    "$clang" --target="$target" -O2 -ffreestanding -fno-builtin -fno-stack-protector -nostdinc \
      -Wall -Wextra -Werror -I"$prefix/include" -c "$host" -o "$out/host_visual_cpp.obj"
    "$lld_link" /nologo /subsystem:console /entry:mainCRTStartup /nodefaultlib \
      /out:"$out/host_visual_cpp.exe" "$out/host_visual_cpp.obj" "$prefix/lib/VelmoraSound.lib" \
      "$kernel32"
    cp "$prefix/bin/VelmoraSound.dll" "$out/"
    run "$out" host_visual_cpp.exe
    ;;

  def)
    # An import library made again from the package's module definition by
    # the toolchain's own dlltool, as a host developer would, and a host linked
    # against it.
    root=$1 dlltool=$2 cc=$3 host=$4
    prefix=$(realpath "$root/prefix") out=$root/def
    rm -rf "$out"
    mkdir -p "$out"
    (cd "$out" && "$dlltool" -k -d "$prefix/share/VelmoraSound/VelmoraSound.def" \
      -D VelmoraSound.dll -l libVelmoraSound.dll.a)
    "$cc" -Wall -Wextra -Wpedantic -Werror -DEXPECTED_VERSION="\"$(header_version "$root")\"" \
      -I"$prefix/include" "$host" "$out/libVelmoraSound.dll.a" -lversion -o "$out/host.exe"
    cp "$prefix/bin/VelmoraSound.dll" "$out/"
    run "$out" host.exe
    ;;

  run) run "$@" ;;

  vsmix)
    # vsmix.exe from the package's bin/, over the platform's own Core Audio
    # (no manifest beside it routes COM to the simulated server).
    root=$1 version=$2
    output=$(cd "$root/prefix/bin" && "$WINELOADER" ./vsmix.exe --version | tr -d '\r')
    echo "$output"
    [[ $output == *"vsmix $version"* ]] || fail "vsmix.exe --version does not say $version"
    [[ $output == *"VelmoraSound.dll $version (its version resource)"* ]] ||
      fail "vsmix.exe --version does not give the DLL's version $version"
    output=$(cd "$root/prefix/bin" && "$WINELOADER" ./vsmix.exe devices | tr -d '\r')
    echo "$output"
    grep -q "^Playback endpoints: [1-9]" <<<"$output" || fail "vsmix.exe devices lists no playback endpoint"
    grep -q "^Record endpoints: [1-9]" <<<"$output" || fail "vsmix.exe devices lists no record endpoint"
    ;;

  *) fail "unknown command $command" ;;
esac
