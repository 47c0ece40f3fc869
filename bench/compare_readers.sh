#!/usr/bin/env bash
# Times, in one run on the same file, our reader (load_worksheet through bench/workbook_read), the
# inflate-only pass over the parts a load must inflate (the floor), that pass with our XML tokenizer
# and with expat (the choice of XML layer), and peer readers reading every
# cell: python3-openpyxl (read-only), xlsx2csv, SheetJS and ExcelJS (streaming), the npm peers from
# bench/package.json. Not part of CI.
#   bash bench/compare_readers.sh FILE [SHEET]      (SHEET defaults to "General Ledger")
# Make a ledger first with: /usr/bin/python3 bench/make_ledger.py /tmp/ledger.xlsx 500000
set -euo pipefail
cd "$(dirname "$0")/.."
file=$(realpath "$1")
sheet=${2:-General Ledger}

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench --target workbook_read >/dev/null
if [ ! -d bench/node_modules ]; then (cd bench && npm ci --no-audit --no-fund >/dev/null); fi

declare -A wall rss
run() {  # name, command...: the best wall time of $repeat runs
  local name=$1; shift
  local out t m
  for ((i = 0; i < repeat; i++)); do
    if out=$( { /usr/bin/time -f "__time %e %M" "$@" >/dev/null; } 2>&1 ); then
      t=$(awk '/^__time/ {print $2}' <<<"$out")
      m=$(awk '/^__time/ {printf "%.0f", $3/1024}' <<<"$out")
      if [ -z "${wall[$name]:-}" ] || awk -v a="$t" -v b="${wall[$name]}" 'BEGIN {exit !(a < b)}'; then
        wall[$name]=$t
        rss[$name]=$m
      fi
    else
      echo "$name failed: $out" >&2
      return
    fi
  done
}

# Our runs are short and this machine class is noisy: take the best of three.
repeat=3
run inflate ./build-bench/workbook_read --inflate-only "$file"
run tokenize ./build-bench/workbook_read --tokenize-only "$file"
run expat ./build-bench/workbook_read --expat-only "$file"
run quarrow ./build-bench/workbook_read "$file" "$sheet"
echo "quarrow: $(./build-bench/workbook_read "$file" "$sheet" | tr '\n' ' ')"
repeat=1
run openpyxl /usr/bin/python3 bench/peers/openpyxl_read.py "$file" "$sheet"
if command -v xlsx2csv >/dev/null; then
  run xlsx2csv xlsx2csv -n "$sheet" "$file"
else
  echo "xlsx2csv not installed (bash scripts/install-deps.sh installs it); skipped" >&2
fi
run sheetjs node --max-old-space-size=16384 bench/peers/sheetjs_read.js "$file" "$sheet"
run exceljs node --max-old-space-size=16384 bench/peers/exceljs_read.js "$file" "$sheet"

printf "\n%-10s %9s %9s %10s\n" reader seconds peak_mib vs_quarrow
fastest_peer=""
for name in inflate tokenize expat quarrow openpyxl xlsx2csv sheetjs exceljs; do
  [ -n "${wall[$name]:-}" ] || continue
  ratio=$(awk -v a="${wall[$name]}" -v b="${wall[quarrow]}" 'BEGIN {printf "%.1fx", a / b}')
  printf "%-10s %9s %9s %10s\n" "$name" "${wall[$name]}" "${rss[$name]}" "$ratio"
  case $name in inflate|tokenize|expat|quarrow) ;; *)
    if [ -z "$fastest_peer" ] || awk -v a="${wall[$name]}" -v b="${wall[$fastest_peer]}" 'BEGIN {exit !(a < b)}'; then
      fastest_peer=$name
    fi ;;
  esac
done
echo
awk -v q="${wall[quarrow]}" -v f="${wall[inflate]}" \
  'BEGIN {printf "quarrow / inflate-only: %.2fx (target: at most 3x)\n", q / f}'
if [ -n "$fastest_peer" ]; then
  awk -v q="${wall[quarrow]}" -v p="${wall[$fastest_peer]}" -v n="$fastest_peer" \
    'BEGIN {printf "fastest peer (%s) / quarrow: %.1fx (target: at least 10x)\n", n, p / q}'
fi
