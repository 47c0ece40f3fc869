// Hand-made finalised projects, shaped as the native side writes them: a monetary-unit single
// run, a paired stratified run whose credit side was skipped, and a paired stratified run whose
// bands miss a unit on each side, each with the figures the native side gives its working paper.
// Tests, the window test and the benchmark all start from these.
// They hold what the working paper reads (sketches), and keep a few values the native side would
// not write, which the paper's expected texts were made from.

import type {
  AuditProject,
  FinalisedSelectionSnapshot,
  ImportedRow,
  PopulationLine,
  PopulationUnit,
  ProjectHistoryEvent,
  RiskMatchCategory,
  RiskRuleConfig,
  SampleRun,
  SamplingMethod,
  SelectedUnit,
  SelectionCategory,
  SelectionReason,
  PaperSideFigures,
  SkippedSide,
  WorkingPaperFigures,
} from '../api/records';

// A test builds only the part of a record the code under test reads; the page's records are
// closed, so a partial one says so here rather than by a cast at each use. Defined here, not
// imported: the window tests load this module on its own, so it may import types only.

/** A record with any member left out, at any depth; what is given keeps its type. */
export type Sketch<T> = T extends readonly (infer E)[]
  ? Sketch<E>[]
  : T extends object
    ? { [K in keyof T]?: Sketch<T[K]> }
    : T;

/** The sketch taken as the whole record: only for code that reads no member the sketch leaves out. */
export function sketch<T>(value: Sketch<T>): T {
  return value as T;
}

/**
 * A value the native side never writes where it stands (null for a text, a retired code), kept in
 * a test that shows how the page copes with it.
 */
export function offWire<T>(value: unknown): T {
  return value as T;
}

const FINGERPRINT = (letter: string) => letter.repeat(64);
export const FILE_NAME = 'Client GL 2025.xlsx';
export const SHEET = 'Ledger';
export const FINALISED_AT = '2025-03-04T09:30:15.123456789Z';

export interface LineSpec {
  row: number;
  amount: string | null;
  description?: string | null;
  date?: string;
  account?: string | null;
  accountName?: string | null;
  document?: string | null;
  journal?: string | null;
  currency?: string | null;
  classification?: ImportedRow['classification'];
  issues?: ImportedRow['issues'];
  excludedBecause?: string;
}

export function importedRow(spec: LineSpec): ImportedRow {
  const signed = spec.amount;
  return {
    identity: {
      workbookFingerprint: FINGERPRINT('a'),
      sheetName: SHEET,
      originalRowNumber: spec.row,
      continuationRows: [],
      normalizedRowId: `row-${spec.row}`,
    },
    originalMappedValues: [],
    normalized: {
      dates: spec.date === undefined ? { transaction: '2025-01-15' } : spec.date === '' ? {} : { transaction: spec.date },
      journalNumber: spec.journal ?? null,
      documentNumber: spec.document === undefined ? `INV-${spec.row}` : spec.document,
      batchNumber: null,
      description: spec.description === undefined ? `Sale ${spec.row}` : spec.description,
      accountCode: spec.account === undefined ? '4000' : spec.account,
      accountName: spec.accountName ?? 'Revenue',
      counterparty: null,
      counterpartyCode: null,
      preparer: null,
      sourceType: null,
      branch: null,
      costCentre: null,
      currency: spec.currency === undefined ? 'GBP' : spec.currency,
      runningBalance: null,
      customGroupKey: null,
      customRisk: {},
      amount:
        signed === null
          ? null
          : {
              signConvention: 'debit_positive',
              signed,
              absolute: signed.replace('-', ''),
              debit: signed.startsWith('-') ? '0' : signed,
              credit: signed.startsWith('-') ? signed.slice(1) : '0',
            },
    },
    issues: spec.issues ?? [],
    userExclusionDecision: spec.excludedBecause
      ? { rowNumber: spec.row, reason: spec.excludedBecause, actor: 'Ana Preparer', decidedAt: '2025-03-01T10:00:00Z' }
      : null,
    structuralInclusionOverride: null,
    classification: spec.classification ?? 'ready',
  };
}

function unit(unitId: string, lines: ImportedRow[]): PopulationUnit {
  return sketch<PopulationUnit>({ unitId, groupKey: unitId, underlyingLines: lines, metrics: {} });
}

