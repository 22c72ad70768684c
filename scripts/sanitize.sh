#!/usr/bin/env bash
# Builds everything (game, assets, tests, benchmarks) with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan and runs the whole test suite there.
# The caller provides the X display and the audio driver (DISPLAY,
# ALSOFT_DRIVERS), as test.sh does. Extra arguments go to ctest.
# Run from anywhere: scripts/sanitize.sh [ctest arguments, e.g. -R Catalog]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

if [ -z "${DISPLAY:-}" ]; then
  echo "sanitize.sh: DISPLAY is not set (the window tests need an X server)" >&2
  exit 2
fi
: "${ALSOFT_DRIVERS:=null}"
export ALSOFT_DRIVERS

sanitizers="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
# Leaks are reported for our code only; the suppressions name third-party
# libraries (GL drivers, X11, SDL, OpenAL and what they load).
# BREWFEN_LEAKS=0 turns the leak check off (memory errors still stop a test).
leaks=${BREWFEN_LEAKS:-1}
export ASAN_OPTIONS="detect_leaks=$leaks:halt_on_error=1:abort_on_error=0:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1:allocator_may_return_null=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:report_error_type=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"

# A build type of our own, so that only the flags below apply.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
cmake -S . -B build-asan \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Sanitize \
  -DCMAKE_C_FLAGS="$sanitizers -g -O1" \
  -DCMAKE_CXX_FLAGS="$sanitizers -g -O1" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build build-asan -j2

status=0
(cd build-asan && ctest --output-on-failure -j2 "$@") || status=$?

# LeakSanitizer's own thread, which stops every thread at exit to scan them,
# now and then dies of a segmentation fault while GL driver threads are
# about (its "Tracer caught signal 11"); the test itself had passed. Such a
# test, and only such a test, runs once more: any other failure stands.
if [ $status -ne 0 ]; then
  log=build-asan/Testing/Temporary/LastTest.log
  again=()
  while IFS=: read -r _ name; do
    block=$(awk -v n="$name" '$0 ~ ("Testing: " n "$") {on=1} on {print} on && index($0, "\"" n "\" end time") {exit}' "$log")
    if grep -q "LeakSanitizer has encountered a fatal error" <<<"$block" &&
       grep -q "^\[  PASSED  \]" <<<"$block" &&
       ! grep -q "^\[  FAILED  \]\|ERROR: AddressSanitizer\|runtime error:\|ERROR: LeakSanitizer: detected" <<<"$block"; then
      again+=("$name")
    else
      again=(); break
    fi
  done <build-asan/Testing/Temporary/LastTestsFailed.log
  if [ ${#again[@]} -gt 0 ]; then
    echo "sanitize.sh: the leak checker's tracer died after ${#again[@]} passing test(s); running them again: ${again[*]}"
    pattern=$(printf '%s|' "${again[@]}")
    status=0
    (cd build-asan && ctest --output-on-failure -R "^(${pattern%|})\$") || status=$?
  fi
fi
exit $status
