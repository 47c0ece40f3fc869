// The working paper at size: a paired run whose import has 20 000 rows with an issue each, 2 000
// of them excluded, and 500 selected units of two lines on each side. Prints one JSON line: the
// milliseconds of the models, the workbook and the packet, the peak memory and the packet's size.
// The window's run (run.mjs --window) takes the same project and times the page's own builders.

import { buildAuditSamplePacket, encodeAuditSamplePacket } from '../src/packet/packet';
import { buildSelectionWorkbookModel } from '../src/workingPaper/model';
import type { FinalisedSelectionSnapshot, ImportedRow, PopulationUnit, SamplingUnitMetrics, SelectedUnit } from '../src/api/records';
import { importedRow, offWire, paperSideFigures, projectOf, sketch, snapshotOf } from '../src/testing/fixtures';
import { sideOf } from '../src/workingPaper/workingPaper';
import { writePairedSelectionWorkbook } from '../src/workingPaper/writer';

const ROWS = 20_000;
const EXCLUDED = 2_000;
const SELECTED = 500;

function side(signScope: 'debits' | 'credits', runId: string): FinalisedSelectionSnapshot {
  const rows: ImportedRow[] = [];
  for (let r = 2; r < ROWS + 2; r += 1) {
    const excluded = r >= ROWS + 2 - EXCLUDED;
    rows.push(
      importedRow({
        row: r,
        amount: `${(r * 37) % 100_000}.${String(r % 100).padStart(2, '0')}`,
        description: r % 7 === 0 ? `=Posting ${r}` : `Posting ${r} to the sales ledger`,
        issues: [{ code: offWire('weekend_date'), severity: 'review', field: 'transaction_date', message: `Row ${r} is dated on a weekend` }],
        ...(excluded ? { classification: 'user_excluded' as const, excludedBecause: 'Intercompany recharge' } : {}),
      }),
    );
  }
  const ready = rows.slice(0, ROWS - EXCLUDED);
  const units: PopulationUnit[] = [];
  for (let i = 0; i + 1 < ready.length; i += 2) {
    units.push({ unitId: `U-${i / 2 + 1}`, groupKey: `J-${i / 2 + 1}`, underlyingLines: [ready[i]!, ready[i + 1]!], metrics: sketch<SamplingUnitMetrics>({}) });
  }
  const step = Math.floor(units.length / SELECTED);
  const selectedUnits: SelectedUnit[] = [];
  for (let k = 0; k < SELECTED; k += 1) {
    const unit = units[k * step]!;
    selectedUnits.push({
      unitId: unit.unitId,
      primaryCategory: 'representative',
      categories: ['representative'],
      reasons: [{ reason_type: 'random_draw', algorithmVersion: 'sha256-counter-fisher-yates-v1', stratumId: offWire(null), drawIndex: k + 1 }],
      absoluteExposure: unit.underlyingLines[0]!.normalized.amount!.signed,
      underlyingSourceRows: [],
    });
  }
  const snapshot = snapshotOf({ runId, rows, units, selectedUnits, signScope, pairId: 'PAIR-BENCH', method: { method: 'random', requestedSize: SELECTED } });
  snapshot.selectionPreview.riskEvaluation.unitAssessments = selectedUnits.map((selected) => ({
    unitId: selected.unitId,
    totalScore: 3,
    matches: [
      {
        ruleId: 'R-WKND',
        ruleVersion: 1,
        ruleName: 'Weekend postings',
        category: 'flag_only',
        points: 3,
        priority: 2,
        reason: 'Posted on a Saturday',
        evidence: {},
        affectedSourceRows: [],
      },
    ],
  }));
  return snapshot;
}

export function benchProject() {
  return projectOf([side('debits', 'RUN-DR-1'), side('credits', 'RUN-CR-1')]);
}

/** The figures of each side of the benchmark's project, as its runs store them. */
export function benchFigures(project: ReturnType<typeof benchProject>) {
  return project.finalisedSnapshots.map(paperSideFigures);
}

async function main() {
  const project = benchProject();
  const clock = () => new Date();
  let started = performance.now();
  const sides = project.finalisedSnapshots.map((snapshot) => ({
    side: sideOf(snapshot),
    model: buildSelectionWorkbookModel(project, snapshot, paperSideFigures(snapshot), clock),
  }));
  const modelMs = performance.now() - started;
  started = performance.now();
  const workbook = await writePairedSelectionWorkbook(sides, { pairId: 'PAIR-BENCH', skippedSides: [] });
  const workbookMs = performance.now() - started;
  started = performance.now();
  const packet = encodeAuditSamplePacket(
    buildAuditSamplePacket(new Date().toISOString(), 'PAIR-BENCH', [], sides.map(({ side, model }) => ({ side, workbook: model }))),
  );
  const packetMs = performance.now() - started;
  const round = (ms: number) => Math.round(ms);
  console.log(
    JSON.stringify({
      modelMs: round(modelMs),
      workbookMs: round(workbookMs),
      packetMs: round(packetMs),
      totalMs: round(modelMs + workbookMs + packetMs),
      peakRssMiB: Math.round(process.resourceUsage().maxRSS / 1024),
      workbookBytes: workbook.length,
      packetBytes: packet.length,
    }),
  );
}

if (process.argv.includes('--run')) void main();
