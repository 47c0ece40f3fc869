// The workbooks read back by readers that share nothing with their writer: the native reader
// (the cells the export's check compares), Debian's openpyxl (styles, layout, properties, footer
// and image from the XML) and LibreOffice converting each workbook.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import { buildGlTemplateWorkbook } from './glTemplate';
import type { AuditProject, FinalisedSelectionSnapshot } from '../api/records';
import { fixtureFigures, monetaryUnitProject, pairedStratifiedProject, paperSideFigures, stratifiedGapProject } from '../testing/fixtures';
import { buildWorkingPaper } from './workingPaper';
import { SELECTED_ITEMS_HEADINGS, UNDERLYING_LINES_HEADINGS, SINGLE_SHEETS, sidePrefix } from './writer';
import { sameDecimal, sumDecimals } from '../lib/decimal';

const READER = resolve(process.env.QUARROW_WORKBOOK_READ ?? join(process.cwd(), '../build/workbook_read'));
const clock = () => new Date('2025-03-05T12:00:00.000Z');
const folder = mkdtempSync(join(tmpdir(), 'quarrow-workbooks-'));
const paired = pairedStratifiedProject();
const single = monetaryUnitProject();
const gap = stratifiedGapProject();

beforeAll(async () => {
  writeFileSync(join(folder, 'single.xlsx'), await buildWorkingPaper(fixtureFigures, single, clock));
  writeFileSync(join(folder, 'paired.xlsx'), await buildWorkingPaper(fixtureFigures, paired.project, clock));
  writeFileSync(join(folder, 'template.xlsx'), await buildGlTemplateWorkbook());
  writeFileSync(join(folder, 'gap.xlsx'), await buildWorkingPaper(fixtureFigures, gap, clock));
});

type DumpCell = [kind: string, raw: string, isoDate: string | null, formula: string | null];

/** One sheet as the native reader loads it: rows of cells, by row number. */
function readSheet(file: string, sheet: string): Map<number, DumpCell[]> {
  const output = execFileSync(READER, [join(folder, file), sheet, '--dump'], { encoding: 'utf8', maxBuffer: 1 << 26 });
  const rows = new Map<number, DumpCell[]>();
  for (const line of output.trim().split('\n').slice(1)) {
    const row = JSON.parse(line) as { row: number; cells: DumpCell[] };
    rows.set(row.row, row.cells);
  }
  return rows;
}

/** A cell's text as the export check reads it: numbers and texts, nothing for dates or blanks. */
function text(cell: DumpCell | undefined): string | null {
  if (!cell) return null;
  return cell[0] === 'text' || cell[0] === 'number' || cell[0] === 'boolean' ? cell[1] : null;
}

/** Data rows: after the heading row, leaving out rows whose cells are all empty. */
function dataRows(rows: Map<number, DumpCell[]>): DumpCell[][] {
  return [...rows.entries()]
    .filter(([r, cells]) => r > 4 && cells.some((cell) => cell[0] !== 'empty'))
    .sort(([a], [b]) => a - b)
    .map(([, cells]) => cells);
}

const COLUMN = (letters: string) => [...letters].reduce((n, ch) => n * 26 + ch.charCodeAt(0) - 64, 0) - 1;

