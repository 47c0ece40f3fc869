// The Population Summary and the residual units left out, laid out from the figures the native
// side derived (strata in its order, each unit with its own reason, the overall row as it counts
// them), and the memo's words on a shortfall, by how the side was drawn.
import ExcelJS from 'exceljs';
import { describe, expect, it } from 'vitest';
import type {
  FinalisedSelectionSnapshot,
  MusJudgement,
  PaperSideFigures,
  PaperStratumFigures,
  MusPlan,
  PopulationUnit,
  SamplingMethod,
  SelectedUnit,
  SelectionCategory,
  SelectionIssue,
  StratumOutcome,
} from '../api/records';
import { sumDecimals } from '../lib/decimal';
import { importedRow, paperSideFigures, projectOf, sketch, snapshotOf } from '../testing/fixtures';
import { buildSelectionWorkbookModel, type PopulationSummaryRow } from './model';
import { writeSelectionWorkbook } from './writer';

const clock = () => new Date('2025-03-05T12:00:00.000Z');

/**
 * Ten line units. U-1 is a key item and U-2 a manual addition, so eight are left for the draw:
 * U-3 and U-4 in the band from 1 000 to 3 000, U-6, U-7 and U-10 (no exposure) below 250, U-5
 * named, and U-8 and U-9 in no stratum.
 */
const EXPOSURES: Record<string, string> = {
  'U-1': '5000',
  'U-2': '1500.00',
  'U-3': '1200',
  'U-4': '2500.25',
  'U-5': '300.5',
  'U-6': '99.99',
  'U-7': '0.01',
  'U-8': '4000',
  'U-9': '700',
  'U-10': '0',
};
const RESIDUAL = ['U-3', 'U-4', 'U-5', 'U-6', 'U-7', 'U-8', 'U-9', 'U-10'];

function populationUnits(): PopulationUnit[] {
  return Object.entries(EXPOSURES).map(([unitId, exposure], index) =>
    sketch<PopulationUnit>({
      unitId,
      groupKey: unitId,
      underlyingLines: [importedRow({ row: index + 2, amount: exposure })],
      metrics: { absoluteExposure: exposure },
    }),
  );
}

function chosen(unitId: string, categories: SelectionCategory[]): SelectedUnit {
  return {
    unitId,
    primaryCategory: categories[0]!,
    categories,
    reasons: [],
    absoluteExposure: EXPOSURES[unitId]!,
    underlyingSourceRows: [],
  };
}

const CARVED = [chosen('U-1', ['individually_significant']), chosen('U-2', ['manual_addition'])];

function outcome(stratumId: string, name: string, figures: Partial<StratumOutcome>): StratumOutcome {
  const selectedUnitIds = figures.selectedUnitIds ?? [];
  return {
    stratumId,
    name,
    availableCount: 0,
    requestedCount: 0,
    selectedCount: selectedUnitIds.length,
    shortfall: 0,
    selectedUnitIds,
    selectedAbsoluteValue: sumDecimals(selectedUnitIds.map((id) => EXPOSURES[id]!)),
    ...figures,
  };
}

interface Run {
  method: SamplingMethod;
  strata: StratumOutcome[];
  musPlan?: MusPlan;
  issues?: SelectionIssue[];
}

function runOf({ method, strata, musPlan, issues }: Run): FinalisedSelectionSnapshot {
  const drawn = strata.flatMap((stratum) => stratum.selectedUnitIds);
  const snapshot = snapshotOf({
    runId: 'RUN-9',
    rows: [],
    units: populationUnits(),
    method,
    strata,
    ...(musPlan ? { musPlan } : {}),
    selectedUnits: [...CARVED, ...drawn.map((id) => chosen(id, ['representative']))],
  });
  if (issues) snapshot.sampleRun.issues = issues;
  return snapshot;
}

/** A monetary-unit run over the residual units, planned for `sampleSize` hits, its one stratum as given. */
const monetaryUnitRun = (sampleSize: number, stratum: Partial<StratumOutcome>) =>
  runOf({
    method: { method: 'monetary_unit_sampling', judgement: sketch<MusJudgement>({}) },
    musPlan: sketch<MusPlan>({ assertionFactors: [], populationAmount: amountOf(RESIDUAL), sampleSize }),
    strata: [outcome('monetary-unit', 'Residual eligible population (monetary-unit sampling)', stratum)],
  });

