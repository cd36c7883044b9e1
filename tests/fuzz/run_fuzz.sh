#!/usr/bin/env bash
# Builds one fuzz target with clang and libFuzzer and runs it for a bounded
# time.  Usage: run_fuzz.sh <target> <seconds> <build dir>
# The target is tests/fuzz/<target>_fuzz.cpp; the sources it needs besides
# itself are listed on its "// fuzz-sources:" line, relative to the project's
# root; a target with a "// fuzz-cmake-target:" line instead names a target
# of a clang build of the project kept in the build dir. The corpus grows in
# the build dir from run to run, seeded from tests/fuzz/corpus/<target>/
# (small samples, and the inputs of findings kept as regression cases); a
# crashing input is left in the build dir as <target>-crash-*. Without clang
# the run is skipped (exit 77).
set -euo pipefail
target=$1 seconds=$2 build=$3
root=$(cd "$(dirname "$0")/../.." && pwd)
src=tests/fuzz/${target}_fuzz.cpp
CXX=${KV_FUZZ_CXX:-clang++}
if ! command -v "$CXX" >/dev/null; then
  echo "$CXX not found: fuzzing skipped (tools/setup.sh installs it)"
  exit 77
fi
mkdir -p "$build/${target}_corpus"
cd "$root"
binary="$build/${target}_fuzz"
flags=() seeds=()
cmake_target=$(sed -n 's|^// fuzz-cmake-target:[[:space:]]*||p' "$src")
if [ -n "$cmake_target" ]; then
  # A target that links the game module and the engine: a build of the
  # project of its own, made with clang, whose every object carries the
  # fuzzer's coverage. It stays between runs, so that a run builds only what
  # changed. Such a target writes its seeds itself (-kv_seeds=DIR) from the
  # project's own fixtures.
  tree="$build/${target}_build"
  log="$build/${target}_build.log"
  if ! { cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_C_COMPILER="${KV_FUZZ_CC:-clang}" \
           -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DKV_BENCHMARKS=OFF -DKV_FUZZ_BUILD=ON \
           "-DCMAKE_CXX_FLAGS=-O1 -fsanitize=fuzzer-no-link" &&
         cmake --build "$tree" -j4 --target "$cmake_target"; } >"$log" 2>&1; then
    tail -50 "$log"
    exit 1
  fi
  binary="$tree/tests/fuzz/$cmake_target"
  mkdir -p "$build/${target}_seeds"
  flags=(-kv_seeds="$build/${target}_seeds")
  seeds=("$build/${target}_seeds")
else
  sources=$(sed -n 's|^// fuzz-sources:||p' "$src")
  "$CXX" -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -DKV_ENGINE=1 -I. -Iinclude -Itests/fuzz "$src" $sources -o "$binary"
fi
# Under CI the inputs follow a fixed seed, so that a run explores what the
# same run explored before; elsewhere each run explores anew.
seed=()
[ "${CI:-}" = true ] && seed=(-seed=1)
"$binary" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 "${seed[@]}" "${flags[@]}" -print_final_stats=1 \
  -error_exitcode=1 -timeout_exitcode=1 \
  -artifact_prefix="$build/${target}-" "$build/${target}_corpus" "${seeds[@]}" \
  $( [ -d "tests/fuzz/corpus/$target" ] && echo "tests/fuzz/corpus/$target" )
