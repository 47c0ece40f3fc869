// Writes the working paper through exceljs: the sheets, their frame and their cells. Everything
// here is a file format the export's read-back shares, so names, positions and kinds are fixed.
// The writer is loaded on first use, so the page's first module stays small.

import type { Alignment, Borders, Fill, Font, Style, Workbook, Worksheet } from 'exceljs';
import {
  WorkbookError,
  dateCell,
  dateTimeCell,
  listCell,
  moneyCell,
  sourceCells,
  storedText,
  storedValue,
  textCell,
  parseDateTime,
  type CellValue,
} from './cells';
import { requireSoundModel } from './check';
import { roundToCents, selectedRowTotal } from '../lib/decimal';
import { ICON_PNG_BASE64 } from './icon';
import { UNASSIGNED_RESIDUAL_UNITS, type ExclusionRow, type PopulationSummaryRow, type SelectionWorkbookModel } from './model';
import type { SkippedSide } from '../api/records';

/** A side of a pair, or a single run's: "All lines" for a run over every line of the section. */
export type SideName = 'Debits' | 'Credits' | 'All lines';
export interface WorkbookSide {
  side: SideName;
  model: SelectionWorkbookModel;
}
export interface PairInfo {
  pairId: string;
  skippedSides: SkippedSide[];
}

type ExcelModule = typeof import('exceljs');

let excel: Promise<ExcelModule> | undefined;
/** The XLSX writer, loaded once. */
export function loadExcel(): Promise<ExcelModule> {
  excel ??= import('exceljs').then((module) => ((module as { default?: ExcelModule }).default ?? module) as ExcelModule);
  return excel;
}

export const MONEY_FORMAT = '#,##0.00;(#,##0.00);"-"';
const DATE_FORMAT = 'yyyy-mm-dd';
const DATE_TIME_FORMAT = 'yyyy-mm-dd hh:mm';
const NAVY = 'FF10243E';
const WHITE = 'FFFFFFFF';
const PASTE_YELLOW = 'FFFFF7D6';

export function solid(argb: string): Fill {
  return { type: 'pattern', pattern: 'solid', fgColor: { argb } };
}

const MONEY_ALIGNMENT: Partial<Alignment> = { vertical: 'top', horizontal: 'right', wrapText: true };

export const BASE_SHEETS = [
  'Selection Memo',
  'Population Summary',
  'Selected Items',
  'Underlying Lines',
  'Risk Rules and Matches',
] as const;
export const SHARED_SHEETS = ['Mapping and Import Issues', 'Exclusions and Blocked Rows', 'Selection Run Audit Trail'] as const;
export const SINGLE_SHEETS = [...BASE_SHEETS, ...SHARED_SHEETS];

interface SheetLayout {
  headings: readonly string[];
  widths: readonly number[];
  money?: readonly number[];
  dates?: readonly number[];
  dateTimes?: readonly number[];
}

export const SELECTED_ITEMS_HEADINGS = [
  'Selection order', 'Selected item ID', 'Population item ID', 'Selection method', 'Stratum', 'Amount', 'Currency',
  'Transaction date', 'Account', 'Reference', 'Description', 'Manual selection reason', 'Source workbook',
  'Source worksheet', 'Source row', 'Source row ID', 'Underlying line count', 'Sample reference',
  'Selection category', 'Selection reason / triggered risk rules', 'Evidence requested', 'Evidence received',
  'Procedure performed', 'Result', 'Pass / exception / not tested', 'Misstatement or exception amount',
  'Explanation', 'Follow-up required', 'Preparer', 'Review status', 'Reviewer notes',
] as const;

export const UNDERLYING_LINES_HEADINGS = [
  'Selected item ID', 'Population item ID', 'Line ID', 'Amount', 'Currency', 'Transaction date', 'Account',
  'Reference', 'Description', 'Categories', 'Overlapping rule IDs', 'Reasons', 'Source workbook',
  'Source worksheet', 'Source row', 'Source row ID',
] as const;