/**
 * The model of a run from its figures: the run's stored counts (its strata's amounts known), with
 * what the test gives instead.
 */
const modelOf = (snapshot: FinalisedSelectionSnapshot, figures: Partial<PaperSideFigures> = {}) =>
  buildSelectionWorkbookModel(
    projectOf([snapshot]),
    snapshot,
    { ...paperSideFigures(snapshot), strata: snapshot.sampleRun.strata.map((stratum) => stratumFigures(stratum, '0.00')), ...figures },
    clock,
  );
const strataRows = (snapshot: FinalisedSelectionSnapshot, figures: Partial<PaperSideFigures> = {}) =>
  modelOf(snapshot, figures).populationSummary.filter((row) => row.summaryType === 'stratum');

/** The exact total of some units' exposures, as the population states them. */
const amountOf = (ids: readonly string[]) => sumDecimals(ids.map((id) => EXPOSURES[id]!));

/** A stratum's figures: the run's outcome with the amount of the units it held (null: unknown). */
function stratumFigures(stratum: StratumOutcome, memberAmount: string | null): PaperStratumFigures {
  return {
    stratumId: stratum.stratumId,
    name: stratum.name,
    memberCount: stratum.availableCount,
    memberAmount,
    requestedCount: stratum.requestedCount,
    selectedCount: stratum.selectedCount,
    selectedAmount: stratum.selectedAbsoluteValue,
    shortfall: stratum.shortfall,
  };
}

const STRATIFIED: SamplingMethod = {
  method: 'stratified',
  strata: [
    { stratumId: 'S-HIGH', name: 'From 1,000', membership: { membership: 'amount_band', minimumInclusive: '1000', maximumExclusive: '3000' }, requestedSize: 1 },
    { stratumId: 'S-LOW', name: 'Below 250', membership: { membership: 'amount_band', minimumInclusive: null, maximumExclusive: '250' }, requestedSize: 3 },
    { stratumId: 'S-NAMED', name: 'Named', membership: { membership: 'named_unit_set', unitIds: ['U-5'] }, requestedSize: 1 },
  ],
  unassigned: { policy: 'sample_as_stratum', stratumId: 'S-REST', name: 'The rest', requestedSize: 1 },
};

function stratifiedRun(): FinalisedSelectionSnapshot {
  return runOf({
    method: STRATIFIED,
    strata: [
      outcome('S-HIGH', 'From 1,000', { availableCount: 2, requestedCount: 1, selectedUnitIds: ['U-4'] }),
      outcome('S-LOW', 'Below 250', { availableCount: 3, requestedCount: 3, shortfall: 1, selectedUnitIds: ['U-6', 'U-7'] }),
      outcome('S-NAMED', 'Named', { availableCount: 1, requestedCount: 1, selectedUnitIds: ['U-5'] }),
      outcome('S-REST', 'The rest', { availableCount: 2, requestedCount: 1, selectedUnitIds: ['U-8'] }),
    ],
  });
}

const figures = (row: PopulationSummaryRow) => [
  row.label,
  row.populationItems,
  row.populationAmount,
  row.eligibleItems,
  row.eligibleAmount,
  row.excludedItems,
  row.excludedAmount,
  row.selectedItems,
  row.selectedAmount,
  row.notes,
];