function selected(
  unitId: string,
  exposure: string,
  categories: SelectionCategory[],
  reasons: SelectionReason[],
): SelectedUnit {
  return { unitId, primaryCategory: categories[0]!, categories, reasons, absoluteExposure: exposure, underlyingSourceRows: [] };
}

const coverage = (count: number, value: string) => ({ unitCount: count, absoluteValue: value });

interface SnapshotParts {
  runId: string;
  rows: ImportedRow[];
  units: Sketch<PopulationUnit>[];
  selectedUnits: SelectedUnit[];
  method: Sketch<SamplingMethod>;
  musPlan?: FinalisedSelectionSnapshot['sampleRun']['musPlan'];
  strata?: FinalisedSelectionSnapshot['selectionPreview']['strata'];
  signScope?: 'debits' | 'credits' | 'all';
  pairId?: string;
  completeness?: string | null;
  finalisedAt?: string;
}

export function snapshotOf(parts: SnapshotParts): FinalisedSelectionSnapshot {
  const finalisedAt = parts.finalisedAt ?? FINALISED_AT;
  const rules: RiskRuleConfig[] = [
    {
      control: {
        ruleId: 'R-KEY',
        version: '1',
        name: 'Key items',
        purpose: 'Everything above performance materiality',
        active: true,
        points: 10,
        priority: 1,
        selectionBehavior: 'risk_targeted' as const,
        changedBy: 'Ana Preparer',
        changedAt: '2025-03-01T10:00:00Z',
      },
      definition: { kind: 'individually_significant', absoluteThreshold: '1000' },
    },
    {
      control: {
        ruleId: 'R-WKND',
        version: '1',
        name: 'Weekend postings',
        purpose: '',
        active: true,
        points: 3,
        priority: 2,
        selectionBehavior: 'flag_only' as const,
        changedBy: 'Ana Preparer',
        changedAt: '2025-03-01T10:00:00Z',
      },
      definition: { kind: 'weekend', dateField: 'transaction' },
    },
  ];
  const firstUnit = parts.units[0]!;
  const secondUnit = parts.units[1] ?? firstUnit;
  const match = (
    ruleId: string,
    ruleName: string,
    category: RiskMatchCategory,
    reason: string,
    rows = [] as Sketch<PopulationLine>[],
  ) => ({
    ruleId,
    ruleVersion: '1',
    ruleName,
    category,
    points: 3,
    priority: 1,
    reason,
    evidence: {},
    affectedSourceRows: rows.map((row) => row.identity!),
  });
  const unitAssessments = [
    {
      unitId: firstUnit.unitId,
      totalScore: 13,
      matches: [
        match('R-KEY', 'Key items', 'individually_significant', 'Amount 1200.00 at or above 1000', [firstUnit.underlyingLines![0]!]),
        match('R-WKND', 'Weekend postings', 'flag_only', 'Posted on a Saturday'),
      ],
    },
    { unitId: secondUnit.unitId, totalScore: 3, matches: [match('R-GONE', 'Retired rule', 'flag_only', 'Kept from an older rule')] },
  ];
  const previewStrata = parts.strata ?? [];
  const run: Sketch<SampleRun> = {
    sampleRunVersion: 'audit-sample-run-v2',
    importVersion: 'audit-import-preflight-v3',
    populationVersion: 'audit-population-v4',
    riskEngineVersion: 'audit-risk-engine-v3',
    selectionEngineVersion: 'sha256-counter-fisher-yates-v1',
    state: 'finalised' as const,
    runId: parts.runId,
    revision: 1,
    priorRunId: null,
    actor: 'Ana Preparer',
    finalisedAt,
    sourceWorkbookFingerprint: FINGERPRINT('a'),
    sheetName: SHEET,
    mappingFingerprint: FINGERPRINT('b'),
    importDecisions: { userExclusions: [], structuralInclusionOverrides: [] },
    populationFingerprint: FINGERPRINT('c'),
    riskConfigFingerprint: FINGERPRINT('d'),
    methodologyFingerprint: FINGERPRINT('e'),
    samplingPlanFingerprint: FINGERPRINT('f'),
    selectionFingerprint: FINGERPRINT('1'),
    seed: FINGERPRINT('2'),
    samplingUnit: 'line',
    coverage: {} as never,
    ...(parts.musPlan ? { musPlan: parts.musPlan } : {}),
    selectedUnits: parts.selectedUnits,
    strata: previewStrata,
    exclusions: { structuralRows: 1, userExcludedRows: 1, blockedRowsNotAdmitted: 1, unassignedResidualUnits: offWire(0) },
    issues: [{ code: offWire('shortfall'), message: 'Requested size exceeded the residual population', affectedUnitIds: [] }],
    firmPolicyOverride: null,
    disclaimer: 'Selection evidence only; no audit conclusion is expressed.',
    recordFingerprint: FINGERPRINT('3'),
  };
  const selectionCoverage = {
    individuallySignificant: coverage(1, '1200.00'),
    riskTargeted: coverage(1, '1200.00'),
    representativeSelected: coverage(parts.selectedUnits.length - 1, '300.5'),
    manualAdditions: coverage(0, '0'),
  };
  run.coverage = selectionCoverage as never;
  return sketch<FinalisedSelectionSnapshot>({
    snapshotVersion: 'audit-finalised-snapshot-v1',
    snapshotId: `audit-snapshot:${parts.runId}`,
    projectRevision: 1,
    finalisedAt,
    finalisedBy: 'Ana Preparer',
    projectDetails: {
      glSourceDescription: 'Client general ledger',
      accountOrCycle: 'Revenue',
      auditObjective: 'Revenue recorded occurred',
      completenessPopulationDescription: parts.completeness === undefined ? 'Sales invoices register' : parts.completeness,
    },
    engagement: {
      engagementId: 'eng-1',
      engagementRevision: 3,
      details: {
        entityName: 'Société Générale — Café Ltd',
        financialYearEnd: '2024-12-31',
        engagementReference: 'ENG-2024',
        preparer: 'Ana Preparer',
        reviewer: null,
        overallMateriality: '50000',
        performanceMateriality: '37500',
      },
      accountId: 'revenue',
      accountName: 'Revenue',
      samplingUnitDescription: 'One invoice line',
      completenessConsideration: 'Cut-off tested separately',
      misstatementDefinition: 'Any difference to the invoice',
      specificMateriality: '37500',
      specificMaterialitySource: { source: 'inherited' },
      judgements: [
        { assertion: 'existence_and_occurrence', rmm: 'high', assuranceObtained: 'low' },
        { assertion: 'completeness', rmm: 'medium', assuranceObtained: 'none' },
      ],
    },
    acceptedImport: {
      acceptedImportVersion: 'audit-accepted-import-v1',
      acceptedAt: '2025-03-01T10:00:00Z',
      acceptedBy: 'Ana Preparer',
      fullImportFingerprint: FINGERPRINT('4'),
      import: {
        importVersion: 'audit-import-preflight-v3',
        fileName: FILE_NAME,
        workbookFingerprint: FINGERPRINT('a'),
        sheetName: SHEET,
        headerRow: 1,
        mapping: {
          amount: { mode: 'debit_credit', debitColumn: 4, creditColumn: 5, sign: 'debit_positive' },
          transactionDate: 0,
          postingDate: null,
          documentDate: null,
          journalNumber: null,
          documentNumber: 2,
          batchNumber: null,
          description: 3,
          accountCode: 1,
          accountName: null,
          counterparty: null,
          counterpartyCode: null,
          preparer: null,
          sourceType: null,
          branch: null,
          costCentre: null,
          currency: 9,
          runningBalance: null,
          customGroupKey: null,
          customRiskColumns: { 'Risk flag': 6 },
        },
        conventions: { decimal: { decimalSeparator: '.', thousandsSeparator: ',' }, acceptedCurrencyTokens: [], dates: {} },
        headerValues: [
          { kind: 'text', raw: 'Date', formula: null },
          { kind: 'text', raw: 'Account', formula: null },
          { kind: 'text', raw: 'Invoice', formula: null },
          { kind: 'text', raw: '=Description', formula: null },
          { kind: 'text', raw: 'Debit', formula: null },
          { kind: 'text', raw: 'Credit', formula: 'UPPER("credit")' },
          { kind: 'empty', raw: offWire(null), formula: null },
        ],
        mappingFingerprint: FINGERPRINT('b'),
        mappedFields: [],
        requirements: { samplingUnit: 'line', requireDescriptionOrReference: true },
        decisions: { userExclusions: [], structuralInclusionOverrides: [] },
        rows: parts.rows,
        summary: {},
        dateDistributionByMonth: {},
      },
    },
    populationDefinition: {
      samplingUnit: 'line',
      sourceScope: 'account_or_filtered_extract',
      requestFullGlBalanceCheck: false,
      controlTotal: { availability: 'unavailable' },
      accountCodes: ['4000'],
      signScope: parts.signScope ?? 'all',
    },
    population: {
      populationVersion: 'audit-population-v4',
      importVersion: 'audit-import-preflight-v3',
      populationFingerprint: FINGERPRINT('c'),
      sourceWorkbookFingerprint: FINGERPRINT('a'),
      sheetName: SHEET,
      headerRow: 1,
      mappingFingerprint: FINGERPRINT('b'),
      samplingUnit: 'line',
      bridge: {
        sourceRows: { rowCount: parts.rows.length, absoluteMonetaryValue: '9000.75' },
        structuralExclusions: { rowCount: 1, absoluteMonetaryValue: '10' },
        userExclusions: { rowCount: 1, absoluteMonetaryValue: '0.5' },
        blockedRowsNotAdmitted: { rowCount: 1, absoluteMonetaryValue: '2.00' },
        eligibleRows: { rowCount: parts.units.length, absoluteMonetaryValue: '8988.25' },
      },
      balanceCheck: { status: 'not_applicable_to_account_extract' },
      controlTotal: { status: offWire('none_available') },
      units: parts.units,
    },
    riskConfig: {
      configVersion: 'audit-risk-config-v1',
      methodology: {
        auditObjective: 'Revenue recorded occurred',
        assertions: ['existence_and_occurrence'],
        assessedRiskLevel: 'elevated',
        riskAssessmentReason: 'New billing system',
        controlsRelianceBasis: 'None',
        materiality: '50000',
        performanceMateriality: '37500.125',
        expectedMisstatement: null,
        sampleSizeBasis: 'Firm table B',
        approvedMethodologySource: 'Firm audit manual 4.2',
      },
      rules,
    },
    samplingPlan: {
      planVersion: 'audit-sampling-plan-v1',
      seed: FINGERPRINT('2'),
      algorithm: 'sha256_counter_fisher_yates_v1',
      method: parts.method,
      riskScoreTargetThreshold: null,
      manualAdditions: [],
    },
    selectionPreview: {
      state: 'finalised',
      selectionFingerprint: FINGERPRINT('1'),
      coverage: selectionCoverage,
      selectedUnits: parts.selectedUnits,
      strata: previewStrata,
      riskEvaluation: { unitAssessments },
    },
    sampleRun: run,
    ...(parts.pairId ? { pairId: parts.pairId } : {}),
    snapshotFingerprint: FINGERPRINT('5'),
  });
}

