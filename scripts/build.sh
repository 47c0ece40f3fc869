#!/usr/bin/env bash
# Builds the page (ui/dist), then configures and builds the program, its test build, the tests
# and the benchmarks in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
(cd ui && npm run --silent build)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
