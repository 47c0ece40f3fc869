#!/usr/bin/env bash
# Installs what is missing, builds Quarrow and opens its window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# The program and quarrow_invoke, which runs one command without a window: no tests or benchmarks.
bash scripts/build.sh quarrow quarrow_invoke
exec ./build/quarrow "$@"
