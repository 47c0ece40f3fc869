#!/usr/bin/env bash
# Builds the page (ui/dist), then configures and builds in build/ the targets named on the command
# line, or everything (the program, its test build, the tests and the benchmarks) when none is.
set -euo pipefail
cd "$(dirname "$0")/.."
(cd ui && npm run --silent build)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build build -j "$(nproc)" "${targets[@]}"
