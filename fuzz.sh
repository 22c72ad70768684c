#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz and runs each of them for the
# given number of seconds (default 60): the .spr parser, the catalog parser,
# the Tiled map loader, the save check with the load it guards, and the kept
# run's check with its Continue and the settings parser; the map, save and
# kept-run targets play a few hundred steps on what they loaded.
# Exits non-zero when a target crashes; the input is kept in
# build-fuzz/crashes/<target>/ and should be added to fuzz/regressions/<target>/.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
seconds=${1:-60}
targets=(sprites catalog tiled saves playerfiles)

export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREWFEN_FUZZ=ON >/dev/null
cmake --build build-fuzz -j2 --target brewfen_fuzz

# The generated files are seeds too; make them when no build has yet.
if [ ! -f assets/sprites.spr ] || [ ! -f assets/maps/home.json ]; then
  cmake --build build-fuzz -j2 --target brewfen_assets
fi

seeds() {
  case "$1" in
    sprites) echo assets/sprites.spr tests/data/*.spr ;;
    catalog) echo assets/catalogs/*.txt tests/data/*.txt ;;
    tiled) echo assets/maps/*.json tests/data/*.json ;;
    saves) echo assets/states/*.sav ;;
    playerfiles) echo assets/states/*.sav ;;
  esac
}

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:allocator_may_return_null=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
failed=()
for t in "${targets[@]}"; do
  bin="build-fuzz/fuzz_$t"
  work="build-fuzz/fuzzing/$t"
  mkdir -p "$work/corpus" "$work/crashes" "$work/seeds" "fuzz/corpus/$t" "fuzz/regressions/$t"
  rm -f "$work/seeds/"*
  for f in $(seeds "$t"); do
    if [ -f "$f" ]; then cp "$f" "$work/seeds/"; fi
  done

  # The targets run in a folder of their own: a game reset inside the save
  # target loads assets/maps/home.json, and the small test map keeps that fast.
  run="$work/root"
  mkdir -p "$run/assets/maps"
  cp tests/data/map_small.json "$run/assets/maps/home.json"

  # Inputs that crashed before must stay fixed.
  regressions=("$root"/fuzz/regressions/"$t"/*)
  if [ -e "${regressions[0]}" ]; then
    if ! (cd "$run" && "$root/$bin" -close_fd_mask=1 "${regressions[@]}") >"$work/regressions.log" 2>&1; then
      echo "fuzz $t: a regression input fails again:"
      tail -n 40 "$work/regressions.log"
      failed+=("$t")
      continue
    fi
  fi

  dict=()
  if [ -f "fuzz/$t.dict" ]; then dict=(-dict="$root/fuzz/$t.dict"); fi
  # stdout is closed: the readers print a line for every file they refuse.
  if (cd "$run" && "$root/$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$root/$work/crashes/" "${dict[@]}" \
      "$root/$work/corpus" "$root/$work/seeds" "$root/fuzz/corpus/$t" \
      "$root/fuzz/regressions/$t") >"$work/run.log" 2>&1; then
    stats=$(grep -E "^stat::(number_of_executed_units|new_units_added|peak_rss_mb)" "$work/run.log" |
            sed 's/^stat:://' | tr -s ' \n' ' ')
    echo "fuzz $t: clean for ${seconds}s; $stats"
  else
    echo "fuzz $t: FAILED (log $work/run.log, inputs in $work/crashes/)"
    grep -n -m1 -E "ERROR|Assert failed|Fuzz check failed|runtime error" "$work/run.log" || true
    tail -n 60 "$work/run.log"
    failed+=("$t")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: crashes in: ${failed[*]}"
  exit 1
fi
echo "fuzz.sh: all ${#targets[@]} targets clean"