const LAYOUTS: Record<(typeof SINGLE_SHEETS)[number], SheetLayout> = {
  'Selection Memo': {
    headings: ['Area', 'Field', 'Authoritative value', 'Review note'],
    widths: [22, 28, 52, 56],
  },
  'Population Summary': {
    headings: [
      'Summary type', 'Category / stratum', 'Population items', 'Population amount', 'Eligible items',
      'Eligible amount', 'Excluded items', 'Excluded amount', 'Blocked items', 'Blocked amount', 'Selected items',
      'Selected amount', 'Currency', 'Notes',
    ],
    widths: [16, 30, 16, 20, 16, 20, 16, 20, 16, 20, 16, 20, 12, 44],
    money: [4, 6, 8, 10, 12],
  },
  'Selected Items': {
    headings: SELECTED_ITEMS_HEADINGS,
    widths: [12, 20, 20, 16, 20, 18, 10, 15, 20, 20, 40, 38, 30, 24, 12, 20, 14, 20, 30, 54, 28, 28, 38, 38, 26, 24, 38, 22, 22, 20, 38],
    money: [6, 26],
    dates: [8],
  },
  'Underlying Lines': {
    headings: UNDERLYING_LINES_HEADINGS,
    widths: [20, 20, 20, 18, 10, 15, 22, 22, 44, 28, 30, 38, 30, 24, 12, 20],
    money: [4],
    dates: [6],
  },
  'Risk Rules and Matches': {
    headings: [
      'Rule ID', 'Rule name', 'Category', 'Risk level', 'Rule type', 'Rule definition', 'User methodology',
      'Match reason', 'Population item ID', 'Selected', 'Overlapping rule IDs', 'Source workbook',
      'Source worksheet', 'Source row', 'Source row ID',
    ],
    widths: [18, 28, 24, 14, 18, 44, 46, 46, 20, 12, 30, 30, 24, 12, 20],
  },
  'Mapping and Import Issues': {
    headings: [
      'Issue ID', 'Severity', 'Issue type', 'Source heading', 'Mapped field', 'User decision', 'Resolution status',
      'Message', 'Source workbook', 'Source worksheet', 'Source row', 'Source row ID',
    ],
    widths: [18, 14, 22, 28, 24, 38, 20, 52, 30, 24, 12, 20],
  },
  'Exclusions and Blocked Rows': {
    headings: [
      'Population item ID', 'State', 'Reason code', 'Reason', 'Amount', 'Currency', 'Transaction date', 'Account',
      'Reference', 'Description', 'Categories', 'Matched rule IDs', 'Source workbook', 'Source worksheet',
      'Source row', 'Source row ID',
    ],
    widths: [20, 14, 20, 46, 18, 10, 15, 22, 22, 42, 28, 30, 30, 24, 12, 20],
    money: [5],
    dates: [7],
  },
  'Selection Run Audit Trail': {
    headings: [
      'Event ID', 'Occurred at', 'Actor', 'Action', 'Run ID', 'Object type', 'Object ID', 'Details',
      'Source workbook', 'Source worksheet', 'Source row', 'Source row ID',
    ],
    widths: [18, 20, 22, 28, 20, 20, 22, 58, 30, 24, 12, 20],
    dateTimes: [2],
  },
};

/** One data row of the memo: Area, Field, Authoritative value, Review note. */
type MemoRow = [area: string, field: string, value: CellValue, note: CellValue];

