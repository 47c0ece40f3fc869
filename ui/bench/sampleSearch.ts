// The export stage's search at size: a paired run of 2 000 selected items, 1 000 a side, searched
// as a user types "posting 12" one keystroke at a time. Prints one JSON line: the milliseconds
// of building both sides once (models, exact sums, search texts), and per keystroke the worst and
// the mean over both sides, with the same search run on items not indexed beforehand beside it.
// Run through node bench/run.mjs --search.

import type { FinalisedSelectionSnapshot, ImportedRow, PopulationUnit, SamplingUnitMetrics, SelectedUnit } from '../src/api/records';
import { exportSides } from '../src/screens/export/exportSides';
import { searchIndex, searchItems } from '../src/screens/export/sampleSearch';
import { importedRow, projectOf, sketch, snapshotOf } from '../src/testing/fixtures';

const PER_SIDE = 1_000;
const TYPED = 'posting 12';
const ROUNDS = 20;

function side(signScope: 'debits' | 'credits', runId: string): FinalisedSelectionSnapshot {
  const rows: ImportedRow[] = [];
  const units: PopulationUnit[] = [];
  const selectedUnits: SelectedUnit[] = [];
  for (let k = 0; k < PER_SIDE; k += 1) {
    const row = importedRow({
      row: k + 2,
      amount: `${(k * 7_919) % 250_000}.${String(k % 100).padStart(2, '0')}`,
      description: `Posting ${k} to the sales ledger for customer ${k % 37}`,
      document: `INV-${100_000 + k}`,
      date: `2025-${String((k % 12) + 1).padStart(2, '0')}-${String((k % 28) + 1).padStart(2, '0')}`,
    });
    rows.push(row);
    const unitId = `U-${k + 1}`;
    units.push({ unitId, groupKey: unitId, underlyingLines: [row], metrics: sketch<SamplingUnitMetrics>({}) });
    selectedUnits.push({
      unitId,
      primaryCategory: 'representative',
      categories: ['representative'],
      reasons: [
        {
          reason_type: 'monetary_unit_hit',
          intervalNumber: k + 1,
          monetaryUnit: `${k * 250}.5`,
          samplingInterval: '250.00',
          randomStart: '12.5',
          certain: k % 50 === 0,
        },
      ],
      absoluteExposure: row.normalized.amount!.absolute,
      underlyingSourceRows: [],
    });
  }
  const method = { method: 'random' as const, requestedSize: PER_SIDE };
  return snapshotOf({ runId, rows, units, selectedUnits, signScope, pairId: 'PAIR-BENCH', method });
}

function main() {
  const project = projectOf([side('debits', 'RUN-DR-1'), side('credits', 'RUN-CR-1')]);
  let started = performance.now();
  const sides = exportSides(project);
  const buildMs = performance.now() - started;
  const shown = sides.flatMap((s) => (s.ok ? [s] : []));
  if (shown.length !== 2) throw new Error(`Both sides should show: ${JSON.stringify(sides.filter((s) => !s.ok))}`);

  const keystrokes = [...TYPED].map((_, at) => TYPED.slice(0, at + 1));
  const time = (search: (text: string) => number) => {
    const perKeystroke: number[] = [];
    let matched = 0;
    for (let round = 0; round < ROUNDS; round += 1) {
      for (const text of keystrokes) {
        started = performance.now();
        matched = search(text);
        perKeystroke.push(performance.now() - started);
      }
    }
    const mean = perKeystroke.reduce((a, b) => a + b, 0) / perKeystroke.length;
    return { worst: Math.max(...perKeystroke), mean, matched };
  };
  const indexed = time((text) => shown.reduce((n, s) => n + searchIndex(s.index, text).length, 0));
  const unindexed = time((text) => shown.reduce((n, s) => n + searchItems(s.items, text).length, 0));
  const ms = (value: number) => Math.round(value * 100) / 100;
  console.log(
    JSON.stringify({
      items: shown.reduce((n, s) => n + s.items.length, 0),
      keystrokes: keystrokes.length * ROUNDS,
      buildMs: ms(buildMs),
      keystrokeWorstMs: ms(indexed.worst),
      keystrokeMeanMs: ms(indexed.mean),
      unindexedWorstMs: ms(unindexed.worst),
      unindexedMeanMs: ms(unindexed.mean),
      matchedAtEnd: indexed.matched,
      targetMs: 20,
    }),
  );
}

if (process.argv.includes('--run')) main();