/** What the export's read-back compares for one run, taken from the records, not the model. */
function verifyRun(file: string, prefix: string, project: AuditProject, snapshot: FinalisedSelectionSnapshot) {
  const run = snapshot.sampleRun;
  const memo = new Map<string, string>();
  for (const cells of dataRows(readSheet(file, `${prefix}Selection Memo`))) {
    const [label, value] = [text(cells[1]), text(cells[2])];
    if (label !== null && value !== null) memo.set(label, value);
  }
  expect(Object.fromEntries(['Project ID', 'Run ID', 'Finalised snapshot fingerprint', 'Sample-run record fingerprint',
    'Selection fingerprint', 'Population fingerprint', 'Mapping fingerprint', 'Workbook hash', 'Actual total selected items']
    .map((label) => [label, memo.get(label)]))).toEqual({
    'Project ID': project.projectId,
    'Run ID': run.runId,
    'Finalised snapshot fingerprint': snapshot.snapshotFingerprint,
    'Sample-run record fingerprint': run.recordFingerprint,
    'Selection fingerprint': snapshot.selectionPreview.selectionFingerprint,
    'Population fingerprint': snapshot.population.populationFingerprint,
    'Mapping fingerprint': snapshot.acceptedImport.import.mappingFingerprint,
    'Workbook hash': snapshot.acceptedImport.import.workbookFingerprint,
    'Actual total selected items': String(run.selectedUnits.length),
  });
  // How the sample was drawn, as the records hold it: what a reviewer needs to draw it again.
  const method = snapshot.samplingPlan.method;
  const requested =
    method.method === 'random'
      ? method.requestedSize
      : method.method === 'stratified'
        ? method.strata.reduce((total, stratum) => total + stratum.requestedSize, 0) +
          (method.unassigned.policy === 'sample_as_stratum' ? method.unassigned.requestedSize : 0)
        : (run.musPlan?.sampleSize ?? 0);
  expect(Object.fromEntries(['Status', 'Selection method', 'Requested representative residual sample size', 'Seed',
    'Algorithm version'].map((label) => [label, memo.get(label)]))).toEqual({
    Status: 'Finalised',
    'Selection method': method.method === 'stratified' || method.method === 'random' ? method.method : 'monetary_unit',
    'Requested representative residual sample size': String(requested),
    Seed: run.seed,
    'Algorithm version': run.selectionEngineVersion,
  });

  const units = new Map(snapshot.population.units.map((unit) => [unit.unitId, unit]));
  const itemsSheet = readSheet(file, `${prefix}Selected Items`);
  expect(itemsSheet.get(4)!.slice(0, 31).map(text)).toEqual([...SELECTED_ITEMS_HEADINGS]);
  const items = dataRows(itemsSheet);
  expect(items).toHaveLength(run.selectedUnits.length);
  run.selectedUnits.forEach((selected, k) => {
    const cells = items[k]!;
    const first = units.get(selected.unitId)!.underlyingLines[0]!;
    expect([text(cells[COLUMN('B')]), text(cells[COLUMN('C')]), text(cells[COLUMN('O')]), text(cells[COLUMN('P')])]).toEqual([
      `${run.runId}-${selected.unitId}`,
      selected.unitId,
      String(first.identity.originalRowNumber),
      first.identity.normalizedRowId,
    ]);
    expect(sameDecimal(text(cells[COLUMN('F')])!, selected.absoluteExposure)).toBe(true);
    expect(cells.slice(COLUMN('U'), COLUMN('AE') + 1).every((cell) => cell[0] === 'empty')).toBe(true);
  });

  const linesSheet = readSheet(file, `${prefix}Underlying Lines`);
  expect(linesSheet.get(4)!.slice(0, 16).map(text)).toEqual([...UNDERLYING_LINES_HEADINGS]);
  const expected = run.selectedUnits.flatMap((selected) =>
    units.get(selected.unitId)!.underlyingLines.map((line) => ({ selected, line })),
  );
  const lines = dataRows(linesSheet);
  expect(lines).toHaveLength(expected.length);
  expected.forEach(({ selected, line }, k) => {
    const cells = lines[k]!;
    expect([0, 1, 2, COLUMN('O'), COLUMN('P')].map((c) => text(cells[c]))).toEqual([
      `${run.runId}-${selected.unitId}`,
      selected.unitId,
      line.identity.normalizedRowId,
      String(line.identity.originalRowNumber),
      line.identity.normalizedRowId,
    ]);
    expect(sameDecimal(text(cells[3])!, line.normalized.amount?.signed ?? '0')).toBe(true);
  });
}

describe('the native reader', () => {
  it('is built', () => {
    expect(existsSync(READER), `${READER} is missing: build the native side first`).toBe(true);
  });

  it('reads from a single-run workbook the evidence of its run', () => {
    verifyRun('single.xlsx', '', single, single.finalisedSnapshots[0]!);
  });

  it('reads from a paired workbook the evidence of each side', () => {
    verifyRun('paired.xlsx', sidePrefix('Debits'), paired.project, paired.project.finalisedSnapshots[0]!);
  });

  it('finds no formula in any sheet', () => {
    for (const sheet of SINGLE_SHEETS) {
      for (const cells of readSheet('single.xlsx', sheet).values()) {
        expect(cells.filter((cell) => cell[3] !== null)).toEqual([]);
      }
    }
  });

  it('reads the workbook dates as dates at midnight and instants', () => {
    const memo = dataRows(readSheet('single.xlsx', 'Selection Memo'));
    const byField = new Map(memo.map((cells) => [text(cells[1]), cells[2]!]));
    expect(byField.get('Financial year end')!.slice(0, 1)).toEqual(['native_date']);
    expect(byField.get('Financial year end')![2]).toMatch(/^2024-12-31/);
    expect(byField.get('Finalised at')![0]).toBe('native_date');
    const lines = dataRows(readSheet('single.xlsx', 'Underlying Lines'));
    expect(lines.map((cells) => cells[3]![1])).toEqual(['1200', '-12.345', '0', '90071992547409.92']);
    expect(lines.map((cells) => cells[8]![1])).toEqual(["'=SUM(A1)", "'  +44 extra", "'-5 units", "'@home"]);
  });
});