function memoRows(model: SelectionWorkbookModel, overall: PopulationSummaryRow): MemoRow[] {
  const p = model.project;
  const m = model.selectionMemo;
  const currency = p.currency;
  const rowTotal = selectedRowTotal(model.selectedItems.map((item) => item.amount));
  const rows: MemoRow[] = [
    ['Project', 'Project name', textCell(p.projectName), 'Native Quarrow project'],
    ['Project', 'Project ID', textCell(p.projectId), 'Stable project identifier'],
    ['Project', 'Entity', textCell(p.entityName), null],
    ['Project', 'Engagement reference', textCell(p.engagementReference), null],
    ['Project', 'Account / cycle', textCell(p.accountOrCycle), null],
    ['Period', 'Financial year end', dateCell(p.financialYearEnd, 'Financial year end'), 'Period audited'],
    ['Units', 'Currency', textCell(currency), null],
    ['Units', 'Unit scale', textCell(p.unitScale), 'Explicit source and export scale'],
    ['People', 'Preparer', textCell(p.preparer), null],
    ['People', 'Reviewer', textCell(p.reviewer), null],
    ['Source', 'Source GL', textCell(p.sourceGeneralLedger), null],
    ['Source', 'Workbook', textCell(p.sourceWorkbookName), 'Source workbook was not overwritten'],
    ['Source', 'Worksheet', textCell(p.sourceWorksheetName), null],
    ['Source', 'Workbook hash', textCell(p.sourceWorkbookHash), 'If captured at import'],
    ['Audit planning', 'Audit objective', textCell(m.auditObjective), null],
    ['Audit planning', 'Assertions', listCell(m.assertions), null],
    ['Population', 'Population definition', textCell(m.populationDefinition), null],
    ['Population', 'Sampling unit', textCell(m.samplingUnit), null],
    ['Population', 'What one sampling unit is', textCell(m.samplingUnitDescription), 'Working paper line (e)'],
    ['Population', 'How completeness was considered', textCell(m.completenessConsideration), 'Working paper line (f)'],
    [
      'Audit planning',
      'What is treated as a misstatement',
      textCell(m.misstatementDefinition),
      'Working paper line (g); the Selected Items sheet leaves a column for the amount',
    ],
  ];
  if (m.completenessPopulation) {
    rows.push([
      'Population',
      'Completeness population or alternative procedure',
      textCell(m.completenessPopulation),
      'A recorded general ledger cannot evidence omitted transactions',
    ]);
  }
  rows.push(
    [
      'Population',
      'Population reconciliation',
      textCell(m.populationReconciliation),
      `${overall.populationItems} population items; ${overall.eligibleItems} eligible`,
    ],
    ['Materiality', 'Materiality', moneyCell(m.materiality), currency],
    ['Materiality', 'Performance materiality', moneyCell(m.performanceMateriality), currency],
    ['Risk', 'Risk assessment', textCell(m.riskAssessment), null],
    ['Risk', 'Risk assessment rationale', textCell(m.riskAssessmentRationale), null],
    ['Risk', 'Key-item rule', textCell(m.keyItemRule), null],
    ['Risk', 'Risk-targeted rules', listCell(m.riskTargetedRules), null],
    ['Risk', 'Risk methodology', textCell(m.riskMethodology), 'User-authored methodology'],
    ['Sample size', 'Sample-size basis', textCell(m.sampleSizeBasis), 'Explicit user-authored basis'],
    ['Selection run', 'Run ID', textCell(m.runId), null],
    ['Selection run', 'Finalised snapshot fingerprint', textCell(m.finalisedSnapshotFingerprint), 'Immutable native snapshot evidence'],
    ['Selection run', 'Sample-run record fingerprint', textCell(m.sampleRunRecordFingerprint), 'Immutable native sample-run evidence'],
    ['Selection run', 'Selection fingerprint', textCell(m.selectionFingerprint), 'Deterministic selected-unit evidence'],
    ['Selection run', 'Population fingerprint', textCell(m.populationFingerprint), 'Frozen population evidence'],
    ['Selection run', 'Mapping fingerprint', textCell(m.mappingFingerprint), 'Accepted import mapping evidence'],
    ['Selection run', 'Status', 'Finalised', 'Previews are not exported as final selections'],
    ['Selection run', 'Finalised at', dateTimeCell(m.finalisedAt, 'Selection finalised at'), null],
    ['Selection run', 'Selection method', textCell(m.method), null],
    [
      'Selection run',
      'Requested representative residual sample size',
      m.requestedSampleSize,
      'Representative residual after key, risk-targeted and manual coverage; not the total planned selection',
    ],
  );
  for (const count of m.stratifiedResidualRequestedCounts) {
    rows.push([
      'Stratified residual',
      textCell(`${count.stratumName} — requested representative residual count`) as string,
      count.requestedCount,
      textCell(`Stratum ID ${count.stratumId}; residual after key, risk-targeted and manual coverage`),
    ]);
  }
  rows.push(
    [
      'Selection run',
      'Actual total selected items',
      model.selectedItems.length,
      'Includes key, risk-targeted, representative and manual categories',
    ],
    ['Selection run', 'Seed', textCell(m.seed), 'Recorded for deterministic random or stratified runs'],
    ['Selection run', 'Algorithm version', textCell(m.algorithmVersion), 'Selection implementation version'],
    ['Methodology', 'Selection rationale', textCell(m.selectionRationale), null],
    ['Methodology', 'Exclusion policy', textCell(m.exclusionPolicy), null],
    ['Methodology', 'Limitations', textCell(m.limitations), null],
    [
      'Methodology',
      'Outstanding warnings',
      m.outstandingWarnings.length > 0 ? listCell(m.outstandingWarnings) : 'None recorded',
      'Warnings remain explicit at finalisation',
    ],
  );
  for (const category of model.populationSummary.filter((row) => row.summaryType === 'category')) {
    rows.push(
      ['Category selection', `${category.label} — selected count`, category.selectedItems, 'Categories may overlap'],
      ['Category selection', `${category.label} — selected value`, moneyCell(category.selectedAmount), currency],
    );
  }
  const mus = m.musDerivation;
  if (mus) {
    const area = 'Monetary-unit sampling';
    rows.push([area, 'Specific materiality for this section', moneyCell(mus.specificMateriality), currency]);
    for (const working of mus.assertionWorkings) {
      rows.push([area, textCell(working.label) as string, textCell(working.workings), textCell(working.note)]);
    }
    rows.push(
      [
        area,
        'Overall risk factor',
        moneyCell(roundToCents(mus.overallRiskFactor)),
        'Mean of the net factors across the assertions tested; a zero net counts toward the mean',
      ],
      [
        area,
        'Population sampled',
        moneyCell(mus.populationAmount),
        'After individually significant and unusual items were carved out for full testing',
      ],
      [area, 'Sampling interval', moneyCell(mus.samplingInterval), 'Specific materiality divided by the overall risk factor'],
      [area, 'Derived sample size', mus.sampleSize, 'Population sampled divided by the sampling interval, rounded up'],
      [area, 'Engine version', textCell(mus.engineVersion), 'The implementation that produced this derivation'],
      [area, 'Risk-factor policy', textCell(mus.policyVersion), 'The factor table the grades were read against'],
    );
  } else if (m.method === 'monetary_unit') {
    // A monetary-unit run records no plan only when nothing was left to sample.
    rows.push([
      'Monetary-unit sampling',
      'Population sampled',
      'Nothing left to sample',
      'Every unit with a positive exposure was tested in full as a key, risk-targeted or manual item, so no interval was applied',
    ]);
  } else {
    rows.push(['Selection method', 'Monetary-unit sampling', 'Not used', 'This run was selected by another method']);
  }
  rows.push(
    [
      'Reconciliation',
      'Selected row count',
      'OK',
      `${overall.selectedItems} summary items = ${model.selectedItems.length} exported rows`,
    ],
    ['Reconciliation', 'Selected amount', 'OK', `${overall.selectedAmount} summary = ${rowTotal} selected-row total`],
    ['Workbook control', 'Testing columns', 'Blank', 'Complete the eleven testing-entry fields in Selected Items after export'],
    ['Workbook control', 'Formula cells', 'None generated', 'Client text is stored as formula-inert text'],
    [
      'Workbook control',
      'Generated at',
      dateTimeCell(model.generatedAt || m.finalisedAt, 'Workbook generated at'),
      'Workbook creation timestamp',
    ],
  );
  return rows;
}