describe('a stratum row of the Population Summary', () => {
  /** The amounts of the units each stratum of `stratifiedRun` held, as the native side finds them. */
  const HELD: Record<string, string> = { 'S-HIGH': '3700.25', 'S-LOW': '100.00', 'S-NAMED': '300.50', 'S-REST': '4700.00' };
  const derived = (snapshot: FinalisedSelectionSnapshot, order: readonly string[]) =>
    order.map((id) => stratumFigures(snapshot.sampleRun.strata.find((stratum) => stratum.stratumId === id)!, HELD[id]!));

  it('states each stratum’s own units and amount, and counts those not drawn as not drawn', () => {
    const run = stratifiedRun();
    expect(strataRows(run, { strata: derived(run, ['S-HIGH', 'S-LOW', 'S-NAMED', 'S-REST']) }).map(figures)).toEqual([
      ['From 1,000', 2, '3700.25', 2, '3700.25', 0, '0.00', 1, '2500.25', '1 item available but not drawn.'],
      [
        'Below 250',
        3,
        '100.00',
        3,
        '100.00',
        0,
        '0.00',
        2,
        '100.00',
        '1 item available but not drawn. Requested-count shortfall: 1.',
      ],
      ['Named', 1, '300.50', 1, '300.50', 0, '0.00', 1, '300.5', null],
      ['The rest', 2, '4700.00', 2, '4700.00', 0, '0.00', 1, '4000', '1 item available but not drawn.'],
    ]);
  });

  it('lists the strata in the order the figures give (their bounds), not as the run stored them', () => {
    const run = stratifiedRun();
    const rows = strataRows(run, { strata: derived(run, ['S-LOW', 'S-HIGH', 'S-NAMED', 'S-REST']) });
    expect(rows.map((row) => row.label)).toEqual(['Below 250', 'From 1,000', 'Named', 'The rest']);
  });

  it('states the population on a monetary-unit side, and the draw in plain words', () => {
    const run = monetaryUnitRun(6, { availableCount: 8, requestedCount: 6, selectedUnitIds: ['U-3', 'U-4', 'U-8', 'U-9'] });
    const [row] = strataRows(run, { strata: [stratumFigures(run.sampleRun.strata[0]!, '8800.75')] });
    expect(figures(row!)).toEqual([
      'Residual eligible population (monetary-unit sampling)',
      8,
      '8800.75',
      8,
      '8800.75',
      0,
      '0.00',
      4,
      '8400.25',
      '4 items available but not drawn. Monetary-unit sampling planned 6 hits; 6 fell inside the population, on 4 distinct ' +
        'items (a large item can take several hits and is tested once).',
    ]);
  });

  it('says a monetary-unit side with no residual left to sample tested every unit in full, not that it planned no hits', async () => {
    const nothingLeft: SelectionIssue = {
      code: 'no_residual_to_sample',
      message:
        'No residual left to sample: every unit with a positive exposure is tested in full as a key, risk-targeted or ' +
        'manually added item, so monetary-unit sampling drew no representative items.',
      affectedUnitIds: [],
    };
    // Only U-10, which carries no exposure, is left beside the carve-outs: the run records no plan.
    const snapshot = runOf({
      method: { method: 'monetary_unit_sampling', judgement: sketch<MusJudgement>({}) },
      strata: [outcome('monetary-unit', 'Residual eligible population (monetary-unit sampling)', { availableCount: 1 })],
      issues: [nothingLeft],
    });
    snapshot.population.units = snapshot.population.units.filter((unit) => ['U-1', 'U-2', 'U-10'].includes(unit.unitId));
    const model = modelOf(snapshot);
    const [row] = model.populationSummary.filter((held) => held.summaryType === 'stratum');
    expect(row!.notes).toBe(`1 item available but not drawn. ${nothingLeft.message}`);
    expect(row!.notes).not.toMatch(/planned 0 hits/);

    const workbook = new ExcelJS.Workbook();
    await workbook.xlsx.load(Buffer.from(await writeSelectionWorkbook(model)) as never);
    const memo = workbook.getWorksheet('Selection Memo')!;
    const lines: unknown[][] = [];
    memo.eachRow((line) => lines.push([line.getCell(1).value, line.getCell(2).value, line.getCell(3).value]));
    expect(lines).toContainEqual(['Monetary-unit sampling', 'Population sampled', 'Nothing left to sample']);
    expect(lines.some((line) => line[2] === 'Not used')).toBe(false);
  });

  const UNKNOWN =
    'Population and eligible amounts are left empty: the run does not record which units this stratum held, ' +
    'and they could not be found again from the finalised population.';

  it('leaves the amount empty, never 0.00, with a note, where the figures cannot know it', async () => {
    const snapshot = stratifiedRun();
    const strata = derived(snapshot, ['S-HIGH', 'S-LOW', 'S-NAMED', 'S-REST']);
    strata[0] = { ...strata[0]!, memberAmount: null };
    const model = modelOf(snapshot, { strata });
    const row = model.populationSummary.find((held) => held.label === 'From 1,000')!;
    expect([row.populationAmount, row.eligibleAmount, row.notes]).toEqual([null, null, `1 item available but not drawn. ${UNKNOWN}`]);

    const workbook = new ExcelJS.Workbook();
    await workbook.xlsx.load(Buffer.from(await writeSelectionWorkbook(model)) as never);
    const sheet = workbook.getWorksheet('Population Summary')!;
    const line = sheet.getRow(5 + model.populationSummary.indexOf(row));
    expect([line.getCell(2).value, line.getCell(4).value, line.getCell(6).value, line.getCell(7).value, line.getCell(8).value]).toEqual([
      'From 1,000',
      null,
      null,
      0,
      0,
    ]);
  });
});

