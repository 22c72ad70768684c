#!/usr/bin/env bash
# Installs what is missing, builds, generates the assets and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh

export ALSOFT_DRIVERS=null
XVFB_PID=""
cleanup() { if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  n=99
  while [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
  XVFB_PID=$!
  export DISPLAY=":$n"
  for _ in $(seq 1 50); do
    if xdpyinfo >/dev/null 2>&1; then break; fi
    sleep 0.1
  done
fi

status=0
(cd build && ctest --output-on-failure -j2 "$@") || status=$?

# With no test filter given: each reader of outside files fuzzed briefly, then
# the suite again under AddressSanitizer and UBSan with leak checking (last, so
# the output ends with a CTest summary). The minute-long random and modifier
# drives of the real program are left out there: they test the key path that
# the other real-program tests already run under the sanitizers.
if [ $# -eq 0 ]; then
  ./fuzz.sh 30 || status=$?
  scripts/sanitize.sh -E '^(WinRandomInput|WinBinaryKeys)\.' || status=$?
fi
exit $status
