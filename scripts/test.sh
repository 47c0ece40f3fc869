#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, then each fuzz target briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

# One style: a tracked C++ file that differs from its formatting fails the run.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-19 --style=file --dry-run --Werror
bash scripts/build.sh
# Every character of the page's texts must be in each of its stored fonts.
/usr/bin/python3 scripts/check_font_glyphs.py ui/dist/fonts ui/src
ctest --test-dir build -j "$(nproc)" --output-on-failure --no-tests=error
# The operations that take a caller's derivations as made derive them again and stop at one that
# differs in a build without NDEBUG: their tests run once in such a build too.
# Unoptimised with line tables: the checks need no NDEBUG, and a debugger's full view is not wanted here.
cmake -S . -B build-debug -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1" >/dev/null
cmake --build build-debug -j "$(nproc)" --target quarrow_trust_tests
build-debug/quarrow_trust_tests --gtest_death_test_style=threadsafe

# The page's tests (its workbooks read back by the native reader, openpyxl and LibreOffice, so after
# the build), then the real window driven through WebKitWebDriver under Xvfb.
(cd ui && npx vitest run)
(cd ui && GSETTINGS_BACKEND=memory QUARROW_E2E_BINARY="$PWD/../build/quarrow_e2e" \
  xvfb-run -a -s "-screen 0 1600x1000x24" node e2e/run.mjs)

# The fuzz targets build with clang and libFuzzer in a tree of their own.
cmake -S . -B build-fuzz -G Ninja -DQUARROW_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-19 >/dev/null
cmake --build build-fuzz -j "$(nproc)"
for target in build-fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  echo "fuzzing $(basename "$target") for 10 s"
  "$target" -max_total_time=10 -rss_limit_mb=2048 -print_final_stats=0 2>"$target.log" \
    || { tail -n 40 "$target.log"; exit 1; }
done
echo "fuzz targets: no crash"