const HISTORY: Sketch<ProjectHistoryEvent>[] = [
  { sequence: 1, kind: 'created', at: '2025-03-01T09:00:00Z', actor: 'Ana Preparer', projectRevision: 1, note: 'Project created.' },
  {
    sequence: 2,
    kind: 'row_excluded',
    at: '2025-03-01T10:00:00.5Z',
    actor: 'Ana Preparer',
    projectRevision: 1,
    note: 'Row excluded.',
    rowNumber: 7,
  },
  {
    sequence: 3,
    kind: 'selection_finalised',
    at: FINALISED_AT,
    actor: '=Ana',
    projectRevision: 1,
    note: 'Selection finalised.',
    runId: 'RUN-OLD',
  },
];

export function projectOf(snapshots: FinalisedSelectionSnapshot[]): AuditProject {
  const first = snapshots[0]!;
  return sketch<AuditProject>({
    schemaVersion: 8,
    projectId: 'proj-revenue',
    revision: 1,
    status: 'finalised',
    details: first.projectDetails,
    engagement: first.engagement,
    finalisedSnapshots: snapshots,
    history: HISTORY,
  });
}

/** The rows of the single run's import: selected lines, a line kept out three ways, a review row. */
export function singleRunRows(): ImportedRow[] {
  return [
    importedRow({ row: 2, amount: '1200.00', description: '=SUM(A1)' }),
    importedRow({ row: 3, amount: '-12.345', description: '  +44 extra', date: '2025-02-01' }),
    importedRow({ row: 4, amount: null, description: '-5 units', date: '', account: null, accountName: 'Sales', document: null, journal: 'J-9', currency: null }),
    importedRow({ row: 5, amount: '90071992547409.92', description: '@home' }),
    importedRow({
      row: 6,
      amount: '10',
      classification: 'structural_excluded',
      issues: [{ code: offWire('subtotal_row'), severity: 'structural', field: null, message: 'Looks like a subtotal' }],
    }),
    importedRow({ row: 7, amount: '0.5', classification: 'user_excluded', excludedBecause: 'Intercompany recharge' }),
    importedRow({
      row: 8,
      amount: null,
      classification: 'blocked',
      issues: [
        { code: offWire('unreadable_amount'), severity: 'blocked', field: 'debit_amount', message: 'Debit is not a number' },
        { code: offWire('custom_value_missing'), severity: 'review', field: { custom_risk: 'Risk flag' }, message: 'Risk flag is blank' },
      ],
    }),
  ];
}

