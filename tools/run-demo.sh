#!/usr/bin/env bash
# Sets up a Debian 12 machine (as root), builds the library in release mode,
# installs it into a prefix and runs the example program against it.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
qdxc_install_packages $QDXC_BUILD_PACKAGES
PREFIX="${PREFIX:-$PWD/install}"
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQDXC_BUILD_TESTS=OFF -DQDXC_BUILD_BENCHMARKS=OFF -DCMAKE_INSTALL_PREFIX="$PREFIX"
cmake --build build-release -j "$(nproc)"
cmake --install build-release
"build-release/examples/library_info" "$PREFIX/lib/libvorelqdxcuserapi.so"
