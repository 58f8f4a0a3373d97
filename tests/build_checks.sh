#!/usr/bin/env bash
# Checks on how the executable is built, each run as its own test:
#   build_checks.sh CHECK SOURCE_DIR EXECUTABLE
#   build_checks.sh hardened SOURCE_DIR EXECUTABLE PROBE_OBJECT PROGRAM_OBJECT...
set -euo pipefail
check=$1 source=$2 executable=$3
objects=("${@:4}")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Copies the project's sources to $1 and configures a build of them in $1/build
# with the remaining arguments.
configure_copy() {
  local dir=$1; shift
  mkdir -p "$dir"
  cp -r "$source/CMakeLists.txt" "$source/src" "$source/payload" "$source/tests" \
    "$source/bench" "$dir/"
  cmake -S "$dir" -B "$dir/build" "$@" >"$dir/configure.log" 2>&1
}

case $check in
static)
  file -L "$executable" | grep -qE '(statically|static-pie) linked' || fail "not static: $(file -L "$executable")"
  ! readelf -lW "$executable" | grep -q INTERP || fail "asks for a dynamic loader"
  ! readelf -dW "$executable" | grep -q '(NEEDED)' || fail "needs shared libraries"
  readelf -lW "$executable" | grep -E '^ *GNU_STACK' | grep -qE ' RW +0x' || fail "stack is executable"
  # The archive is the one section that large; it must not be writable.
  archive_size=$(stat -c %s "$source/payload/Quorvel_1_1.vst3.tar")
  found=
  while read -r name type address offset size rest; do
    ((16#$size >= archive_size)) || continue
    found=$name
    flags=$(awk '{print $2}' <<<"$rest")
    [[ $flags != *W* ]] || fail "archive in writable section $name ($flags)"
  done < <(readelf -SW "$executable" | sed -n 's/^ *\[ *[0-9]*\] //p')
  [ -n "$found" ] || fail "no section holds the archive"
  ;;
hardened)
  # A static PIE: loaded at a random address, with no loader and no
  # libraries.
  readelf -hW "$executable" | grep -qE '^ *Type: +DYN ' ||
    fail "not position independent: $(readelf -hW "$executable" | grep Type:)"
  ! readelf -lW "$executable" | grep -q INTERP || fail "asks for a dynamic loader"
  ! readelf -dW "$executable" | grep -q '(NEEDED)' || fail "needs shared libraries"
  # Full RELRO: relocations all done at start, then made read-only.
  readelf -lW "$executable" | grep -qE '^ *GNU_RELRO ' || fail "no read-only segment after relocation"
  readelf -dW "$executable" | grep -qE '\(FLAGS\) +.*BIND_NOW' || fail "no BIND_NOW"
  readelf -dW "$executable" | grep -qE '\(FLAGS_1\) +Flags:.* NOW' || fail "no FLAGS_1 NOW"
  readelf -lW "$executable" | grep -E '^ *GNU_STACK' | grep -qE ' RW +0x' || fail "stack is executable"
  # The executable is stripped, so stack guards and checked functions are
  # read from objects compiled with the program's flags: the probe must have
  # both, and the program's own objects stack guards.
  probe=${objects[0]}
  nm -u "$probe" | grep -qw __stack_chk_fail || fail "no stack guard in $probe"
  nm -u "$probe" | grep -qw __memcpy_chk || fail "no checked memcpy in $probe"
  for object in "${objects[@]:1}"; do
    nm -u "$object" | grep -qw __stack_chk_fail && guarded=yes
  done
  [ -n "${guarded-}" ] || fail "no stack guard in the program's objects"
  ;;
payload-script)
  python3 "$source/payload/make_archive.py" "$scratch/rebuilt.tar" "$scratch/plugin_info.h" \
    "$scratch/editor_layout.h"
  cmp "$scratch/rebuilt.tar" "$source/payload/Quorvel_1_1.vst3.tar" ||
    fail "make_archive.py no longer rebuilds the archive byte for byte"
  cmp "$scratch/plugin_info.h" "$source/payload/plugin/plugin_info.h" ||
    fail "payload/plugin/plugin_info.h is not what make_archive.py writes"
  cmp "$scratch/editor_layout.h" "$source/payload/plugin/editor/layout.h" ||
    fail "payload/plugin/editor/layout.h is not what make_archive.py writes"
  ;;
module-needs)
  # The module loads wherever libc and libm do: the editor's libraries are
  # opened at run time, when a host first asks for a view.
  tar -xf "$source/payload/Quorvel_1_1.vst3.tar" -C "$scratch" ./Contents/x86_64-linux/Quorvel_1_1.so
  needed=$(readelf -dW "$scratch/Contents/x86_64-linux/Quorvel_1_1.so" |
    sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
  [ "$needed" = "libc.so.6 libm.so.6 " ] || fail "the module needs: $needed"
  ;;
reproducible)
  for dir in "$scratch/one" "$scratch/second/folder"; do
    configure_copy "$dir"
    cmake --build "$dir/build" --target quorvel-setup -j 2 >"$dir/build.log" 2>&1 ||
      { cat "$dir/build.log"; fail "build in $dir"; }
  done
  cmp "$scratch/one/build/quorvel-setup" "$scratch/second/folder/build/quorvel-setup" ||
    fail "two builds in different folders differ"
  ;;
substitute-payload)
  mkdir -p "$scratch/bundle/Contents"
  echo '{"Name": "Tiny"}' >"$scratch/bundle/Contents/moduleinfo.json"
  tar --format=gnu -cf "$scratch/tiny.tar" -C "$scratch/bundle" .
  configure_copy "$scratch/copy" -DQUORVEL_PAYLOAD="$scratch/tiny.tar" ||
    { cat "$scratch/copy/configure.log"; fail "configure with a tiny archive"; }
  for round in first changed; do
    cmake --build "$scratch/copy/build" --target bundle_archive_test -j 2 >"$scratch/build.log" 2>&1 ||
      { cat "$scratch/build.log"; fail "build ($round)"; }
    "$scratch/copy/build/bundle_archive_test" || fail "embedded archive ($round)"
    # The build must embed the archive again when the file changes.
    head -c 5000 /dev/urandom >"$scratch/bundle/Contents/noise"
    tar --format=gnu -cf "$scratch/tiny.tar" -C "$scratch/bundle" .
  done
  ;;
refuse-payload)
  printf 'not a tar archive\n%.0s' {1..100} >"$scratch/notes.txt"
  for payload in "$scratch/notes.txt" "$scratch/missing.tar" "$scratch"; do
    rm -rf "$scratch/copy"
    if configure_copy "$scratch/copy" -DQUORVEL_PAYLOAD="$payload"; then
      fail "configure accepted $payload"
    fi
    grep -qF "$payload" "$scratch/copy/configure.log" ||
      { cat "$scratch/copy/configure.log"; fail "message does not name $payload"; }
  done
  ;;
*)
  fail "unknown check $check"
  ;;
esac
echo "ok: $check"