/** A monetary-unit run over four line units; unit U-2 holds two lines. */
export function monetaryUnitProject(runId = 'RUN-2025-001'): AuditProject {
  const rows = singleRunRows();
  const units = [unit('U-1', [rows[0]!]), unit('U-2', [rows[1]!, rows[2]!]), unit('U-3', [rows[3]!])];
  const hit = (intervalNumber: number, certain: boolean): SelectionReason => ({
    reason_type: 'monetary_unit_hit',
    intervalNumber,
    monetaryUnit: '812.5',
    samplingInterval: '1000.00',
    randomStart: '312.5',
    certain,
  });
  const snapshot = snapshotOf({
    runId,
    rows,
    units,
    method: { method: 'monetary_unit_sampling', judgement: {} },
    musPlan: {
      engineVersion: 'audit-mus-engine-v1',
      policyVersion: 'audit-mus-factors-v1',
      assertionFactors: [
        {
          assertion: 'existence_and_occurrence',
          rmm: 'high',
          assuranceObtained: 'low',
          rmmFactor: '3.0',
          assuranceFactor: '0.5',
          netFactor: '2.5',
          clampedAtZero: false,
        },
        {
          assertion: 'completeness',
          rmm: 'low',
          assuranceObtained: 'high',
          rmmFactor: '1.0',
          assuranceFactor: '2.0',
          netFactor: '0',
          clampedAtZero: true,
        },
      ],
      overallRiskFactor: '1.2350',
      specificMateriality: '37500',
      populationAmount: '8988.25',
      samplingInterval: '30364.78',
      sampleSize: 3,
    },
    selectedUnits: [
      selected('U-1', '1200.00', ['individually_significant', 'risk_targeted'], [
        {
          reason_type: 'risk_rule',
          matched: {
            ruleId: 'R-KEY',
            ruleVersion: '1',
            ruleName: 'Key items',
            category: 'individually_significant',
            points: 10,
            priority: 1,
            reason: 'Amount 1200.00 at or above 1000',
            evidence: {},
            affectedSourceRows: [],
          },
        },
        {
          reason_type: 'risk_rule',
          matched: {
            ruleId: 'R-KEY',
            ruleVersion: '1',
            ruleName: 'Key items',
            category: 'risk_targeted',
            points: 10,
            priority: 1,
            reason: 'Also risk-targeted',
            evidence: {},
            affectedSourceRows: [],
          },
        },
        hit(1, true),
      ]),
      selected('U-2', '300.5', ['representative'], [hit(2, false)]),
      selected('U-3', '0', ['manual_addition'], [
        { reason_type: 'manual_addition', actor: 'Ana Preparer', reason: 'Largest customer', addedAt: '2025-03-02T10:00:00Z' },
      ]),
    ],
  });
  return projectOf([snapshot]);
}

