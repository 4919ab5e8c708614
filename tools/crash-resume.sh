#!/usr/bin/env bash
# Kills a user API client process 1,000 times (SIGKILL, at random moments)
# while the loopback test front streams private and public notices, and
# checks that the client saw every notice, none lost, at most one again per
# kill and topic. Uses the asan build of tools/run-tests.sh; run it first.
# Usage: tools/crash-resume.sh [kills] [build directory]
set -euo pipefail
cd "$(dirname "$0")/.."
kills="${1:-1000}"
build="${2:-build-asan}"
program="$build/tests/test_userapi"
if [[ ! -x "$program" ]]; then
  echo "no $program: build the tests first (bash tools/run-tests.sh)" >&2
  exit 1
fi
QDXC_CRASH_KILLS="$kills" "$program" --gtest_filter='CrashResumeTest.*'
