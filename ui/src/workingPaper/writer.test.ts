// The written workbooks read back through the same library: content, not a digest, since the
// zip holds times. The independent readers run in readback.test.ts.
import ExcelJS from 'exceljs';
import { describe, expect, it } from 'vitest';
import { buildSelectionWorkbookModel, type SelectionWorkbookModel } from './model';
import { monetaryUnitProject, pairedStratifiedProject, snapshotOf, paperSideFigures, fixtureFigures } from '../testing/fixtures';
import { buildWorkingPaper } from './workingPaper';
import { SINGLE_SHEETS, shareCellStyles, writePairedSelectionWorkbook, writeSelectionWorkbook } from './writer';

const clock = () => new Date('2025-03-05T12:00:00.000Z');

async function load(bytes: Uint8Array) {
  const workbook = new ExcelJS.Workbook();
  await workbook.xlsx.load(Buffer.from(bytes) as never);
  return workbook;
}

function singleModel(): SelectionWorkbookModel {
  const project = monetaryUnitProject();
  return buildSelectionWorkbookModel(project, project.finalisedSnapshots[0]!, paperSideFigures(project.finalisedSnapshots[0]!), clock);
}

function fillOf(cell: ExcelJS.Cell): string | undefined {
  const fill = cell.fill as ExcelJS.FillPattern | undefined;
  return fill?.fgColor?.argb;
}

describe('a single-run workbook', async () => {
  const workbook = await load(await writeSelectionWorkbook(singleModel()));
  const sheet = (name: string) => workbook.getWorksheet(name)!;

  it('holds the eight sheets in order, with the properties', () => {
    expect(workbook.worksheets.map((ws) => ws.name)).toEqual(SINGLE_SHEETS);
    expect(workbook.creator).toBe('Zelvik Quarrow');
    expect(workbook.title).toBe('Revenue selection — Audit selection working paper');
    expect(workbook.subject).toBe('Finalised audit sample RUN-2025-001');
    expect(workbook.company).toBe('Société Générale — Café Ltd');
    expect(workbook.created?.toISOString()).toBe('2025-03-05T12:00:00.000Z');
  });

  it('frames every sheet: bands, title, headings, view, filter and print set-up', () => {
    const items = sheet('Selected Items');
    expect(items.getCell('B1').value).toBe('Zelvik');
    expect(items.getCell('C1').value).toBe('Selected Items');
    expect(items.getCell('C1').font).toMatchObject({ name: 'Aptos Display', bold: true, size: 17 });
    expect(items.getCell('C2').value).toBe('Run RUN-2025-001 | Finalised 2025-03-04');
    expect(items.getCell('AE1').isMerged).toBe(true);
    expect(fillOf(items.getCell('AE2'))).toBe('FFE8F1F8');
    expect(items.getRow(4).getCell(1).value).toBe('Selection order');
    expect(fillOf(items.getCell('A4'))).toBe('FF0F766E');
    expect(fillOf(items.getCell('U4'))).toBe('FF10243E');
    expect(items.views[0]).toMatchObject({ state: 'frozen', xSplit: 2, ySplit: 4, showGridLines: false });
    expect(items.pageSetup).toMatchObject({ orientation: 'landscape', paperSize: 9, fitToWidth: 3, fitToHeight: 0, printArea: 'A1:AE7', printTitlesRow: '1:4', printTitlesColumn: 'A:B' });
    expect(items.headerFooter.oddFooter).toBe('Zelvik Quarrow | Page &P of &N');
    expect(sheet('Selection Memo').getCell('C1').font.size).toBe(14);
    expect(sheet('Selection Memo').pageSetup).toMatchObject({ orientation: 'portrait', fitToWidth: 1 });
  });

  it('writes money as numbers where exact, text beyond, and dates as dates', () => {
    const lines = sheet('Underlying Lines');
    const column = (c: number) => [5, 6, 7, 8].map((r) => lines.getCell(r, c).value);
    expect(column(4)).toEqual([1200, '-12.345', 0, '90071992547409.92']);
    expect(column(9)).toEqual(["'=SUM(A1)", "'  +44 extra", "'-5 units", "'@home"]);
    expect(column(6)).toEqual([new Date('2025-01-15T00:00:00Z'), new Date('2025-02-01T00:00:00Z'), null, new Date('2025-01-15T00:00:00Z')]);
    expect(lines.getCell('D5').numFmt).toBe('#,##0.00;(#,##0.00);"-"');
    expect(lines.getCell('D4').alignment).toMatchObject({ horizontal: 'right', vertical: 'top' });
    expect(lines.getCell('F5').numFmt).toBe('yyyy-mm-dd');
  });

  it('leaves the eleven testing columns without values, shaded for entry', () => {
    const items = sheet('Selected Items');
    for (let r = 5; r <= 7; r += 1) {
      for (let c = 21; c <= 31; c += 1) {
        expect(items.getCell(r, c).value).toBeNull();
        expect(fillOf(items.getCell(r, c))).toBe('FFFFF7D6');
      }
    }
    expect(items.getCell('T5').value).toBe(
      'Amount 1200.00 at or above 1000; Also risk-targeted; Monetary-unit hit 1 at 812.5 (interval 1000.00, random start 312.5); at or above the interval, so selection was certain rather than random; Triggered risk rules: R-KEY',
    );
    expect(fillOf(items.getCell('A6'))).toBe('FFF8FAFC');
    expect(fillOf(items.getCell('A5'))).toBeUndefined();
  });

  it('sets the memo formats and column C alignment over title and values', () => {
    const memo = sheet('Selection Memo');
    const byField = new Map<string, ExcelJS.Cell>();
    memo.eachRow((row, r) => {
      if (r > 4) byField.set(String(row.getCell(2).value), row.getCell(3));
    });
    expect(byField.get('Financial year end')!.numFmt).toBe('mm-dd-yy');
    expect(byField.get('Finalised at')!.numFmt).toBe('yyyy-mm-dd hh:mm');
    expect(byField.get('Performance materiality')!.value).toBe('37500.125');
    expect(byField.get('Materiality')!.numFmt).toBe('#,##0.00;(#,##0.00);"-"');
    expect(byField.get('Materiality')!.alignment).toEqual({ vertical: 'top', wrapText: true });
    expect(memo.getCell('C1').alignment).toEqual({ vertical: 'top', wrapText: true });
    expect(byField.get('Overall risk factor')!.value).toBe(1.24);
    expect(byField.get('Monetary-unit sampling')).toBeUndefined();
    expect(byField.get('Reviewer')!.value).toBeNull();
  });

  it('marks the overall summary row', () => {
    const summary = sheet('Population Summary');
    expect(summary.getCell('A5').font).toMatchObject({ bold: true, color: { argb: 'FF10243E' } });
    expect(fillOf(summary.getCell('N5'))).toBe('FFE7F5F2');
    expect(summary.getCell('L5').value).toBe(1500.5);
  });
});