const TESTING_COLUMNS = 11;

function sheetRows(name: (typeof SINGLE_SHEETS)[number], model: SelectionWorkbookModel, overall: PopulationSummaryRow): CellValue[][] {
  const currency = model.project.currency;
  switch (name) {
    case 'Selection Memo':
      return memoRows(model, overall);
    case 'Population Summary':
      return model.populationSummary.map((row) => [
        textCell(row.summaryType),
        textCell(row.label),
        row.populationItems,
        moneyCell(row.populationAmount),
        row.eligibleItems,
        moneyCell(row.eligibleAmount),
        row.excludedItems,
        moneyCell(row.excludedAmount),
        row.blockedItems,
        moneyCell(row.blockedAmount),
        row.selectedItems,
        moneyCell(row.selectedAmount),
        textCell(currency),
        textCell(row.notes),
      ]);
    case 'Selected Items':
      return model.selectedItems.map((item) => [
        item.selectionOrder,
        textCell(item.selectedItemId),
        textCell(item.populationItemId),
        textCell(item.selectionMethod),
        textCell(item.stratum),
        moneyCell(item.amount),
        textCell(item.currency),
        dateCell(item.transactionDate, 'Selected item transaction date'),
        textCell(item.account),
        textCell(item.reference),
        textCell(item.description),
        textCell(item.manualReason),
        ...sourceCells(item.source),
        item.underlyingLineCount,
        textCell(item.sampleReference),
        listCell(item.categories),
        listCell(
          item.overlappingRuleIds.length > 0
            ? [...item.selectionReasons, `Triggered risk rules: ${item.overlappingRuleIds.join('; ')}`]
            : item.selectionReasons,
        ),
        ...new Array<CellValue>(TESTING_COLUMNS).fill(null),
      ]);
    case 'Underlying Lines':
      return model.underlyingLines.map((line) => [
        textCell(line.selectedItemId),
        textCell(line.populationItemId),
        textCell(line.lineId),
        moneyCell(line.amount),
        textCell(line.currency),
        dateCell(line.transactionDate, 'Underlying line transaction date'),
        textCell(line.account),
        textCell(line.reference),
        textCell(line.description),
        listCell(line.categories),
        listCell(line.overlappingRuleIds),
        listCell(line.reasons),
        ...sourceCells(line.source),
      ]);
    case 'Risk Rules and Matches':
      return model.riskRulesAndMatches.map((row) => [
        textCell(row.ruleId),
        textCell(row.ruleName),
        textCell(row.category),
        textCell(row.riskLevel),
        textCell(row.ruleType),
        textCell(row.ruleDefinition),
        textCell(row.userMethodology),
        textCell(row.matchReason),
        textCell(row.populationItemId),
        row.selected ? 'Yes' : 'No',
        listCell(row.overlappingRuleIds),
        ...sourceCells(row.source),
      ]);
    case 'Mapping and Import Issues':
      return model.mappingAndImportIssues.map((row) => [
        textCell(row.issueId),
        textCell(row.severity),
        textCell(row.issueType),
        textCell(row.sourceHeading),
        textCell(row.mappedField),
        textCell(row.userDecision),
        textCell(row.resolutionStatus),
        textCell(row.message),
        ...sourceCells(row.source),
      ]);
    case 'Exclusions and Blocked Rows':
      return model.exclusionsAndBlockedRows.map((row) => [
        textCell(row.populationItemId),
        textCell(row.state),
        textCell(row.reasonCode),
        textCell(row.reason),
        moneyCell(row.amount),
        textCell(row.currency),
        dateCell(row.transactionDate, 'Excluded or blocked row transaction date'),
        textCell(row.account),
        textCell(row.reference),
        textCell(row.description),
        listCell(row.categories),
        listCell(row.matchedRuleIds),
        ...sourceCells(row.source),
      ]);
    case 'Selection Run Audit Trail':
      return model.selectionRunAuditTrail.map((row) => [
        textCell(row.eventId),
        dateTimeCell(row.occurredAt, 'Audit event occurred at'),
        textCell(row.actor),
        textCell(row.action),
        textCell(row.runId),
        textCell(row.objectType),
        textCell(row.objectId),
        textCell(row.details),
        ...sourceCells(row.source),
      ]);
  }
}

