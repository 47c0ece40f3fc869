import { describe, expect, it } from 'vitest';
import { checkSelectionWorkbookModel, runIdRefusal } from './check';
import { buildSelectionWorkbookModel, type SelectionWorkbookModel } from './model';
import type { NormalizedAmount } from '../api/records';
import { monetaryUnitProject, pairedStratifiedProject, paperSideFigures } from '../testing/fixtures';

const clock = () => new Date('2025-03-05T12:00:00.000Z');

function singleModel(): SelectionWorkbookModel {
  const project = monetaryUnitProject();
  return buildSelectionWorkbookModel(project, project.finalisedSnapshots[0]!, paperSideFigures(project.finalisedSnapshots[0]!), clock);
}

describe('the workbook model of a monetary-unit run', () => {
  const model = singleModel();

  it('names the project and its source', () => {
    expect(model.project).toEqual({
      projectId: 'proj-revenue',
      projectName: 'Revenue selection',
      entityName: 'Société Générale — Café Ltd',
      accountOrCycle: 'Revenue',
      sourceGeneralLedger: 'Client general ledger — Client GL 2025.xlsx, drawn into this section 2025-03-01',
      engagementReference: 'ENG-2024',
      financialYearEnd: '2024-12-31',
      currency: 'GBP',
      unitScale: 'Source currency units',
      preparer: 'Ana Preparer',
      reviewer: null,
      sourceWorkbookName: 'Client GL 2025.xlsx',
      sourceWorksheetName: 'Ledger',
      sourceWorkbookHash: 'a'.repeat(64),
    });
    expect(model.generatedAt).toBe('2025-03-05T12:00:00.000Z');
  });

  it('states the method, the plan and the rules in the memo', () => {
    const memo = model.selectionMemo;
    expect(memo.method).toBe('monetary_unit');
    expect(memo.requestedSampleSize).toBe(3);
    expect(memo.stratifiedResidualRequestedCounts).toEqual([]);
    expect(memo.keyItemRule).toBe('Key items: {"kind":"individually_significant","absoluteThreshold":"1000"}');
    expect(memo.riskTargetedRules).toEqual(['Key items: Everything above performance materiality']);
    expect(memo.assertions).toEqual(['existence_and_occurrence', 'completeness']);
    expect(memo.riskMethodology).toBe('Firm audit manual 4.2 · New billing system');
    expect(memo.populationReconciliation).toBe(
      'Balance check: Not applicable to account extract. Control total: None available.',
    );
    expect(memo.musDerivation?.assertionWorkings[1]).toEqual({
      label: 'Completeness — RMM, assurance, net factor',
      workings: 'Low (1.0) less High (2.0) = 0',
      note: 'Assurance exceeded the assessed risk, so the net factor was held at zero',
    });
    expect(memo.exclusionPolicy).toBe(
      '1 structural rows, 1 user exclusions and 1 blocked rows were not admitted.',
    );
  });

  it('sums the summary exactly and lists the categories and no strata', () => {
    expect(model.populationSummary.map((row) => [row.summaryType, row.label, row.selectedItems, row.selectedAmount])).toEqual([
      ['overall', 'Overall finalised population', 3, '1500.50'],
      ['category', 'Individually significant', 1, '1200.00'],
      ['category', 'Risk-targeted', 1, '1200.00'],
      ['category', 'Representative', 2, '300.5'],
      ['category', 'Manual additions', 0, '0'],
    ]);
    expect(model.populationSummary[0]).toMatchObject({ excludedItems: 2, excludedAmount: '10.50', eligibleItems: 3 });
  });

  it('gives a unit of two lines one item and two lines, both with its reasons', () => {
    const item = model.selectedItems[1]!;
    expect(item).toMatchObject({
      selectionOrder: 2,
      sampleReference: 'RUN-2025-001-002',
      selectedItemId: 'RUN-2025-001-U-2',
      selectionMethod: 'monetary_unit',
      underlyingLineCount: 2,
      transactionDate: '2025-02-01',
      selectionReasons: ['Monetary-unit hit 2 at 812.5 (interval 1000.00, random start 312.5)'],
    });
    const lines = model.underlyingLines.filter((line) => line.populationItemId === 'U-2');
    expect(lines.map((line) => [line.lineId, line.amount, line.account, line.reference, line.currency])).toEqual([
      ['row-3', '-12.345', '4000', 'INV-3', 'GBP'],
      ['row-4', '0.00', 'Sales', 'J-9', 'Source currency'],
    ]);
    expect(lines.every((line) => line.reasons === item.selectionReasons)).toBe(true);
  });

  it('writes each reason kind in its own words', () => {
    const [key, , manual] = model.selectedItems;
    expect(key!.selectionReasons).toEqual([
      'Amount 1200.00 at or above 1000',
      'Also risk-targeted',
      'Monetary-unit hit 1 at 812.5 (interval 1000.00, random start 312.5); at or above the interval, so selection was certain rather than random',
    ]);
    expect(key!.overlappingRuleIds).toEqual(['R-KEY']);
    expect(key!.categories).toEqual(['Individually significant', 'Risk targeted']);
    expect(manual).toMatchObject({
      selectionMethod: 'manual',
      manualReason: 'Largest customer',
      selectionReasons: ['Manual addition by Ana Preparer: Largest customer'],
    });
  });

  it('lists rule matches with their rule, or the fallbacks for a rule no longer configured', () => {
    expect(model.riskRulesAndMatches.map((row) => [row.ruleId, row.ruleType, row.userMethodology, row.selected, row.overlappingRuleIds, row.source?.rowNumber])).toEqual([
      ['R-KEY', 'Individually significant', 'Everything above performance materiality', true, ['R-WKND'], 2],
      ['R-WKND', 'Weekend', 'New billing system', true, ['R-KEY'], 2],
      ['R-GONE', 'Risk rule', 'New billing system', true, [], 3],
    ]);
    expect(model.riskRulesAndMatches[2]!.ruleDefinition).toBe('{}');
  });

  it('lists the mapping, the headers and every row issue', () => {
    const issues = model.mappingAndImportIssues;
    expect(issues.map((row) => row.issueId)).toEqual([
      'mapping-definition', 'import-conventions', 'import-requirements',
      'mapping-1', 'mapping-2', 'mapping-3', 'mapping-4', 'mapping-5', 'mapping-6', 'mapping-7', 'mapping-8',
      'header-1', 'header-2', 'header-3', 'header-4', 'header-5', 'header-6', 'header-7',
      'row-6-issue-1', 'row-8-issue-1', 'row-8-issue-2',
    ]);
    const byId = new Map(issues.map((row) => [row.issueId, row]));
    expect(byId.get('mapping-1')).toMatchObject({
      sourceHeading: 'Debit',
      mappedField: 'Debit amount',
      message: `Debit amount mapped to zero-based column 4 (Excel column 5); mapping fingerprint ${'b'.repeat(64)}.`,
    });
    expect(byId.get('mapping-7')).toMatchObject({ mappedField: 'Currency', sourceHeading: '(header unavailable)' });
    expect(byId.get('mapping-8')).toMatchObject({ mappedField: 'Custom risk: Risk flag', sourceHeading: '(blank header)' });
    expect(byId.get('header-6')!.message).toBe('Zero-based column 5 (Excel column 6); source kind text; source formula UPPER("credit").');
    expect(byId.get('header-7')).toMatchObject({ sourceHeading: '(blank header)', message: 'Zero-based column 6 (Excel column 7); source kind empty.' });
    expect(byId.get('row-8-issue-2')).toMatchObject({
      severity: 'Review',
      issueType: 'Custom value missing',
      mappedField: 'Custom risk: Risk flag',
      resolutionStatus: 'Blocked',
      source: { rowNumber: 8, sourceRowId: 'row-8' },
    });
    expect(byId.get('mapping-definition')!.message).toMatch(/^\{"amount":\{"mode":"debit_credit"/);
  });

  it('names each joined sheet and its own heading row for the findings the sheets share', () => {
    const project = monetaryUnitProject();
    const snapshot = project.finalisedSnapshots[0]!;
    const result = snapshot.acceptedImport.import;
    result.sheetName = 'GL Mar-Aug + GL Sep-Feb';
    result.headerRow = 1;
    result.joinedSheets = ['GL Mar-Aug', 'GL Sep-Feb'];
    result.joinedHeaderRows = [3, 4];
    const issues = buildSelectionWorkbookModel(project, snapshot, paperSideFigures(snapshot), clock).mappingAndImportIssues;
    const shared = issues.filter((row) => !row.issueId.includes('-issue-'));
    expect(shared).toHaveLength(2 * 18);
    expect(shared.slice(0, 4).map((row) => [row.issueId, row.source?.worksheetName, row.source?.rowNumber, row.source?.sourceRowId])).toEqual([
      ['mapping-definition', 'GL Mar-Aug', 3, 'header-row-3'],
      ['mapping-definition', 'GL Sep-Feb', 4, 'header-row-4'],
      ['import-conventions', 'GL Mar-Aug', 3, 'header-row-3'],
      ['import-conventions', 'GL Sep-Feb', 4, 'header-row-4'],
    ]);
    expect(shared.every((row, k) => row.source?.worksheetName === (k % 2 === 0 ? 'GL Mar-Aug' : 'GL Sep-Feb'))).toBe(true);
    // A ledger joined before the sheets' heading rows were kept goes on naming the joined form's.
    delete result.joinedHeaderRows;
    const earlier = buildSelectionWorkbookModel(project, snapshot, paperSideFigures(snapshot), clock).mappingAndImportIssues;
    expect(earlier[0]!.source).toMatchObject({ worksheetName: 'GL Mar-Aug + GL Sep-Feb', rowNumber: 1, sourceRowId: 'header-row-1' });
  });

  it('states each line as its movement, debits positive, on a ledger whose positive amounts are credits', () => {
    const project = monetaryUnitProject();
    const snapshot = project.finalisedSnapshots[0]!;
    // The same ledger read credits-positive: each signed text turned, the sides as they were.
    const asCredits = (amount: NormalizedAmount | null): NormalizedAmount | null =>
      amount && { ...amount, signConvention: 'credit_positive' as const, signed: amount.signed.startsWith('-') ? amount.signed.slice(1) : `-${amount.signed}` };
    for (const unit of snapshot.population.units) {
      for (const line of unit.underlyingLines) line.normalized.amount = asCredits(line.normalized.amount);
    }
    for (const row of snapshot.acceptedImport.import.rows) row.normalized.amount = asCredits(row.normalized.amount);
    const read = buildSelectionWorkbookModel(project, snapshot, paperSideFigures(snapshot), clock);
    expect(read.underlyingLines.map((line) => line.amount)).toEqual(model.underlyingLines.map((line) => line.amount));
    expect(read.underlyingLines.find((line) => line.lineId === 'row-3')!.amount).toBe('-12.345');
    expect(read.exclusionsAndBlockedRows.map((row) => row.amount)).toEqual(['10', '0.5', '0.00']);
  });

  it('lists each printed total imported past on its own row, after the row issues', () => {
    const project = monetaryUnitProject();
    const snapshot = project.finalisedSnapshots[0]!;
    const total = snapshot.acceptedImport.import.rows.find((row) => row.identity.normalizedRowId === 'row-6')!;
    const message = 'Account 4000: the total on row 6 prints 308883.93 in credits, but the postings before it add up to 296403.93 in credits.';
    snapshot.acceptedImport.import.disagreeingTotals = [
      { account: '4000', printed: '308883.93', posted: '-296403.93', row: total.identity, message },
    ];
    const issues = buildSelectionWorkbookModel(project, snapshot, paperSideFigures(snapshot), clock).mappingAndImportIssues;
    expect(issues.at(-2)!.issueId).toBe('row-8-issue-2');
    expect(issues.at(-1)).toEqual({
      issueId: 'printed-total-1',
      severity: 'Warning',
      issueType: 'Printed total disagrees',
      sourceHeading: null,
      mappedField: null,
      userDecision: 'Imported as laid out all the same',
      resolutionStatus: 'Unresolved',
      message,
      source: { workbookName: snapshot.acceptedImport.import.fileName, worksheetName: total.identity.sheetName, rowNumber: 6, sourceRowId: 'row-6' },
    });
  });

  it('lists the rows kept out with their reasons', () => {
    expect(model.exclusionsAndBlockedRows.map((row) => [row.populationItemId, row.state, row.reasonCode, row.reason, row.amount, row.categories])).toEqual([
      ['row-6', 'excluded', 'subtotal_row', 'Looks like a subtotal', '10', ['Structural excluded']],
      ['row-7', 'excluded', 'User excluded', 'Intercompany recharge', '0.5', ['User excluded']],
      ['row-8', 'blocked', 'unreadable_amount; custom_value_missing', 'Debit is not a number; Risk flag is blank', '0.00', ['Blocked']],
    ]);
  });

  it('traces the history, rows included', () => {
    expect(model.selectionRunAuditTrail.map((row) => [row.eventId, row.action, row.runId, row.objectType, row.objectId, row.source?.sourceRowId ?? null])).toEqual([
      ['history-1', 'Created', 'RUN-2025-001', 'Audit project', 'proj-revenue', null],
      ['history-2', 'Row excluded', 'RUN-2025-001', 'Source row', '7', 'source-row-7'],
      ['history-3', 'Selection finalised', 'RUN-OLD', 'Audit project', 'proj-revenue', null],
    ]);
  });
});

describe('the workbook model of a stratified run', () => {
  const { project } = pairedStratifiedProject();
  const model = buildSelectionWorkbookModel(project, project.finalisedSnapshots[0]!, paperSideFigures(project.finalisedSnapshots[0]!), clock);

  it('counts the strata, the unassigned stratum included, and states their outcomes', () => {
    expect(model.selectionMemo.method).toBe('stratified');
    expect(model.selectionMemo.requestedSampleSize).toBe(2);
    expect(model.selectionMemo.stratifiedResidualRequestedCounts.map((count) => count.stratumId)).toEqual(['S-LOW', 'S-HIGH', 'S-REST']);
    expect(model.selectionMemo.musDerivation).toBeNull();
    expect(model.selectionMemo.completenessPopulation).toBeNull();
    const strata = model.populationSummary.filter((row) => row.summaryType === 'stratum');
    // These units carry no exposure, so no stratum's amount can be found again: each is left empty.
    const unknown =
      'Population and eligible amounts are left empty: the run does not record which units this stratum held, ' +
      'and they could not be found again from the finalised population.';
    expect(strata.map((row) => [row.label, row.excludedItems, row.populationAmount, row.selectedAmount, row.notes])).toEqual([
      ['Below 1,000', 0, null, '300.5', unknown],
      ['From 1,000', 0, null, '1200.00', unknown],
      ['Unassigned', 0, null, '0', `Requested-count shortfall: 2. ${unknown}`],
    ]);
    expect(model.selectedItems.map((item) => [item.stratum, item.selectionReasons])).toEqual([
      ['S-HIGH', ['Draw 1 using sha256-counter-fisher-yates-v1 in S-HIGH']],
      ['S-LOW', ['Draw 2 using sha256-counter-fisher-yates-v1 in S-LOW', 'Risk score 7 met user threshold 5']],
    ]);
  });
});

describe('the model builder refuses', () => {
  it.each([
    [
      'a run that is not finalised',
      (p: ReturnType<typeof monetaryUnitProject>) => {
        p.finalisedSnapshots[0]!.sampleRun.state = 'preview';
      },
      'Only an immutable finalised Quarrow run can be exported.',
    ],
    [
      'a selected unit missing from the population',
      (p: ReturnType<typeof monetaryUnitProject>) => {
        p.finalisedSnapshots[0]!.population.units.splice(1, 1);
      },
      "Finalised selected unit 'U-2' is absent from the frozen population.",
    ],
    [
      'a unit without lines',
      (p: ReturnType<typeof monetaryUnitProject>) => {
        p.finalisedSnapshots[0]!.population.units[2]!.underlyingLines = [];
      },
      "Selected unit 'U-3' has no underlying source line.",
    ],
  ])('%s', (_name, spoil, message) => {
    const project = monetaryUnitProject();
    spoil(project);
    expect(() => buildSelectionWorkbookModel(project, project.finalisedSnapshots[0]!, paperSideFigures(project.finalisedSnapshots[0]!), clock)).toThrow(message);
  });

  it('figures derived of another run', () => {
    const project = monetaryUnitProject();
    const other = paperSideFigures(monetaryUnitProject('RUN-2025-002').finalisedSnapshots[0]!);
    expect(() => buildSelectionWorkbookModel(project, project.finalisedSnapshots[0]!, other, clock)).toThrow(
      "The paper's figures are of snapshot audit-snapshot:RUN-2025-002, not of run RUN-2025-001 (audit-snapshot:RUN-2025-001).",
    );
  });
});

describe('a monetary-unit run with no residual left to sample', () => {
  // Every exposed unit was tested in full: the run records no plan and says why.
  const NOTHING_LEFT =
    'No residual left to sample: every unit with a positive exposure is tested in full as a key, risk-targeted or ' +
    'manually added item, so monetary-unit sampling drew no representative items.';

  it('prints its items, no derivation and no planned size, and carries the reason among the warnings', () => {
    const project = monetaryUnitProject();
    const snapshot = project.finalisedSnapshots[0]!;
    const { musPlan: _unused, ...run } = snapshot.sampleRun;
    const bare = {
      ...snapshot,
      sampleRun: { ...run, issues: [...run.issues, { code: 'no_residual_to_sample' as const, message: NOTHING_LEFT, affectedUnitIds: [] }] },
    };
    const model = buildSelectionWorkbookModel({ ...project, finalisedSnapshots: [bare] }, bare, paperSideFigures(bare), clock);
    expect(model.selectionMemo.method).toBe('monetary_unit');
    expect(model.selectionMemo.requestedSampleSize).toBe(0);
    expect(model.selectionMemo.musDerivation).toBeFalsy();
    expect(model.selectionMemo.outstandingWarnings).toContain(NOTHING_LEFT);
    expect(model.selectedItems).toHaveLength(3);
    expect(checkSelectionWorkbookModel(model).ok).toBe(true);
  });
});

describe('the model check', () => {
  it('passes a sound model with its overall row', () => {
    const check = checkSelectionWorkbookModel(singleModel());
    expect(check).toMatchObject({ ok: true, overall: { summaryType: 'overall', selectedItems: 3 } });
  });

  it('takes 10.5 and 10.50 as the same amount', () => {
    const model = singleModel();
    model.populationSummary[0]!.selectedAmount = '1500.5000';
    expect(checkSelectionWorkbookModel(model).ok).toBe(true);
  });

  it.each<[string, (model: SelectionWorkbookModel) => void, string]>([
    ['no overall row', (m) => void (m.populationSummary[0]!.summaryType = 'category'), 'Population summary must contain exactly one overall row.'],
    ['two overall rows', (m) => void (m.populationSummary[1]!.summaryType = 'overall'), 'Population summary must contain exactly one overall row.'],
    ['an item count that differs', (m) => void m.selectedItems.pop(), 'Selected item reconciliation failed: summary 3, rows 2.'],
    ['an amount that differs', (m) => void (m.selectedItems[0]!.amount = '1200.01'), 'Selected amount reconciliation failed: summary 1500.50, rows 1500.51.'],
    ['an amount that is no decimal', (m) => void (m.selectedItems[0]!.amount = '12,00'), 'Invalid canonical decimal string in finalised evidence: 12,00'],
    ['a negative requested size', (m) => void (m.selectionMemo.requestedSampleSize = -1), 'Requested representative residual sample size must be a non-negative integer.'],
    [
      'a fractional stratum count',
      (m) => {
        m.selectionMemo.method = 'stratified';
        m.selectionMemo.stratifiedResidualRequestedCounts = [{ stratumId: 'S-1', stratumName: 'One', requestedCount: 1.5 }];
      },
      'Stratified residual requested count must be a non-negative integer: S-1.',
    ],
    [
      'strata that do not add up',
      (m) => {
        m.selectionMemo.method = 'stratified';
        m.selectionMemo.stratifiedResidualRequestedCounts = [{ stratumId: 'S-1', stratumName: 'One', requestedCount: 2 }];
      },
      'Stratified residual requested counts do not reconcile: 2 strata, 3 aggregate.',
    ],
    [
      'strata under another method',
      (m) => void (m.selectionMemo.stratifiedResidualRequestedCounts = [{ stratumId: 'S-1', stratumName: 'One', requestedCount: 3 }]),
      'Stratified residual requested counts are only valid for a stratified selection method.',
    ],
    ['a year end that is no date', (m) => void (m.project.financialYearEnd = '31/12/2024'), 'Financial year end must be an ISO date (yyyy-mm-dd): 31/12/2024'],
    ['a finalisation time that is no instant', (m) => void (m.selectionMemo.finalisedAt = '2025-03-04'), 'Selection finalised at must be an ISO date-time: 2025-03-04'],
    ['a generation time that is no instant', (m) => void (m.generatedAt = 'now'), 'Workbook generated at must be an ISO date-time: now'],
    ['a run ID read as a formula', (m) => void (m.selectionMemo.runId = ' -RUN-1'), runIdRefusal(' -RUN-1')!],
  ])('fails on %s', (_name, spoil, message) => {
    const model = singleModel();
    spoil(model);
    expect(checkSelectionWorkbookModel(model)).toEqual({ ok: false, message });
  });

  it('lets an empty year end pass and says how out of a formula-like run ID', () => {
    const model = singleModel();
    model.project.financialYearEnd = '';
    expect(checkSelectionWorkbookModel(model).ok).toBe(true);
    expect(runIdRefusal('RUN-1')).toBeNull();
    expect(runIdRefusal('=RUN')).toMatch(/Reopen the selection and finalise it again under a run ID that starts with a letter or digit\.$/);
  });
});
