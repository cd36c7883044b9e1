#!/usr/bin/env bash
# Builds one fuzz target with clang and libFuzzer and runs it for a bounded
# time.  Usage: run_fuzz.sh <target> <seconds> <build dir>
# The target is tests/fuzz/<target>_fuzz.cpp; the sources it needs besides
# itself are listed on its "// fuzz-sources:" line, relative to the project's
# root. The corpus grows in the build dir from run to run, seeded from
# tests/fuzz/corpus/<target>/ (small samples, and the inputs of findings kept
# as regression cases); a crashing input is left in the build dir as
# <target>-crash-*. Without clang the run is skipped (exit 77).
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
sources=$(sed -n 's|^// fuzz-sources:||p' "$src")
"$CXX" -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -DKV_ENGINE=1 -I. -Iinclude -Itests/fuzz "$src" $sources -o "$build/${target}_fuzz"
# Under CI the inputs follow a fixed seed, so that a run explores what the
# same run explored before; elsewhere each run explores anew.
seed=()
[ "${CI:-}" = true ] && seed=(-seed=1)
"$build/${target}_fuzz" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 "${seed[@]}" -print_final_stats=1 \
  -error_exitcode=1 -timeout_exitcode=1 \
  -artifact_prefix="$build/${target}-" "$build/${target}_corpus" \
  $( [ -d "tests/fuzz/corpus/$target" ] && echo "tests/fuzz/corpus/$target" )