export function columnLetter(column: number): string {
  let letters = '';
  for (let n = column; n > 0; n = Math.floor((n - 1) / 26)) letters = String.fromCharCode(65 + ((n - 1) % 26)) + letters;
  return letters;
}

const DATA_FONT: Partial<Font> = { name: 'Aptos', size: 10, color: { argb: 'FF111827' } };
const DATA_ALIGNMENT: Partial<Alignment> = { vertical: 'top', wrapText: true };
const DATA_BORDER: Partial<Borders> = { bottom: { style: 'hair', color: { argb: 'FFCBD5E1' } } };
const HEADING_FONT: Partial<Font> = { name: 'Aptos', bold: true, color: { argb: WHITE } };
const HEADING_BORDER: Partial<Borders> = { bottom: { style: 'medium', color: { argb: NAVY } } };
const SUBTITLE_FONT: Partial<Font> = { name: 'Aptos', italic: true, size: 10, color: { argb: NAVY } };

/**
 * A plain merge hands the first cell's style object to the others, so a column format set later on
 * a covered cell would land on the first cell too (a money format on the title). Each cell keeps
 * its own style instead.
 */
export function mergeKeepingStyles(sheet: Worksheet, range: string): void {
  sheet.mergeCellsWithoutStyle(range);
}

interface Frame {
  sheet: Worksheet;
  layout: SheetLayout;
  title: string;
  subtitle: string;
  rows: CellValue[][];
  iconId: number;
  portrait?: boolean;
}