describe('a residual unit that no stratum held, read back by the native reader', () => {
  const sides = gap.finalisedSnapshots.map((snapshot) => ({
    snapshot,
    prefix: sidePrefix(snapshot.populationDefinition.signScope === 'credits' ? 'Credits' : 'Debits'),
    side: snapshot.populationDefinition.signScope === 'credits' ? 'Credits' : 'Debits',
  }));

  it('is listed, for every side, with its source row, amount and its own reason', () => {
    const listed = dataRows(readSheet('gap.xlsx', 'Exclusions and Blocked Rows'))
      .filter((cells) => text(cells[COLUMN('C')]) === 'unassigned_residual_units')
      .map((cells) => [
        ...['A', 'B', 'D', 'K', 'O', 'P'].map((column) => text(cells[COLUMN(column)])),
        cells[COLUMN('E')]![1],
      ]);
    const expected = sides.flatMap(({ snapshot, side }) =>
      paperSideFigures(snapshot).unassignedUnits.map(({ unitId, reason }) => {
        const line = snapshot.population.units.find((unit) => unit.unitId === unitId)!.underlyingLines[0]!;
        return [
          unitId,
          'excluded',
          reason,
          `Unassigned residual units; ${side} side`,
          String(line.identity.originalRowNumber),
          line.identity.normalizedRowId,
          line.normalized.amount!.signed,
        ];
      }),
    );
    expect(expected.map((row) => [row[0], row[2]])).toEqual([
      ['U-D3', expect.stringMatching(/^Exposure 20000\.00 lies within no stratum's bounds/)],
      ['U-C1', expect.stringMatching(/^Exposure 24376\.51 lies within no stratum's bounds/)],
    ]);
    expect(listed.map((row) => row.slice(0, 6))).toEqual(expected.map((row) => row.slice(0, 6)));
    listed.forEach((row, k) => expect(sameDecimal(row[6]!, expected[k]![6]!), String(row)).toBe(true));
    // The rows kept out of the population are still there, once.
    const kept = dataRows(readSheet('gap.xlsx', 'Exclusions and Blocked Rows')).map((cells) => text(cells[0]));
    expect(kept).toEqual(['row-8', 'U-D3', 'U-C1']);
  });

  it.each(sides.map((side) => [side.side, side] as const))('is counted on the %s side: memo and summary add up to the residual', (_name, { snapshot, prefix }) => {
    const memo = new Map(dataRows(readSheet('gap.xlsx', `${prefix}Selection Memo`)).map((cells) => [text(cells[1]), text(cells[2])]));
    expect(memo.get('Exclusion policy')).toBe(
      '1 structural rows, 1 user exclusions and 1 blocked rows were not admitted. 1 residual unit was left out of the ' +
        'representative draw; the Exclusions and Blocked Rows sheet lists it.',
    );

    // The residual, from the records: every unit but those carved out before the draw.
    const carved = new Set(
      snapshot.sampleRun.selectedUnits.filter((unit) => !unit.categories.includes('representative')).map((unit) => unit.unitId),
    );
    const residual = snapshot.population.units.filter((unit) => !carved.has(unit.unitId));
    const summary = dataRows(readSheet('gap.xlsx', `${prefix}Population Summary`));
    const drawnFrom = summary.filter((cells) => ['stratum', 'unassigned'].includes(text(cells[0])!));
    // The strata in the order of their bounds, not as the plan declares them.
    expect(drawnFrom.map((cells) => [text(cells[0]), text(cells[1])])).toEqual([
      ['stratum', 'Below 10,000'],
      ['stratum', 'From 10,000'],
      ['unassigned', 'Residual units in no stratum'],
    ]);
    expect(drawnFrom.reduce((total, cells) => total + Number(text(cells[2])), 0)).toBe(residual.length);
    const amounts = drawnFrom.map((cells) => text(cells[3]) ?? '0');
    expect(sameDecimal(sumDecimals(amounts), sumDecimals(residual.map((unit) => unit.metrics.absoluteExposure)))).toBe(true);
    // Nothing of the units no stratum held was eligible for the draw or drawn.
    const unassigned = drawnFrom[2]!;
    expect([4, 6, 10].map((c) => text(unassigned[c]))).toEqual(['0', '1', '0']);
    // The overall row says the same of them: not eligible, and excluded beside the rows kept out.
    const overall = summary.find((cells) => text(cells[0]) === 'overall')!;
    expect([text(overall[4]), text(overall[6])]).toEqual([String(snapshot.population.units.length - 1), '3']);
  });
});

describe('openpyxl', () => {
  it('finds the styles, layout, properties, footer and image', () => {
    const script = resolve(import.meta.dirname, '../testing/readback.py');
    const output = execFileSync('/usr/bin/python3', ['-W', 'ignore', script, folder], { encoding: 'utf8' });
    expect(output.trim()).toBe('ok');
  });
});

describe('LibreOffice', () => {
  it('converts each workbook without error', { timeout: 180_000 }, () => {
    const out = join(folder, 'converted');
    const log = execFileSync(
      'soffice',
      [`-env:UserInstallation=file://${join(folder, 'profile')}`, '--headless', '--convert-to', 'ods', '--outdir', out,
        ...['single.xlsx', 'paired.xlsx', 'template.xlsx'].map((file) => join(folder, file))],
      { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] },
    );
    expect(log).not.toMatch(/Error/);
    expect(readdirSync(out).sort()).toEqual(['paired.ods', 'single.ods', 'template.ods']);
    for (const file of readdirSync(out)) expect(statSync(join(out, file)).size).toBeGreaterThan(1000);
  });
});
