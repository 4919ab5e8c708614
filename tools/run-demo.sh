#!/usr/bin/env bash
# The main job in one command (as root on a Debian 12 machine): builds the
# library in release mode and installs it into a prefix, builds the example
# trading client against that install alone (find_package), starts the demo
# front on loopback, runs the client against it twice (the second run
# resumes the private and public topics from its counter files and sees no
# notice again), stops the front and ends with the clients' exit status.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
qdxc_install_packages $QDXC_BUILD_PACKAGES
PREFIX="${PREFIX:-$PWD/install}"
JOBS="${JOBS:-$(nproc)}"

cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQDXC_BUILD_TESTS=OFF -DQDXC_BUILD_BENCHMARKS=OFF -DQDXC_BUILD_EXAMPLES=OFF \
  -DCMAKE_INSTALL_PREFIX="$PREFIX" >/dev/null
cmake --build build-release -j "$JOBS" --target vorelqdxcuserapi demo_front
cmake --install build-release >/dev/null
echo "installed into $PREFIX"
cmake -S examples -B build-examples -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$PREFIX" >/dev/null
cmake --build build-examples -j "$JOBS" --target trading_client

work=$(mktemp -d)
front=
stop_front() {
  if [ -n "$front" ]; then
    kill "$front" 2>/dev/null || true
    wait "$front" 2>/dev/null || true
    front=
  fi
}
trap 'stop_front; rm -rf "$work"' EXIT

build-release/demo/demo_front --location-file "$work/location" &
front=$!
for _ in $(seq 100); do
  [ -s "$work/location" ] && break
  kill -0 "$front" 2>/dev/null || { echo "the demo front ended"; exit 1; }
  sleep 0.1
done
[ -s "$work/location" ] || { echo "the demo front did not start listening within 10 s"; exit 1; }
location=$(cat "$work/location")

# The development key set and a password from the environment, never on
# the command line.
export VORELQDXC_PASSWORD="${VORELQDXC_PASSWORD:-demo-password}"
client=(build-examples/trading_client --front "$location" --broker 9999 --user 1001
        --auth-code 0000000000000000 --flow-path "$work/flow/" --timeout 30)
status=0
echo "--- first run"
"${client[@]}" || status=$?
if [ "$status" -eq 0 ]; then
  echo "--- second run (resumes both topics: only its own notices)"
  "${client[@]}" || status=$?
fi
stop_front
echo "trading client exit status: $status"
exit "$status"