/** The frame every evidence sheet shares: bands, headings, rows, view, print set-up, formats. */
function writeFrame({ sheet, layout, title, subtitle, rows, iconId, portrait }: Frame): void {
  const n = layout.headings.length;
  const last = columnLetter(n);
  for (const rowNumber of [1, 2]) {
    const row = sheet.getRow(rowNumber);
    for (let c = 1; c <= n; c += 1) row.getCell(c).fill = solid(rowNumber === 1 ? NAVY : 'FFE8F1F8');
  }
  sheet.addImage(iconId, { tl: { col: 0.12, row: 0.18 }, ext: { width: 36, height: 36 }, editAs: 'oneCell' });
  const b1 = sheet.getCell('B1');
  b1.value = 'Zelvik';
  b1.font = { name: 'Aptos Display', bold: true, size: 18, color: { argb: WHITE } };
  b1.alignment = { vertical: 'middle' };
  if (n >= 3) {
    const c1 = sheet.getCell('C1');
    c1.value = storedText(title);
    c1.font = { name: 'Aptos Display', bold: true, size: title.length > 24 ? 14 : 17, color: { argb: WHITE } };
    c1.alignment = { vertical: 'middle', wrapText: true };
    if (n >= 4) mergeKeepingStyles(sheet, `C1:${last}1`);
  }
  sheet.getRow(1).height = 36;
  const b2 = sheet.getCell('B2');
  b2.value = 'Quarrow';
  b2.font = SUBTITLE_FONT;
  b2.alignment = { vertical: 'middle' };
  if (n >= 3) {
    const c2 = sheet.getCell('C2');
    c2.value = storedText(subtitle);
    c2.font = SUBTITLE_FONT;
    c2.alignment = { vertical: 'middle', wrapText: true };
    if (n >= 4) mergeKeepingStyles(sheet, `C2:${last}2`);
  }
  sheet.getRow(2).height = 28;

  const heading = sheet.getRow(4);
  heading.height = 32;
  layout.headings.forEach((text, index) => {
    const cell = heading.getCell(index + 1);
    cell.value = storedText(text);
    cell.font = HEADING_FONT;
    cell.fill = solid('FF0F766E');
    cell.alignment = { vertical: 'middle', wrapText: true };
    cell.border = HEADING_BORDER;
  });
  layout.widths.forEach((width, index) => {
    sheet.getColumn(index + 1).width = width;
  });
  sheet.views = [{ state: 'frozen', xSplit: Math.min(2, n), ySplit: 4, showGridLines: false }];
  sheet.autoFilter = { from: { row: 4, column: 1 }, to: { row: 4, column: n } };

  rows.forEach((values, index) => {
    const rowNumber = 5 + index;
    const row = sheet.getRow(rowNumber);
    row.height = 32;
    row.alignment = { vertical: 'top' };
    const striped = (rowNumber - 4) % 2 === 0;
    for (let c = 1; c <= n; c += 1) {
      const cell = row.getCell(c);
      const value = values[c - 1] ?? null;
      if (value !== null) cell.value = storedValue(value);
      cell.font = DATA_FONT;
      cell.alignment = DATA_ALIGNMENT;
      cell.border = DATA_BORDER;
      if (striped) cell.fill = solid('FFF8FAFC');
    }
  });

  sheet.pageSetup = {
    ...sheet.pageSetup,
    orientation: portrait ? 'portrait' : 'landscape',
    paperSize: 9,
    fitToPage: true,
    fitToWidth: portrait ? 1 : Math.max(1, Math.ceil(n / 12)),
    fitToHeight: 0,
    printTitlesRow: '1:4',
    printTitlesColumn: n > 1 ? 'A:B' : 'A:A',
    margins: { left: 0.3, right: 0.3, top: 0.5, bottom: 0.5, header: 0.2, footer: 0.2 },
    printArea: `A1:${last}${Math.max(4 + rows.length, 4)}`,
  };
  sheet.headerFooter = { ...sheet.headerFooter, oddFooter: 'Zelvik Quarrow | Page &P of &N' };

  for (const c of layout.money ?? []) {
    const column = sheet.getColumn(c);
    column.numFmt = MONEY_FORMAT;
    column.alignment = MONEY_ALIGNMENT;
  }
  for (const c of layout.dates ?? []) sheet.getColumn(c).numFmt = DATE_FORMAT;
  for (const c of layout.dateTimes ?? []) sheet.getColumn(c).numFmt = DATE_TIME_FORMAT;
}

const MONEY_FIELDS = new Set(['Materiality', 'Performance materiality']);

/** The memo's own formats after the frame, then column C's alignment over every row. */
function finishMemo(sheet: Worksheet, rows: CellValue[][]): void {
  rows.forEach((values, index) => {
    const field = values[1];
    const cell = sheet.getCell(5 + index, 3);
    if (field === 'Finalised at' || field === 'Generated at') cell.numFmt = DATE_TIME_FORMAT;
    if (typeof field === 'string' && (MONEY_FIELDS.has(field) || field.endsWith('— selected value'))) {
      cell.numFmt = MONEY_FORMAT;
      cell.alignment = MONEY_ALIGNMENT;
    }
  });
  sheet.getColumn(3).alignment = { vertical: 'top', wrapText: true };
}

