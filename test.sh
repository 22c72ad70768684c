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
  # -noreset: by default the server resets whenever its last client leaves,
  # and a test connecting during that reset is refused; the suite's tests
  # open and close connections one after another all the time.
  # -r: no key repeat. The real-program drives hold keys for less than the
  # repeat delay, but on a loaded machine xdotool itself can be kept waiting
  # past it, and the repeat then types a key twice into a field.
  Xvfb ":$n" -screen 0 1280x720x24 -nolisten tcp -noreset -r >/dev/null 2>&1 &
  XVFB_PID=$!
  export DISPLAY=":$n"
  # A loaded machine can take many seconds to start it; no test runs before.
  ready=no
  for _ in $(seq 1 600); do
    if xdpyinfo >/dev/null 2>&1; then ready=yes; break; fi
    if ! kill -0 "$XVFB_PID" 2>/dev/null; then break; fi
    sleep 0.1
  done
  if [ "$ready" != yes ]; then
    echo "Xvfb on $DISPLAY did not start" >&2
    exit 1
  fi
fi

status=0
(cd build && ctest --output-on-failure -j2 "$@") || status=$?

# With no test filter given: each reader of outside files fuzzed briefly, then
# the suite again under AddressSanitizer and UBSan with leak checking (last, so
# the output ends with a CTest summary). The window tests run one at a time
# and are most of that time, so left out there are those that run no code the
# kept ones do not: the real program's longer drives (the minute-long random
# and modifier drives, the wave aids', the kept run's, the scaled window's, the
# difficulty's and the notice's), whose screens and files the in-process tests
# run under the sanitizers and whose start, keys and quit the program's
# shorter starts run there; the frame-by-frame layer sequences, whose drawing
# the other window tests do; and the install and package tests, which copy
# files and build nothing new.
if [ $# -eq 0 ]; then
  ./fuzz.sh 30 || status=$?
  scripts/sanitize.sh -E '^(WinRandomInput|WinBinaryKeys|WinBinaryWaveAids|WinBinaryRun|WinBinaryWindow|WinBinaryDifficulty|WinBinaryNotice|Frames/WinLayers|WinInstall|WinPackage)\.' || status=$?
fi
exit $status
