#!/usr/bin/env bash
# Sets up, builds the optimised program (its libraries and data, not the
# tests) and starts Kelvarne from build/run/ with the given options.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target kvrun
cd build/run
exec ./Kelvarne "$@"