function addSheet(workbook: Workbook, name: string): Worksheet {
  return workbook.addWorksheet(name, { properties: { defaultRowHeight: 18 } });
}

function writeModelSheets(
  workbook: Workbook,
  model: SelectionWorkbookModel,
  overall: PopulationSummaryRow,
  names: readonly (typeof SINGLE_SHEETS)[number][],
  prefix: string,
  iconId: number,
): void {
  const memo = model.selectionMemo;
  const subtitle = `Run ${memo.runId} | Finalised ${memo.finalisedAt.slice(0, 10)}`;
  for (const name of names) {
    const rows = sheetRows(name, model, overall);
    const sheet = addSheet(workbook, `${prefix}${name}`);
    const isMemo = name === 'Selection Memo';
    writeFrame({
      sheet,
      layout: LAYOUTS[name],
      title: isMemo ? 'Zelvik Quarrow — Selection Memo' : name,
      subtitle,
      rows,
      iconId,
      portrait: isMemo,
    });
    if (isMemo) finishMemo(sheet, rows);
    if (name === 'Population Summary') {
      const first = model.populationSummary.findIndex((row) => row.summaryType === 'overall');
      if (first >= 0) {
        const row = sheet.getRow(5 + first);
        row.font = { name: 'Aptos', bold: true, color: { argb: NAVY } };
        for (let c = 1; c <= LAYOUTS[name].headings.length; c += 1) row.getCell(c).fill = solid('FFE7F5F2');
      }
    }
    if (name === 'Selected Items') {
      for (let c = 21; c <= 31; c += 1) {
        sheet.getCell(4, c).fill = solid(NAVY);
        for (let r = 0; r < rows.length; r += 1) sheet.getCell(5 + r, c).fill = solid(PASTE_YELLOW);
      }
    }
  }
}

function setProperties(workbook: Workbook, model: SelectionWorkbookModel, title: string, subject: string, description: string) {
  const stamp = parseDateTime(model.generatedAt || model.selectionMemo.finalisedAt, 'Workbook generated at');
  workbook.creator = 'Zelvik Quarrow';
  workbook.title = title;
  workbook.subject = subject;
  workbook.description = description;
  workbook.company = model.project.entityName;
  workbook.created = stamp;
  workbook.modified = stamp;
  workbook.calcProperties = { fullCalcOnLoad: false };
}

async function newWorkbook(): Promise<{ workbook: Workbook; iconId: number }> {
  const ExcelJS = await loadExcel();
  const workbook = new ExcelJS.Workbook();
  const iconId = workbook.addImage({ base64: ICON_PNG_BASE64, extension: 'png' });
  return { workbook, iconId };
}

/** Every part a cell's style may have. */
const STYLE_PARTS: readonly (keyof Style)[] = ['numFmt', 'font', 'alignment', 'border', 'fill', 'protection'];

/**
 * Gives the cells formatted alike one style object, once every format is set. The XLSX writer
 * finds a style's record by rendering its font, border and fill afresh for each style object it
 * meets, and each cell has one of its own: a sheet of every ledger line then renders them once a
 * cell, which takes the window's engine gigabytes. Shared, they are rendered once a style. The
 * writer reads a shared object's number format by the first cell's kind, so cells share one only
 * with cells of their own kind; the records written, and their order, stay as they were.
 */
export function shareCellStyles(workbook: Workbook): void {
  const partIds = new WeakMap<object, number>();
  const byContent = new Map<string, number>();
  const partId = (part: unknown): string => {
    if (part === undefined) return '';
    if (part === null || typeof part !== 'object') return `=${JSON.stringify(part)}`;
    let id = partIds.get(part);
    if (id === undefined) {
      const content = JSON.stringify(part);
      id = byContent.get(content) ?? byContent.size;
      byContent.set(content, id);
      partIds.set(part, id);
    }
    return String(id);
  };
  const shared = new Map<string, Partial<Style>>();
  for (const sheet of workbook.worksheets) {
    sheet.eachRow((row) => {
      row.eachCell((cell) => {
        const style = cell.style;
        if (!Object.keys(style).every((name) => STYLE_PARTS.includes(name as keyof Style))) return;
        const key = `${cell.type}|${STYLE_PARTS.map((name) => partId(style[name])).join('|')}`;
        const held = shared.get(key);
        if (held === undefined) shared.set(key, style);
        else cell.style = held;
      });
    });
  }
}