describe('a shortfall in the memo and the summary', () => {
  const MUS_NAME = 'Residual eligible population (monetary-unit sampling)';
  const DISCLAIMER = 'Selection evidence only; no audit conclusion is expressed.';
  const shortfall = (message: string): SelectionIssue => ({ code: 'stratum_shortfall', message, affectedUnitIds: [] });
  const monetaryUnit = (figures: Partial<StratumOutcome>, issues: SelectionIssue[]) =>
    runOf({
      method: { method: 'monetary_unit_sampling', judgement: sketch<MusJudgement>({}) },
      musPlan: sketch<MusPlan>({ assertionFactors: [], populationAmount: '1000000', sampleSize: 617 }),
      strata: [outcome('monetary-unit', MUS_NAME, { availableCount: 2854, requestedCount: 617, ...figures })],
      issues,
    });
  const PAST_END = `Stratum '${MUS_NAME}' requested 617 but only 521 were available; shortfall 1.`;
  const RANDOM_SHORT = "Stratum 'Residual eligible population' requested 9 but only 8 were available; shortfall 1.";

  it.each<[string, FinalisedSelectionSnapshot, string | null, string]>([
    [
      'monetary units, one hit past the end',
      monetaryUnit({ selectedCount: 521, shortfall: 1, selectedUnitIds: ['U-3'] }, [shortfall(PAST_END)]),
      `${PAST_END} What it means: Monetary-unit sampling planned 617 hits; 616 fell inside the population, on 521 ` +
        'distinct items (a large item can take several hits and is tested once). The sample is one hit short of the ' +
        'planned size: the shortfall counts the hits that fell past the end of the population. That is a planned-size ' +
        'note, not a failed import.',
      '2333 items available but not drawn. Monetary-unit sampling planned 617 hits; 616 fell inside the population, on ' +
        '521 distinct items (a large item can take several hits and is tested once). The sample is one hit short of the ' +
        'planned size: the shortfall counts the hits that fell past the end of the population. That is a planned-size ' +
        'note, not a failed import.',
    ],
    [
      'monetary units, no hit past the end',
      monetaryUnit({ selectedCount: 526, selectedUnitIds: ['U-3'] }, []),
      null,
      '2328 items available but not drawn. Monetary-unit sampling planned 617 hits; 617 fell inside the population, on ' +
        '526 distinct items (a large item can take several hits and is tested once).',
    ],
    [
      'a random draw one item short',
      runOf({
        method: { method: 'random', requestedSize: 9 },
        strata: [outcome('representative', 'Residual eligible population', { availableCount: 8, requestedCount: 9, shortfall: 1, selectedUnitIds: RESIDUAL })],
        issues: [shortfall(RANDOM_SHORT)],
      }),
      RANDOM_SHORT,
      'Requested-count shortfall: 1.',
    ],
  ])('%s', (_name, snapshot, warning, notes) => {
    const stored = snapshot.sampleRun.issues.map((issue) => issue.message);
    const model = modelOf(snapshot);
    const memo = model.selectionMemo;
    expect(memo.outstandingWarnings).toEqual(warning === null ? [] : [warning]);
    expect(memo.limitations).toBe(warning === null ? DISCLAIMER : `${DISCLAIMER} · ${warning}`);
    // The stored message is quoted whole and first, and the run keeps it byte for byte.
    for (const [index, message] of stored.entries()) expect(memo.outstandingWarnings[index]!.startsWith(message)).toBe(true);
    expect(snapshot.sampleRun.issues.map((issue) => issue.message)).toEqual(stored);
    const row = model.populationSummary.find((held) => held.summaryType === 'stratum')!;
    expect(row.notes).toBe(notes);
  });

  it('quotes every other warning of a monetary-unit side as stored', () => {
    const other: SelectionIssue = { code: 'unassigned_residual_units', message: '1 residual units matched no explicit stratum.', affectedUnitIds: [] };
    const snapshot = monetaryUnit({ selectedCount: 521, shortfall: 1 }, [other, shortfall('The draw fell short.')]);
    expect(modelOf(snapshot).selectionMemo.outstandingWarnings).toEqual([other.message, 'The draw fell short.']);
  });
});

