#!/usr/bin/env bash
# Installs a build tree into a fresh prefix, builds the application of
# InstalledApplication.cpp against that prefix alone (its include/ and its
# library) and runs it.
#   installed_application.sh <cmake> <build dir> <c++ compiler> [compiler flags...]
set -euo pipefail
cmake=$1
build=$2
cxx=$3
shift 3
source=$(cd "$(dirname "$0")" && pwd)/InstalledApplication.cpp
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$cmake" --install "$build" --prefix "$work/prefix" >/dev/null
library=$(find "$work/prefix" -name libvorelqdxcuserapi.so | head -1)
[ -n "$library" ] || { echo "no libvorelqdxcuserapi.so installed"; exit 1; }
libdir=$(dirname "$library")
"$cxx" -std=c++17 -Wall -Wextra -Werror "$@" -I"$work/prefix/include" \
  "$source" -L"$libdir" -Wl,--no-as-needed -lvorelqdxcuserapi -Wl,-rpath,"$libdir" -o "$work/app"
"$work/app"