async function bytesOf(workbook: Workbook): Promise<Uint8Array> {
  shareCellStyles(workbook);
  const buffer = await workbook.xlsx.writeBuffer();
  return new Uint8Array(buffer as ArrayBuffer);
}

/** The workbook of one finalised run. */
export async function writeSelectionWorkbook(model: SelectionWorkbookModel): Promise<Uint8Array> {
  const overall = requireSoundModel(model);
  const { workbook, iconId } = await newWorkbook();
  setProperties(
    workbook,
    model,
    `${model.project.projectName} — Audit selection working paper`,
    `Finalised audit sample ${model.selectionMemo.runId}`,
    'Formula-free Quarrow working paper with source-row traceability.',
  );
  writeModelSheets(workbook, model, overall, SINGLE_SHEETS, '', iconId);
  return bytesOf(workbook);
}

export function sidePrefix(side: string): string {
  return side === 'Credits' ? 'CR — ' : 'DR — ';
}

function writeOverview(workbook: Workbook, sides: readonly WorkbookSide[], pair: PairInfo): void {
  const sheet = addSheet(workbook, 'Paired Run Overview');
  [34, 44, 44].forEach((width, index) => {
    sheet.getColumn(index + 1).width = width;
  });
  const first = sides[0]!.model;
  const rows: CellValue[][] = [
    ['Paired selection run', pair.pairId, null],
    ['Entity', first.project.entityName, null],
    ['Section', first.project.projectName, null],
    [],
    ['', ...sides.map((side) => side.side)],
    ['Run ID', ...sides.map((side) => side.model.selectionMemo.runId)],
    ['Selected items', ...sides.map((side) => side.model.selectedItems.length)],
    ['Finalised at', ...sides.map((side) => side.model.selectionMemo.finalisedAt)],
    ...pair.skippedSides.map((skipped) => [`${skipped.side} side not sampled`, skipped.reason, null]),
    [],
    ['Selection evidence only', 'No audit conclusion is expressed or implied.', null],
  ];
  rows.forEach((values, index) => {
    const row = sheet.getRow(index + 1);
    values.forEach((value, c) => {
      if (value !== null) row.getCell(c + 1).value = storedValue(value);
    });
  });
}

/**
 * The pair's one Exclusions and Blocked Rows sheet: the rows kept out of the population, which the
 * sides share, then the residual units each side's draw left out, each marked with its side.
 */
function pairedExclusions(sides: readonly WorkbookSide[]): ExclusionRow[] {
  const leftOut = (row: ExclusionRow) => row.reasonCode === UNASSIGNED_RESIDUAL_UNITS;
  const last = sides[sides.length - 1]!.model;
  return [
    ...last.exclusionsAndBlockedRows.filter((row) => !leftOut(row)),
    ...sides.flatMap(({ side, model }) =>
      model.exclusionsAndBlockedRows
        .filter(leftOut)
        .map((row) => ({ ...row, categories: [...row.categories, `${side} side`] })),
    ),
  ];
}

/** The workbook of a debit and a credit run finalised together. */
export async function writePairedSelectionWorkbook(sides: readonly WorkbookSide[], pair: PairInfo): Promise<Uint8Array> {
  if (sides.length === 0) throw new WorkbookError('A paired export needs at least one finalised side.');
  const first = sides[0]!.model;
  const { workbook, iconId } = await newWorkbook();
  setProperties(
    workbook,
    first,
    `${first.project.projectName} — Audit selection working paper (paired)`,
    `Paired audit sample ${pair.pairId}`,
    'Formula-free Quarrow working paper: debit and credit populations side by side.',
  );
  writeOverview(workbook, sides, pair);
  let lastOverall: PopulationSummaryRow | undefined;
  for (const side of sides) {
    lastOverall = requireSoundModel(side.model);
    writeModelSheets(workbook, side.model, lastOverall, BASE_SHEETS, sidePrefix(side.side), iconId);
  }
  const last = { ...sides[sides.length - 1]!.model, exclusionsAndBlockedRows: pairedExclusions(sides) };
  writeModelSheets(workbook, last, lastOverall!, SHARED_SHEETS, '', iconId);
  return bytesOf(workbook);
}