describe('the residual units the draw left out', () => {
  const EXCLUDING: SamplingMethod = { ...STRATIFIED, unassigned: { policy: 'exclude_with_issue' } };
  const AGGREGATE = '2 residual units matched no explicit stratum and were not representative candidates.';
  const IN_NO_STRATUM =
    'No stratum held these residual units, so none was a candidate for the draw; the Exclusions and Blocked Rows sheet lists each.';
  const ADMITTED = '1 structural rows, 1 user exclusions and 1 blocked rows were not admitted.';
  const ownReason = (exposure: string) => `Exposure ${exposure} lies within no stratum's bounds (…), so this unit was no candidate.`;

  /** The run as the native side records units left over: in its exclusions, with the issue that counts them. */
  function leftOut(snapshot: FinalisedSelectionSnapshot, ids: string[]): FinalisedSelectionSnapshot {
    snapshot.sampleRun.exclusions.unassignedResidualUnits = ids;
    snapshot.sampleRun.issues = [{ code: 'unassigned_residual_units', message: AGGREGATE, affectedUnitIds: ids }];
    return snapshot;
  }
  const explicitStrata = () => stratifiedRun().selectionPreview.strata.filter((stratum) => stratum.stratumId !== 'S-REST');
  const gapRun = () => leftOut(runOf({ method: EXCLUDING, strata: explicitStrata() }), ['U-8', 'U-9']);

  /** A unit's figures as the native side lists it: its exposure, its lines' identities, its own reason. */
  const unitFigures = (unitId: string, amount: string | null, rows: number[], reason: string) => ({
    unitId,
    amount,
    sourceRows: rows.map((row) => importedRow({ row, amount: '0' }).identity),
    matchedRuleIds: unitId === 'U-9' ? ['R-ROUND'] : [],
    reasonCode: 'unassigned_residual_units',
    reason,
  });
  const GAP_FIGURES: Partial<PaperSideFigures> = {
    overall: {
      populationItems: 10,
      populationAmount: '14301.75',
      eligibleItems: 8,
      eligibleAmount: '9601.75',
      excludedItems: 4,
      excludedAmount: '4710.50',
      blockedItems: 1,
      blockedAmount: '2.00',
      selectedItems: 6,
      selectedAmount: '9400.75',
    },
    unassignedUnits: [unitFigures('U-8', '4000.00', [9], ownReason('4000.00')), unitFigures('U-9', '700.00', [10], ownReason('700.00'))],
    unassignedCount: 2,
    unassignedAmount: '4700.00',
    unassignedRow: true,
  };

  it('counts the overall row as the figures do, saying the same of those units as their own row', () => {
    const summary = modelOf(gapRun(), GAP_FIGURES).populationSummary;
    const overall = summary.find((row) => row.summaryType === 'overall')!;
    const unassigned = summary.find((row) => row.summaryType === 'unassigned')!;
    expect(figures(overall).slice(1, 9)).toEqual([10, '14301.75', 8, '9601.75', 4, '4710.50', 6, '9400.75']);
    expect([overall.blockedItems, overall.blockedAmount]).toEqual([1, '2.00']);
    expect(figures(unassigned)).toEqual(['Residual units in no stratum', 2, '4700.00', 0, '0.00', 2, '4700.00', 0, '0.00', IN_NO_STRATUM]);
  });

  it.each<[string, () => FinalisedSelectionSnapshot, Partial<PaperSideFigures>, (string | number | null)[] | null, (string | null | string[])[][], string]>([
    [
      'a stratified run whose bands leave a gap',
      gapRun,
      GAP_FIGURES,
      ['Residual units in no stratum', 2, '4700.00', 0, '0.00', 2, '4700.00', 0, '0.00', IN_NO_STRATUM],
      [
        ['U-8', ownReason('4000.00'), '4000', 'row-9', []],
        ['U-9', ownReason('700.00'), '700', 'row-10', ['R-ROUND']],
      ],
      `${ADMITTED} 2 residual units were left out of the representative draw; the Exclusions and Blocked Rows sheet lists each.`,
    ],
    [
      // Its units without exposure are in its one row's available count already: no row of their own.
      'a monetary-unit run with a unit of no exposure',
      () =>
        leftOut(
          monetaryUnitRun(4, { availableCount: 8, requestedCount: 4, selectedUnitIds: ['U-3', 'U-4', 'U-8', 'U-9'] }),
          ['U-10'],
        ),
      {
        unassignedUnits: [unitFigures('U-10', '0.00', [11], 'Exposure 0.00 carries no monetary unit, so no monetary unit could fall on this unit and it could not be drawn.')],
        unassignedCount: 1,
        unassignedAmount: '0.00',
        unassignedRow: false,
      },
      null,
      [['U-10', 'Exposure 0.00 carries no monetary unit, so no monetary unit could fall on this unit and it could not be drawn.', '0', 'row-11', []]],
      `${ADMITTED} 1 residual unit was left out of the representative draw; the Exclusions and Blocked Rows sheet lists it.`,
    ],
    [
      'a unit the population does not hold',
      () => leftOut(runOf({ method: EXCLUDING, strata: explicitStrata() }), ['U-8', 'U-GONE']),
      {
        unassignedUnits: [unitFigures('U-8', '4000.00', [9], ownReason('4000.00')), unitFigures('U-GONE', null, [], 'Not held.')],
        unassignedCount: 2,
        unassignedAmount: null,
        unassignedRow: true,
      },
      [
        'Residual units in no stratum',
        2,
        null,
        0,
        '0.00',
        2,
        null,
        0,
        '0.00',
        `${IN_NO_STRATUM} Population and excluded amounts are left empty: the exposure of a unit could not be read from the finalised population.`,
      ],
      [
        ['U-8', ownReason('4000.00'), '4000', 'row-9', []],
        ['U-GONE', 'Not held.', null, null, []],
      ],
      `${ADMITTED} 2 residual units were left out of the representative draw; the Exclusions and Blocked Rows sheet lists each.`,
    ],
  ])('%s: listed one row a line with each unit’s own reason, counted in the memo, and in the summary only once', (_name, make, given, summaryRow, listed, policy) => {
    const model = modelOf(make(), given);
    const unassigned = model.populationSummary.filter((row) => row.summaryType === 'unassigned');
    expect(unassigned.map(figures)).toEqual(summaryRow === null ? [] : [summaryRow]);
    expect(
      model.exclusionsAndBlockedRows.map((row) => [row.populationItemId, row.reason, row.amount, row.source?.sourceRowId ?? null, row.matchedRuleIds]),
    ).toEqual(listed);
    expect(model.exclusionsAndBlockedRows.every((row) => row.reasonCode === 'unassigned_residual_units' && row.state === 'excluded')).toBe(true);
    expect(model.exclusionsAndBlockedRows.every((row) => row.categories.join() === 'Unassigned residual units')).toBe(true);
    expect(model.selectionMemo.exclusionPolicy).toBe(policy);
  });

  it('lists a unit of two lines on two rows, each with its line’s amount and facts', () => {
    const snapshot = gapRun();
    const u8 = snapshot.population.units.find((unit) => unit.unitId === 'U-8')!;
    u8.underlyingLines = [importedRow({ row: 9, amount: '3000' }), importedRow({ row: 12, amount: '-1000', description: 'Credit note' })];
    const model = modelOf(snapshot, { ...GAP_FIGURES, unassignedUnits: [unitFigures('U-8', '4000.00', [9, 12], ownReason('4000.00'))] });
    expect(model.exclusionsAndBlockedRows.map((row) => [row.populationItemId, row.amount, row.description, row.source?.rowNumber])).toEqual([
      ['U-8', '3000', 'Sale 9', 9],
      ['U-8', '-1000', 'Credit note', 12],
    ]);
  });
});