/**
 * A paired stratified run: the debit side drawn, the credit side skipped for want of credits, with
 * the skipped side as the paired finalisation reported it.
 */
export function pairedStratifiedProject(): { project: AuditProject; skippedSides: SkippedSide[] } {
  const rows = singleRunRows();
  const units = [unit('U-1', [rows[0]!]), unit('U-2', [rows[1]!, rows[2]!])];
  const snapshot = snapshotOf({
    runId: 'RUN-DR-7',
    rows,
    units,
    signScope: 'debits',
    pairId: 'PAIR-1',
    completeness: null,
    method: {
      method: 'stratified',
      strata: [
        { stratumId: 'S-LOW', name: 'Below 1,000', membership: { membership: 'amount_band' }, requestedSize: 1 },
        { stratumId: 'S-HIGH', name: 'From 1,000', membership: { membership: 'amount_band' }, requestedSize: 1 },
      ],
      unassigned: { policy: 'sample_as_stratum', stratumId: 'S-REST', name: 'Unassigned', requestedSize: 0 },
    },
    strata: [
      {
        stratumId: 'S-LOW',
        name: 'Below 1,000',
        availableCount: 1,
        requestedCount: 1,
        selectedCount: 1,
        shortfall: 0,
        selectedUnitIds: ['U-2'],
        selectedAbsoluteValue: '300.5',
      },
      {
        stratumId: 'S-HIGH',
        name: 'From 1,000',
        availableCount: 1,
        requestedCount: 1,
        selectedCount: 1,
        shortfall: 0,
        selectedUnitIds: ['U-1'],
        selectedAbsoluteValue: '1200.00',
      },
      {
        stratumId: 'S-REST',
        name: 'Unassigned',
        availableCount: 0,
        requestedCount: 0,
        selectedCount: 0,
        shortfall: 2,
        selectedUnitIds: [],
        selectedAbsoluteValue: '0',
      },
    ],
    selectedUnits: [
      selected('U-1', '1200.00', ['representative'], [
        { reason_type: 'random_draw', algorithmVersion: 'sha256-counter-fisher-yates-v1', stratumId: 'S-HIGH', drawIndex: 1 },
      ]),
      selected('U-2', '300.5', ['representative'], [
        { reason_type: 'random_draw', algorithmVersion: 'sha256-counter-fisher-yates-v1', stratumId: 'S-LOW', drawIndex: 2 },
        { reason_type: 'risk_score_threshold', score: 7, userThreshold: 5 },
      ]),
    ],
  });
  return {
    project: projectOf([snapshot]),
    skippedSides: [
      {
        side: 'Credits',
        reason:
          'No Credits population: No eligible row carries a movement on the credits only side for these accounts. ' +
          'An empty population would sample nothing and read as a clean result.',
      },
    ],
  };
}