describe('a workbook of an empty selection', () => {
  it('still writes the headings, and prints to row 4', async () => {
    const model = singleModel();
    model.selectedItems = [];
    model.underlyingLines = [];
    model.populationSummary[0]!.selectedItems = 0;
    model.populationSummary[0]!.selectedAmount = '0.00';
    const items = (await load(await writeSelectionWorkbook(model))).getWorksheet('Selected Items')!;
    expect(items.getCell('AE4').value).toBe('Reviewer notes');
    expect(items.pageSetup.printArea).toBe('A1:AE4');
  });
});

describe('a paired workbook', () => {
  it('has the overview, the five sheets per side and the shared three', async () => {
    const { project, skippedSides } = pairedStratifiedProject();
    const workbook = await load(await buildWorkingPaper(fixtureFigures, project, clock));
    expect(workbook.worksheets.map((ws) => ws.name)).toEqual([
      'Paired Run Overview',
      'DR — Selection Memo', 'DR — Population Summary', 'DR — Selected Items', 'DR — Underlying Lines', 'DR — Risk Rules and Matches',
      'Mapping and Import Issues', 'Exclusions and Blocked Rows', 'Selection Run Audit Trail',
    ]);
    expect(workbook.subject).toBe('Paired audit sample PAIR-1');
    const overview = workbook.getWorksheet('Paired Run Overview')!;
    const rows: unknown[][] = [];
    overview.eachRow({ includeEmpty: true }, (row) => rows.push((row.values as unknown[]).slice(1)));
    expect(rows).toEqual([
      ['Paired selection run', 'PAIR-1'],
      ['Entity', 'Société Générale — Café Ltd'],
      ['Section', 'Revenue selection'],
      [],
      ['', 'Debits'],
      ['Run ID', 'RUN-DR-7'],
      ['Selected items', 2],
      ['Finalised at', '2025-03-04T09:30:15.123456789Z'],
      ['Credits side not sampled', skippedSides[0]!.reason],
      [],
      ['Selection evidence only', 'No audit conclusion is expressed or implied.'],
    ]);
    expect(workbook.getWorksheet('DR — Selection Memo')!.getCell('C1').value).toBe('Zelvik Quarrow — Selection Memo');
  });

  it('refuses a side from an earlier finalisation under a pair id used again', async () => {
    const { project } = pairedStratifiedProject();
    const later = snapshotOf({ ...laterParts(), finalisedAt: '2025-04-01T08:00:00Z' });
    project.finalisedSnapshots.push(later);
    await expect(buildWorkingPaper(fixtureFigures, project, clock)).rejects.toThrow(
      'The Debits run RUN-DR-7 shares pair PAIR-1 with the latest run but was finalised at 2025-03-04T09:30:15.123456789Z, not 2025-04-01T08:00:00Z',
    );
  });

  it('refuses no side, and gives no bytes when a later side fails', async () => {
    await expect(writePairedSelectionWorkbook([], { pairId: 'P', skippedSides: [] })).rejects.toThrow(
      'A paired export needs at least one finalised side.',
    );
    const bad = singleModel();
    bad.underlyingLines[0]!.amount = '1.2.3';
    await expect(
      writePairedSelectionWorkbook([{ side: 'Debits', model: singleModel() }, { side: 'Credits', model: bad }], { pairId: 'P', skippedSides: [] }),
    ).rejects.toThrow('Invalid canonical decimal string: 1.2.3');
  });
});