describe('the lines of a side’s section that its population does not hold', () => {
  const ZERO_ROWS = [30, 31, 32].map((row) => importedRow({ row, amount: '0.00' }));
  const NO_MOVEMENT_REASON = "A line of 0.00 moves neither the debit nor the credit side, so neither side's population holds it.";

  /** A debit side of 18 lines: ten in its population, five on the credit side and three of 0.00. */
  function debitSide(pairId: string | null) {
    const snapshot = snapshotOf({
      runId: 'RUN-DR',
      rows: ZERO_ROWS,
      units: populationUnits(),
      method: { method: 'random', requestedSize: 2 },
      selectedUnits: [...CARVED],
      signScope: 'debits',
      ...(pairId === null ? {} : { pairId }),
    });
    const stored = paperSideFigures(snapshot);
    const figures: PaperSideFigures = {
      ...stored,
      overall: { ...stored.overall, populationItems: 18, eligibleItems: 10, excludedItems: 8, excludedAmount: '370.00', blockedItems: 0 },
      otherSideLines: { items: 5, amount: '370.00' },
      noMovement: { items: 3, amount: '0.00' },
      noMovementRows: ZERO_ROWS.map((row) => ({
        source: row.identity,
        amount: '0.00',
        reasonCode: 'no_movement',
        reason: NO_MOVEMENT_REASON,
      })),
    };
    return buildSelectionWorkbookModel(projectOf([snapshot]), snapshot, figures, clock);
  }

  it.each([
    [
      'a side of a pair',
      'PAIR-Z',
      "The Credits side's own sheets sample these lines; they are counted here so that every line of the section is accounted for.",
    ],
    [
      'a single side',
      null,
      'These lines move the Credits side, which this run does not sample; they are counted here so that every line of the section is accounted for.',
    ],
  ])('states, on %s, the other side’s lines and the lines of no movement each on a row of its own', (_, pairId, otherNote) => {
    const model = debitSide(pairId);
    const rows = model.populationSummary;
    const [overall] = rows;
    // The fixture's bridge keeps a structural and a user-excluded row out, besides.
    expect(overall!.notes).toMatch(
      / Excluded items hold 1 structural row, 1 user-excluded row, 5 lines on the Credits side and 3 lines of no movement\.$/,
    );
    expect(overall!.populationItems).toBe(overall!.eligibleItems + overall!.excludedItems + overall!.blockedItems);
    expect(rows.slice(-2).map((row) => [row.summaryType, ...figures(row)])).toEqual([
      ['other_side', 'Lines on the Credits side', 5, '370.00', 0, '0.00', 5, '370.00', 0, '0.00', otherNote],
      [
        'no_movement',
        'Lines of no movement',
        3,
        '0.00',
        0,
        '0.00',
        3,
        '0.00',
        0,
        '0.00',
        "A line of 0.00 moves neither side, so neither side's population holds it; the Exclusions and Blocked Rows sheet lists each once.",
      ],
    ]);
  });

  it('lists each line of no movement once, with its source row and its own reason, and the memo counts them', () => {
    const model = debitSide('PAIR-Z');
    const listed = model.exclusionsAndBlockedRows.filter((row) => row.reasonCode === 'no_movement');
    expect(listed.map((row) => [row.populationItemId, row.state, row.reason, row.amount, row.categories, row.source?.rowNumber])).toEqual(
      [30, 31, 32].map((row) => [`row-${row}`, 'excluded', NO_MOVEMENT_REASON, '0.00', ['No movement'], row]),
    );
    expect(model.selectionMemo.exclusionPolicy).toMatch(
      / were not admitted\. 3 lines of no movement were on neither side, so no population holds them; the Exclusions and Blocked Rows sheet lists each\.$/,
    );
  });

  it('gives the units of no exposure of a monetary-unit draw a row of their own, worded for monetary units', () => {
    const run = monetaryUnitRun(6, { availableCount: 8, requestedCount: 6, selectedUnitIds: ['U-3', 'U-4'] });
    const draw = { ...stratumFigures(run.sampleRun.strata[0]!, amountOf(RESIDUAL)), memberCount: 7 };
    const rows = modelOf(run, { strata: [draw], unassignedRow: true, unassignedCount: 1, unassignedAmount: '0.00' }).populationSummary;
    expect(rows.filter((row) => row.summaryType !== 'category' && row.summaryType !== 'overall').map(figures)).toEqual([
      [
        'Residual eligible population (monetary-unit sampling)',
        7,
        amountOf(RESIDUAL),
        7,
        amountOf(RESIDUAL),
        0,
        '0.00',
        2,
        '3700.25',
        '5 items available but not drawn. Monetary-unit sampling planned 6 hits; 6 fell inside the population, on 2 ' +
          'distinct items (a large item can take several hits and is tested once).',
      ],
      [
        'Residual units of no exposure',
        1,
        '0.00',
        0,
        '0.00',
        1,
        '0.00',
        0,
        '0.00',
        'These residual units have an exposure of 0.00 and carry no monetary unit, so none could fall on them and none ' +
          'could be drawn; the Exclusions and Blocked Rows sheet lists each.',
      ],
    ]);
  });
});