/** A line unit with its exposure, as the population states it. */
function exposedUnit(unitId: string, line: ImportedRow): PopulationUnit {
  return sketch<PopulationUnit>({
    unitId,
    groupKey: unitId,
    underlyingLines: [line],
    metrics: { absoluteExposure: line.normalized.amount!.absolute },
  });
}

const drawn = (unitId: string, exposure: string, stratumId: string, drawIndex: number) =>
  selected(unitId, exposure, ['representative'], [
    { reason_type: 'random_draw', algorithmVersion: 'sha256-counter-fisher-yates-v1', stratumId, drawIndex },
  ]);

/**
 * A paired stratified run whose bands stop at 20 000 and whose plan excludes what they miss: on
 * the debit side a posting of exactly 20 000.00 (the band's open end), on the credit side a sale
 * of 24 376.51. Each side's run records its unit as an unassigned residual unit with the issue
 * that says so.
 */
export function stratifiedGapProject(): AuditProject {
  const rows = [
    importedRow({ row: 2, amount: '1200.00' }),
    importedRow({ row: 3, amount: '15000.00' }),
    importedRow({ row: 4, amount: '20000.00', description: 'Year-end accrual' }),
    importedRow({ row: 5, amount: '30000.00' }),
    importedRow({ row: 6, amount: '-24376.51', description: 'Sale to Northwind', document: 'INV-9001' }),
    importedRow({ row: 7, amount: '-800.00' }),
    importedRow({
      row: 8,
      amount: '10',
      classification: 'structural_excluded',
      issues: [{ code: offWire('subtotal_row'), severity: 'structural', field: null, message: 'Looks like a subtotal' }],
    }),
  ];
  const method: SamplingMethod = {
    method: 'stratified',
    strata: [
      { stratumId: 'S-HIGH', name: 'From 10,000', membership: { membership: 'amount_band', minimumInclusive: '10000', maximumExclusive: '20000' }, requestedSize: 1 },
      { stratumId: 'S-LOW', name: 'Below 10,000', membership: { membership: 'amount_band', minimumInclusive: null, maximumExclusive: '10000' }, requestedSize: 1 },
    ],
    unassigned: { policy: 'exclude_with_issue' },
  };
  const outcome = (stratumId: string, name: string, availableCount: number, ids: string[], value: string) => ({
    stratumId,
    name,
    availableCount,
    requestedCount: 1,
    selectedCount: ids.length,
    shortfall: 1 - ids.length,
    selectedUnitIds: ids,
    selectedAbsoluteValue: value,
  });
  const side = (
    signScope: 'debits' | 'credits',
    runId: string,
    units: PopulationUnit[],
    parts: Pick<SnapshotParts, 'strata' | 'selectedUnits'>,
    leftOut: string,
  ) => {
    const snapshot = snapshotOf({ runId, rows, units, method, signScope, pairId: 'PAIR-GAP', ...parts });
    snapshot.sampleRun.exclusions.unassignedResidualUnits = [leftOut];
    snapshot.sampleRun.issues = [
      {
        code: 'unassigned_residual_units',
        message: '1 residual units matched no explicit stratum and were not representative candidates.',
        affectedUnitIds: [leftOut],
      },
    ];
    return snapshot;
  };
  const debit = side(
    'debits',
    'RUN-GAP-DR',
    [exposedUnit('U-D1', rows[0]!), exposedUnit('U-D2', rows[1]!), exposedUnit('U-D3', rows[2]!), exposedUnit('U-D4', rows[3]!)],
    {
      strata: [outcome('S-HIGH', 'From 10,000', 1, ['U-D2'], '15000.00'), outcome('S-LOW', 'Below 10,000', 1, ['U-D1'], '1200.00')],
      selectedUnits: [
        drawn('U-D1', '1200.00', 'S-LOW', 1),
        drawn('U-D2', '15000.00', 'S-HIGH', 1),
        selected('U-D4', '30000.00', ['individually_significant'], []),
      ],
    },
    'U-D3',
  );
  const credit = side(
    'credits',
    'RUN-GAP-CR',
    [exposedUnit('U-C1', rows[4]!), exposedUnit('U-C2', rows[5]!)],
    {
      strata: [outcome('S-HIGH', 'From 10,000', 0, [], '0'), outcome('S-LOW', 'Below 10,000', 1, ['U-C2'], '800.00')],
      selectedUnits: [drawn('U-C2', '800.00', 'S-LOW', 1)],
    },
    'U-C1',
  );
  return projectOf([debit, credit]);
}

