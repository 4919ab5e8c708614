#!/usr/bin/env bash
# Sets up a Debian 12 machine (as root), builds every configuration and runs
# the whole test suite: ASan+UBSan (all tests, warnings as errors),
# ThreadSanitizer (the threaded suites), the libFuzzer targets for a
# bounded time, and the README's build by hand (Release, default options)
# whose benchmark programs each run once. Exits non-zero on any failure.
set -uo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
qdxc_install_packages $QDXC_BUILD_PACKAGES $QDXC_TEST_PACKAGES || exit 1

JOBS=$(nproc)
CONFIGS=(asan tsan fuzz keys rel)
# keys: the key routines' tests against a key set made here with openssl
# (tools/make-key-settings.sh), in place of the committed development set.
KEYSET="$PWD/build-keys/key-set"
declare -A FLAGS=(
  [asan]="-DCMAKE_CXX_COMPILER=g++ -DQDXC_SANITIZE_ADDRESS=ON -DQDXC_WERROR=ON"
  [tsan]="-DCMAKE_CXX_COMPILER=g++ -DQDXC_SANITIZE_THREAD=ON -DQDXC_WERROR=ON -DQDXC_BUILD_BENCHMARKS=OFF -DQDXC_BUILD_EXAMPLES=OFF"
  [fuzz]="-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQDXC_WERROR=ON -DQDXC_BUILD_FUZZERS=ON -DQDXC_SANITIZE_ADDRESS=ON -DQDXC_BUILD_TESTS=OFF -DQDXC_BUILD_BENCHMARKS=OFF -DQDXC_BUILD_EXAMPLES=OFF"
  [keys]="-DCMAKE_CXX_COMPILER=g++ -DQDXC_WERROR=ON -DCMAKE_BUILD_TYPE=Debug -DQDXC_BUILD_BENCHMARKS=OFF -DQDXC_BUILD_EXAMPLES=OFF -DQDXC_KEY_SETTINGS=$KEYSET/key-settings.txt -DQDXC_TEST_KEY_DIR=$KEYSET"
  # rel: the README's build by hand, everything it builds; its tests are
  # those of asan, so only its benchmark programs run, once each. Tests are
  # named ON, their default, because the README's benchmark build shares
  # the folder build-rel and turns them off.
  [rel]="-DCMAKE_BUILD_TYPE=Release -DQDXC_BUILD_TESTS=ON"
)
declare -A TARGETS=([keys]="--target test_userapi vorelqdxcuserapi")
declare -A SELECT=([asan]="" [tsan]="-L threaded" [fuzz]="-L fuzz"
  [keys]="-R ^(KAES|PasswordEncrypt|KeySettings|PasswordBlock|ChangeCharArrayOrder|RsaKeyBlock|RsaKeyObject|CollectDataAes|CollectDataRsa|HandshakeCrypt|SharedLibraryKeys)Test\\.")

status=0
bash tools/make-key-settings.sh "$KEYSET" || exit 1
for c in "${CONFIGS[@]}"; do
  echo "=== configure and build: $c"
  cmake -S . -B "build-$c" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${FLAGS[$c]} >"build-$c.configure.log" 2>&1 \
    || { cat "build-$c.configure.log"; exit 1; }
  cmake --build "build-$c" -j "$JOBS" ${TARGETS[$c]:-} || exit 1
done

passed=0
failed=0
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
for c in "${CONFIGS[@]}"; do
  echo "=== test: $c"
  if [ "$c" = rel ]; then
    log="build-$c/benchmarks.log"
    bash tools/run-benchmarks-once.sh "build-$c" 2>&1 | tee "$log"
    [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
    passed=$((passed + $(grep -c '^benchmark passed: ' "$log")))
    failed=$((failed + $(grep -c '^benchmark failed: ' "$log")))
    continue
  fi
  log="build-$c/ctest.log"
  ctest --test-dir "build-$c" -j "$JOBS" --output-on-failure ${SELECT[$c]} 2>&1 | tee "$log"
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1)
  if [ -n "$line" ]; then
    f=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
    t=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
    passed=$((passed + t - f))
    failed=$((failed + f))
  elif ! grep -q 'No tests were found' "$log"; then
    status=1
  fi
done
echo "all configurations: $passed passed, $failed failed"
exit $status
