#!/usr/bin/env bash
# Installs a build tree into a fresh prefix and builds applications against
# that prefix alone, in the two ways an application finds an installed
# library: InstalledApplication.cpp through pkg-config (and runs it with a
# fresh directory for its counter files), and the programs of examples/ as a
# project of their own through find_package(vorelqdxc) (and runs
# library_info).
#   installed_application.sh <cmake> <generator> <build dir> <c++ compiler> [compiler flags...]
set -euo pipefail
cmake=$1
generator=$2
build=$3
cxx=$4
shift 4
here=$(cd "$(dirname "$0")" && pwd)
examples=$(cd "$here/../../examples" && pwd)
# QDXC_INSTALLED_TREE keeps the tree and the built examples for the
# end-to-end tests; without it they go with the run.
if [ -n "${QDXC_INSTALLED_TREE:-}" ]; then
  work=$QDXC_INSTALLED_TREE
  rm -rf "$work"
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
command -v pkg-config >/dev/null || { echo "pkg-config missing (Debian package pkgconf)"; exit 1; }

"$cmake" --install "$build" --prefix "$work/prefix" >/dev/null

pc=$(find "$work/prefix" -name vorelqdxc.pc | head -1)
[ -n "$pc" ] || { echo "no vorelqdxc.pc installed"; exit 1; }
export PKG_CONFIG_PATH
PKG_CONFIG_PATH=$(dirname "$pc")
libdir=$(pkg-config --variable=libdir vorelqdxc)
[ -f "$libdir/libvorelqdxcuserapi.so" ] || { echo "pkg-config's libdir $libdir has no library"; exit 1; }
# shellcheck disable=SC2046
"$cxx" -std=c++17 -Wall -Wextra -Werror "$@" $(pkg-config --cflags vorelqdxc) \
  "$here/InstalledApplication.cpp" -Wl,--no-as-needed $(pkg-config --libs vorelqdxc) \
  -Wl,-rpath,"$libdir" -o "$work/app"
mkdir "$work/flow"
"$work/app" "$work/flow/"

if ! "$cmake" -S "$examples" -B "$work/examples" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" \
     -DCMAKE_CXX_FLAGS="$* -Werror" -DCMAKE_PREFIX_PATH="$work/prefix" >"$work/configure.log" 2>&1; then
  cat "$work/configure.log"
  exit 1
fi
"$cmake" --build "$work/examples" >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
"$work/examples/library_info" "$libdir/libvorelqdxcuserapi.so"
echo "examples built through find_package(vorelqdxc)"