function laterParts() {
  const { project } = pairedStratifiedProject();
  const snapshot = project.finalisedSnapshots[0]!;
  return {
    runId: 'RUN-CR-8',
    rows: snapshot.acceptedImport.import.rows,
    units: snapshot.population.units,
    selectedUnits: snapshot.sampleRun.selectedUnits,
    method: { method: 'random' as const, requestedSize: 2 },
    signScope: 'credits' as const,
    pairId: 'PAIR-1',
  };
}

describe('cells formatted alike', () => {
  const font = { name: 'Aptos', size: 10 };
  const border = { bottom: { style: 'hair' as const } };
  /** A sheet whose cells look alike but differ in kind, some formatted after the fact. */
  function build(): ExcelJS.Workbook {
    const workbook = new ExcelJS.Workbook();
    const sheet = workbook.addWorksheet('Cells');
    const values = ['text', 12.5, new Date(Date.UTC(2025, 0, 2)), true, 'more', 7];
    values.forEach((value, index) => {
      const row = sheet.getRow(index + 1);
      for (let column = 1; column <= 3; column += 1) {
        const cell = row.getCell(column);
        cell.value = value;
        cell.font = font;
        cell.border = border;
        // A fill made afresh for each cell, equal in content.
        if (index % 2 === 0) cell.fill = { type: 'pattern', pattern: 'solid', fgColor: { argb: 'FFF8FAFC' } };
      }
    });
    sheet.getColumn(2).numFmt = '#,##0.00';
    sheet.getRow(5).font = { name: 'Aptos', bold: true };
    return workbook;
  }
  const looks = async (workbook: ExcelJS.Workbook) => {
    const back = await load(new Uint8Array(await workbook.xlsx.writeBuffer()));
    const seen: unknown[] = [];
    back.getWorksheet('Cells')!.eachRow((row) =>
      row.eachCell((cell) => seen.push([cell.address, cell.type, cell.numFmt, cell.font, cell.border, fillOf(cell)])),
    );
    return seen;
  };

  it('share one style each, every cell reading back as it was written', async () => {
    const shared = build();
    shareCellStyles(shared);
    const styles = new Set<unknown>();
    shared.getWorksheet('Cells')!.eachRow((row) => row.eachCell((cell) => styles.add(cell.style)));
    expect(styles.size).toBeLessThan(18);
    expect(await looks(shared)).toEqual(await looks(build()));
  });
});
