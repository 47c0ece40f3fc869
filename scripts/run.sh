#!/usr/bin/env bash
# Installs what is missing, builds Quarrow and opens its window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh quarrow   # the program alone: no tests or benchmarks
exec ./build/quarrow "$@"