// ---- The working paper's figures of these projects, as the native side answers them ----------

/** A source line's identity as `importedRow` gives it. */
function identityOfRow(row: number) {
  return { workbookFingerprint: FINGERPRINT('a'), sheetName: SHEET, originalRowNumber: row, continuationRows: [], normalizedRowId: `row-${row}` };
}

/** The exact total of decimal texts, with at least two decimals, as the native side states amounts. */
function exactTotal(texts: readonly string[]): string {
  const scale = Math.max(2, ...texts.map((text) => (text.split('.')[1] ?? '').length));
  const total = texts.reduce((sum, text) => {
    const [whole, fraction = ''] = text.replace('-', '').split('.');
    const scaled = BigInt(whole! + fraction.padEnd(scale, '0'));
    return text.startsWith('-') ? sum - scaled : sum + scaled;
  }, 0n);
  const digits = (total < 0n ? -total : total).toString().padStart(scale + 1, '0');
  return `${total < 0n ? '-' : ''}${digits.slice(0, -scale)}.${digits.slice(-scale)}`;
}

const GAP_BOUNDS = 'From 10,000 from 10000 to under 20000; Below 10,000 from 0 to under 10000';
const inNoStratum = (exposure: string) =>
  `Exposure ${exposure} lies within no stratum's bounds (${GAP_BOUNDS}), so this unit was no candidate for the representative draw.`;

/**
 * One side's figures: a run's stored counts as they stand (strata in stored order, amounts the
 * units of a stratum hold unknown), or for the runs of the gap project what the native side says
 * of them: strata by their bounds with their amounts, and the unit in no stratum counted out of
 * the eligible figures.
 */
