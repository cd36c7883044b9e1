#!/usr/bin/env bash
# Sets up, builds the optimised program and starts Kelvarne from build/run/
# with the given options.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)"
cd build/run
exec ./Kelvarne "$@"
