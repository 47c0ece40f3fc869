// What stage 03 computes of a section's ledger at size: the section movement of an accepted import
// of 100 000 rows over 40 accounts, some rows zero and some without an amount. Prints one JSON
// line with the milliseconds of the first run (what the stage pays when it opens) and the best of
// five; the target is 300 ms. Run through node bench/run.mjs --movement.

import type { ImportedRow } from '../src/api/records';
import { sectionMovement } from '../src/screens/populations/movement';
import { importedRow } from '../src/testing/fixtures';

const ROWS = 100_000;
const ACCOUNTS = 40;
const TARGET_MS = 300;

function rows(): ImportedRow[] {
  const made: ImportedRow[] = [];
  for (let r = 2; r < ROWS + 2; r += 1) {
    const cents = String(r % 100).padStart(2, '0');
    const whole = (r * 7919) % 250_000;
    const signed = r % 3 === 0 ? `-${whole}.${cents}` : `${whole}.${cents}`;
    const amount = r % 97 === 0 ? null : r % 53 === 0 ? '0.00' : signed;
    const code = `${4000 + (r % ACCOUNTS) * 10}`;
    made.push(importedRow({ row: r, amount, account: code, accountName: `Account ${code}` }));
  }
  return made;
}

function main() {
  const imported = rows();
  const times: number[] = [];
  let accounts = 0;
  for (let run = 0; run < 5; run += 1) {
    const started = performance.now();
    accounts = sectionMovement(imported).accounts.length;
    times.push(performance.now() - started);
  }
  const firstMs = Math.round(times[0]!);
  const bestMs = Math.round(Math.min(...times));
  const withinTarget = firstMs <= TARGET_MS;
  console.log(JSON.stringify({ rows: ROWS, accounts, firstMs, bestMs, targetMs: TARGET_MS, withinTarget }));
}

if (process.argv.includes('--run')) main();