export function paperSideFigures(snapshot: FinalisedSelectionSnapshot): PaperSideFigures {
  const run = snapshot.sampleRun;
  const bridge = snapshot.population.bridge;
  const scope = snapshot.populationDefinition.signScope;
  const named = {
    snapshotId: snapshot.snapshotId,
    runId: run.runId,
    side: scope === 'credits' ? 'Credits' : scope === 'all' ? 'All lines' : 'Debits',
    otherSide: scope === 'credits' ? 'Debits' : scope === 'all' ? null : 'Credits',
    paired: snapshot.pairId !== null && snapshot.pairId !== undefined && snapshot.pairId !== '',
  };
  const stored: PaperSideFigures = {
    ...named,
    overall: {
      populationItems: bridge.sourceRows.rowCount,
      populationAmount: bridge.sourceRows.absoluteMonetaryValue,
      eligibleItems: snapshot.population.units.length,
      eligibleAmount: bridge.eligibleRows.absoluteMonetaryValue,
      excludedItems: bridge.structuralExclusions.rowCount + bridge.userExclusions.rowCount,
      excludedAmount: exactTotal([bridge.structuralExclusions.absoluteMonetaryValue, bridge.userExclusions.absoluteMonetaryValue]),
      blockedItems: bridge.blockedRowsNotAdmitted.rowCount,
      blockedAmount: bridge.blockedRowsNotAdmitted.absoluteMonetaryValue,
      selectedItems: run.selectedUnits.length,
      selectedAmount: exactTotal(run.selectedUnits.map((unit) => unit.absoluteExposure)),
    },
    residualCount: 0,
    residualAmount: '0.00',
    strata: run.strata.map((stratum) => ({
      stratumId: stratum.stratumId,
      name: stratum.name,
      memberCount: stratum.availableCount,
      memberAmount: null,
      requestedCount: stratum.requestedCount,
      selectedCount: stratum.selectedCount,
      selectedAmount: stratum.selectedAbsoluteValue,
      shortfall: stratum.shortfall,
    })),
    unassignedUnits: [],
    unassignedCount: 0,
    unassignedAmount: '0.00',
    unassignedRow: false,
    outsideAccounts: { items: 0, amount: '0.00' },
    otherSideLines: { items: 0, amount: '0.00' },
    noMovement: { items: 0, amount: '0.00' },
    noMovementRows: [],
  };
  const stratum = (stratumId: string, name: string, members: [number, string], drawn: [number, string], shortfall = 0) => ({
    stratumId,
    name,
    memberCount: members[0],
    memberAmount: members[1],
    requestedCount: 1,
    selectedCount: drawn[0],
    selectedAmount: drawn[1],
    shortfall,
  });
  const leftOut = (unitId: string, row: number, exposure: string) => ({
    unassignedUnits: [
      { unitId, amount: exposure, sourceRows: [identityOfRow(row)], matchedRuleIds: [], reasonCode: 'unassigned_residual_units', reason: inNoStratum(exposure) },
    ],
    unassignedCount: 1,
    unassignedAmount: exposure,
    unassignedRow: true,
  });
  switch (run.runId) {
    case 'RUN-GAP-DR':
      return {
        ...stored,
        overall: { ...stored.overall, eligibleItems: 3, eligibleAmount: '46200.00', excludedItems: 3, excludedAmount: '20010.50' },
        residualCount: 3,
        residualAmount: '36200.00',
        strata: [stratum('S-LOW', 'Below 10,000', [1, '1200.00'], [1, '1200.00']), stratum('S-HIGH', 'From 10,000', [1, '15000.00'], [1, '15000.00'])],
        ...leftOut('U-D3', 4, '20000.00'),
      };
    case 'RUN-GAP-CR':
      return {
        ...stored,
        overall: { ...stored.overall, eligibleItems: 1, eligibleAmount: '800.00', excludedItems: 3, excludedAmount: '24387.01' },
        residualCount: 2,
        residualAmount: '25176.51',
        strata: [stratum('S-LOW', 'Below 10,000', [1, '800.00'], [1, '800.00']), stratum('S-HIGH', 'From 10,000', [0, '0.00'], [0, '0.00'], 1)],
        ...leftOut('U-C1', 6, '24376.51'),
      };
    default:
      return stored;
  }
}

const FIXTURE_SKIPPED_SIDES: Record<string, SkippedSide[]> = {
  'PAIR-1': [
    {
      side: 'Credits',
      reason:
        'No Credits population: No eligible row carries a movement on the credits only side for these accounts. ' +
        'An empty population would sample nothing and read as a clean result.',
    },
  ],
};

/**
 * The figures the native side gives the paper of one of these projects: its last snapshot, or
 * every snapshot of its pair, with the sides the pair skipped.
 */
export function paperFiguresOf(project: AuditProject): WorkingPaperFigures {
  const last = project.finalisedSnapshots.at(-1);
  if (last === undefined) return { sides: [], skippedSides: [] };
  const pairId = last.pairId ? last.pairId : null;
  const snapshots = pairId === null ? [last] : project.finalisedSnapshots.filter((snapshot) => snapshot.pairId === pairId);
  return {
    ...(pairId === null ? {} : { pairId }),
    sides: snapshots.map(paperSideFigures),
    skippedSides: pairId === null ? [] : (FIXTURE_SKIPPED_SIDES[pairId] ?? []),
  };
}

/** The native command that derives the paper's figures, as these projects' figures answer it. */
export const fixtureFigures = {
  deriveWorkingPaperFigures: async (project: AuditProject): Promise<WorkingPaperFigures> => paperFiguresOf(project),
};
