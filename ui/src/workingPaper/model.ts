// The working paper's model: a plain record of texts, numbers and lists built from a project, one
// of its finalised snapshots and the figures the native side derived of that snapshot (strata,
// residual units, overall counts), which it lays out without working any of them out again. The
// sample packet carries the same record unchanged, so the member order here is also the packet's.

import type {
  AuditProject,
  FinalisedSelectionSnapshot,
  ImportedRow,
  MappedField,
  NormalizedAmount,
  PaperSideFigures,
  PaperStratumFigures,
  PopulationLine,
  PopulationUnit,
  SelectionIssue,
  SelectionReason,
  SourceIdentity,
} from '../api/records';
import { WorkbookError, humanise, type SourceReference } from './cells';
import { NO_RESIDUAL_TO_SAMPLE, drawOfShortfall, monetaryUnitReading, shortfallFigures } from '../lib/monetaryUnitReading';
import { namesInProse } from '../lib/prose';
import { parseCanonical, subtractDecimals } from '../lib/decimal';

export type Clock = () => Date;
export const systemClock: Clock = () => new Date();

export interface WorkbookProject {
  projectId: string;
  projectName: string;
  entityName: string;
  accountOrCycle: string;
  sourceGeneralLedger: string;
  engagementReference: string;
  financialYearEnd: string;
  currency: string;
  unitScale: string;
  preparer: string;
  reviewer: string | null;
  sourceWorkbookName: string;
  sourceWorksheetName: string;
  sourceWorkbookHash: string;
}

export interface StratifiedResidualCount {
  stratumId: string;
  stratumName: string;
  requestedCount: number;
}

export interface AssertionWorking {
  label: string;
  workings: string;
  note: string;
}

export interface MusDerivation {
  specificMateriality: string;
  assertionWorkings: AssertionWorking[];
  overallRiskFactor: string;
  populationAmount: string;
  samplingInterval: string;
  sampleSize: number;
  engineVersion: string;
  policyVersion: string;
}

export type SelectionMethodName = 'stratified' | 'random' | 'monetary_unit';

export interface SelectionMemo {
  runId: string;
  status: 'finalised';
  finalisedAt: string;
  finalisedSnapshotFingerprint: string;
  sampleRunRecordFingerprint: string;
  selectionFingerprint: string;
  populationFingerprint: string;
  mappingFingerprint: string;
  method: SelectionMethodName;
  requestedSampleSize: number;
  stratifiedResidualRequestedCounts: StratifiedResidualCount[];
  seed: string;
  algorithmVersion: string;
  auditObjective: string;
  assertions: string[];
  riskAssessment: string;
  riskAssessmentRationale: string;
  keyItemRule: string;
  riskTargetedRules: string[];
  sampleSizeBasis: string;
  samplingUnit: string;
  samplingUnitDescription: string;
  completenessConsideration: string;
  misstatementDefinition: string;
  musDerivation: MusDerivation | null;
  completenessPopulation: string | null;
  populationReconciliation: string;
  materiality: string | null;
  performanceMateriality: string | null;
  outstandingWarnings: string[];
  riskMethodology: string;
  selectionRationale: string;
  limitations: string;
  populationDefinition: string;
  exclusionPolicy: string;
}

export interface PopulationSummaryRow {
  /**
   * `unassigned`: the residual units the draw left out (in no stratum, or of no exposure in a
   * monetary-unit draw). The last three are eligible lines the side's population does not hold:
   * lines of accounts outside the section, the other side's lines and lines of no movement.
   */
  summaryType: 'overall' | 'category' | 'stratum' | 'unassigned' | 'outside_accounts' | 'other_side' | 'no_movement';
  label: string;
  populationItems: number;
  /** Null when the paper cannot know it (a stratum whose units it cannot tell); the notes say so. */
  populationAmount: string | null;
  eligibleItems: number;
  eligibleAmount: string | null;
  excludedItems: number;
  excludedAmount: string | null;
  blockedItems: number;
  blockedAmount: string;
  selectedItems: number;
  selectedAmount: string;
  notes: string | null;
}

export interface SelectedItem {
  selectionOrder: number;
  sampleReference: string;
  selectedItemId: string;
  populationItemId: string;
  selectionMethod: string;
  stratum: string | null;
  amount: string;
  currency: string;
  transactionDate: string | null;
  account: string | null;
  reference: string | null;
  description: string | null;
  categories: string[];
  overlappingRuleIds: string[];
  selectionReasons: string[];
  manualReason: string | null;
  underlyingLineCount: number;
  source: SourceReference;
}

export interface UnderlyingLine {
  selectedItemId: string;
  populationItemId: string;
  lineId: string;
  amount: string;
  currency: string;
  transactionDate: string | null;
  account: string | null;
  reference: string | null;
  description: string | null;
  categories: string[];
  overlappingRuleIds: string[];
  reasons: string[];
  source: SourceReference;
}

export interface RiskRuleMatchRow {
  ruleId: string;
  ruleName: string;
  category: string;
  riskLevel: string;
  ruleType: string;
  ruleDefinition: string;
  userMethodology: string;
  matchReason: string;
  populationItemId: string;
  selected: boolean;
  overlappingRuleIds: string[];
  source: SourceReference | null;
}

export interface MappingIssueRow {
  issueId: string;
  severity: string;
  issueType: string;
  sourceHeading: string | null;
  mappedField: string | null;
  userDecision: string | null;
  resolutionStatus: string;
  message: string;
  source: SourceReference;
}

export interface ExclusionRow {
  populationItemId: string;
  state: 'blocked' | 'excluded';
  reasonCode: string;
  reason: string;
  /** Null, with no source, only for a unit the run names and the population does not hold. */
  amount: string | null;
  currency: string;
  transactionDate: string | null;
  account: string | null;
  reference: string | null;
  description: string | null;
  categories: string[];
  matchedRuleIds: string[];
  source: SourceReference | null;
}

export interface AuditTrailRow {
  eventId: string;
  occurredAt: string;
  actor: string;
  action: string;
  runId: string;
  objectType: 'Audit project' | 'Source row';
  objectId: string;
  details: string;
  source: SourceReference | null;
}

export interface SelectionWorkbookModel {
  project: WorkbookProject;
  selectionMemo: SelectionMemo;
  populationSummary: PopulationSummaryRow[];
  selectedItems: SelectedItem[];
  underlyingLines: UnderlyingLine[];
  riskRulesAndMatches: RiskRuleMatchRow[];
  mappingAndImportIssues: MappingIssueRow[];
  exclusionsAndBlockedRows: ExclusionRow[];
  selectionRunAuditTrail: AuditTrailRow[];
  generatedAt: string;
}

const SOURCE_CURRENCY = 'Source currency';
const MIDDLE_DOT = ' · ';

function present(text: string | null | undefined): text is string {
  return text !== null && text !== undefined && text !== '';
}

function firstPresent(...texts: (string | null | undefined)[]): string | null {
  return texts.find(present) ?? null;
}

/** The fields a row of the ledger shows on every sheet that lists one; of a row not found, none but its currency. */
/**
 * A line's amount as the paper states it: its movement, debit less credit, so that a debit reads as
 * a debit on every sheet whichever sign the ledger's own column printed it with (the signed text
 * follows that sign). A line without an amount states 0.00; sides that are no plain decimals are
 * left to the money cell's own refusal, as the signed text would be.
 */
export function lineAmount(amount: NormalizedAmount | null | undefined): string {
  if (amount === null || amount === undefined) return '0.00';
  if (parseCanonical(amount.debit) === null || parseCanonical(amount.credit) === null) return amount.signed;
  return subtractDecimals(amount.debit, amount.credit);
}

function lineFacts(line: ImportedRow | PopulationLine | undefined) {
  if (line === undefined) {
    return { currency: SOURCE_CURRENCY, transactionDate: null, account: null, reference: null, description: null };
  }
  const normalized = line.normalized;
  return {
    currency: present(normalized.currency) ? normalized.currency : SOURCE_CURRENCY,
    transactionDate: firstPresent(normalized.dates?.transaction),
    account: firstPresent(normalized.accountCode, normalized.accountName),
    reference: firstPresent(normalized.documentNumber, normalized.journalNumber),
    description: normalized.description ?? null,
  };
}

function reasonText(reason: SelectionReason): string {
  switch (reason.reason_type) {
    case 'risk_rule':
      return reason.matched.reason;
    case 'risk_score_threshold':
      return `Risk score ${reason.score} met user threshold ${reason.userThreshold}`;
    case 'random_draw':
      return `Draw ${reason.drawIndex} using ${reason.algorithmVersion}${present(reason.stratumId) ? ` in ${reason.stratumId}` : ''}`;
    case 'monetary_unit_hit':
      return (
        `Monetary-unit hit ${reason.intervalNumber} at ${reason.monetaryUnit} ` +
        `(interval ${reason.samplingInterval}, random start ${reason.randomStart})` +
        (reason.certain ? '; at or above the interval, so selection was certain rather than random' : '')
      );
    case 'manual_addition':
      return `Manual addition by ${reason.actor}: ${reason.reason}`;
  }
}

function mappedFieldName(field: MappedField): string {
  return typeof field === 'string' ? humanise(field) : `Custom risk: ${field.custom_risk}`;
}

/** The memo's method name of a plan. */
function methodName(snapshot: FinalisedSelectionSnapshot): SelectionMethodName {
  const method = snapshot.samplingPlan.method.method;
  return method === 'stratified' || method === 'random' ? method : 'monetary_unit';
}

function requestedSize(snapshot: FinalisedSelectionSnapshot): {
  total: number;
  counts: StratifiedResidualCount[];
} {
  const method = snapshot.samplingPlan.method;
  if (method.method === 'random') return { total: method.requestedSize, counts: [] };
  if (method.method === 'stratified') {
    const counts = method.strata.map((stratum) => ({
      stratumId: stratum.stratumId,
      stratumName: stratum.name,
      requestedCount: stratum.requestedSize,
    }));
    if (method.unassigned.policy === 'sample_as_stratum') {
      counts.push({
        stratumId: method.unassigned.stratumId,
        stratumName: method.unassigned.name,
        requestedCount: method.unassigned.requestedSize,
      });
    }
    return { total: counts.reduce((sum, count) => sum + count.requestedCount, 0), counts };
  }
  return { total: snapshot.sampleRun.musPlan?.sampleSize ?? 0, counts: [] };
}

/**
 * An issue as the memo quotes it: the stored message byte for byte, and beside a monetary-unit
 * shortfall what it means, since its words count hits as items requested and items as available.
 */
function warningText(issue: SelectionIssue, monetaryUnit: boolean): string {
  if (!monetaryUnit || issue.code !== 'stratum_shortfall') return issue.message;
  const figures = shortfallFigures(issue.message);
  return figures === null ? issue.message : `${issue.message} What it means: ${monetaryUnitReading(drawOfShortfall(figures))}`;
}

/** The code under which the figures list the residual units the draw left out. */
export const UNASSIGNED_RESIDUAL_UNITS = 'unassigned_residual_units';

/** The memo's exclusion line: the rows not admitted, then the residual units the draw left out. */
function exclusionPolicy(snapshot: FinalisedSelectionSnapshot, figures: PaperSideFigures): string {
  const exclusions = snapshot.sampleRun.exclusions;
  const admitted =
    `${exclusions.structuralRows} structural rows, ${exclusions.userExcludedRows} user exclusions ` +
    `and ${exclusions.blockedRowsNotAdmitted} blocked rows were not admitted.`;
  const still = figures.noMovement.items;
  const neither =
    still === 0
      ? ''
      : ` ${still} line${still === 1 ? ' of no movement was' : 's of no movement were'} on neither side, so no ` +
        `population holds ${still === 1 ? 'it' : 'them'}; the Exclusions and Blocked Rows sheet lists ` +
        `${still === 1 ? 'it' : 'each'}.`;
  const left = figures.unassignedCount;
  if (left === 0) return admitted + neither;
  return (
    `${admitted}${neither} ${left} residual unit${left === 1 ? ' was' : 's were'} left out of the representative draw; ` +
    `the Exclusions and Blocked Rows sheet lists ${left === 1 ? 'it' : 'each'}.`
  );
}

function buildMemo(snapshot: FinalisedSelectionSnapshot, figures: PaperSideFigures): SelectionMemo {
  const run = snapshot.sampleRun;
  const methodology = snapshot.riskConfig.methodology;
  const rules = snapshot.riskConfig.rules;
  const population = snapshot.population;
  const monetaryUnit = methodName(snapshot) === 'monetary_unit';
  const issueMessages = run.issues.map((issue) => warningText(issue, monetaryUnit));
  const keyRules = rules
    .filter((rule) => rule.definition.kind === 'individually_significant')
    .map((rule) => `${rule.control.name}: ${JSON.stringify(rule.definition)}`);
  const requested = requestedSize(snapshot);
  const plan = run.musPlan ?? null;
  return {
    runId: run.runId,
    status: 'finalised',
    finalisedAt: run.finalisedAt,
    finalisedSnapshotFingerprint: snapshot.snapshotFingerprint,
    sampleRunRecordFingerprint: run.recordFingerprint,
    selectionFingerprint: run.selectionFingerprint,
    populationFingerprint: population.populationFingerprint,
    mappingFingerprint: snapshot.acceptedImport.import.mappingFingerprint,
    method: methodName(snapshot),
    requestedSampleSize: requested.total,
    stratifiedResidualRequestedCounts: requested.counts,
    seed: run.seed,
    algorithmVersion: run.selectionEngineVersion,
    auditObjective: snapshot.projectDetails.auditObjective,
    assertions: snapshot.engagement.judgements.map((judgement) => judgement.assertion),
    riskAssessment: methodology.assessedRiskLevel,
    riskAssessmentRationale: methodology.riskAssessmentReason,
    keyItemRule: keyRules.length > 0 ? keyRules.join(MIDDLE_DOT) : 'No individually significant rule configured',
    riskTargetedRules: rules
      .filter((rule) => rule.control.selectionBehavior === 'risk_targeted')
      .map((rule) => `${rule.control.name}: ${rule.control.purpose}`),
    sampleSizeBasis: methodology.sampleSizeBasis,
    samplingUnit: humanise(population.samplingUnit),
    // Missing texts read as empty, as the native side reads them.
    samplingUnitDescription: snapshot.engagement.samplingUnitDescription ?? '',
    completenessConsideration: snapshot.engagement.completenessConsideration ?? '',
    misstatementDefinition: snapshot.engagement.misstatementDefinition ?? '',
    musDerivation: plan && {
      specificMateriality: plan.specificMateriality,
      assertionWorkings: plan.assertionFactors.map((factor) => ({
        label: `${humanise(factor.assertion)} — RMM, assurance, net factor`,
        workings:
          `${humanise(factor.rmm)} (${factor.rmmFactor}) less ` +
          `${humanise(factor.assuranceObtained)} (${factor.assuranceFactor}) = ${factor.netFactor}`,
        note: factor.clampedAtZero
          ? 'Assurance exceeded the assessed risk, so the net factor was held at zero'
          : 'Risk factor net of assurance already obtained',
      })),
      overallRiskFactor: plan.overallRiskFactor,
      populationAmount: plan.populationAmount,
      samplingInterval: plan.samplingInterval,
      sampleSize: plan.sampleSize,
      engineVersion: plan.engineVersion,
      policyVersion: plan.policyVersion,
    },
    completenessPopulation: snapshot.projectDetails.completenessPopulationDescription ?? null,
    populationReconciliation:
      `Balance check: ${humanise(population.balanceCheck.status)}. ` +
      `Control total: ${humanise(population.controlTotal.status)}.`,
    materiality: methodology.materiality ?? null,
    performanceMateriality: methodology.performanceMateriality ?? null,
    outstandingWarnings: issueMessages,
    riskMethodology: [methodology.approvedMethodologySource, methodology.riskAssessmentReason]
      .filter(present)
      .join(MIDDLE_DOT),
    selectionRationale: methodology.sampleSizeBasis,
    limitations: [run.disclaimer, ...issueMessages].join(MIDDLE_DOT),
    populationDefinition:
      `${humanise(population.samplingUnit)} sampling units from ` +
      `${humanise(snapshot.populationDefinition.sourceScope)}; ${snapshot.projectDetails.auditObjective}`,
    exclusionPolicy: exclusionPolicy(snapshot, figures),
  };
}

const AMOUNT_UNKNOWN =
  'Population and eligible amounts are left empty: the run does not record which units this stratum held, ' +
  'and they could not be found again from the finalised population.';

/**
 * A stratum's row: its available units are its population and all eligible, none of them
 * excluded; those not drawn are counted in the notes, with the shortfall (on a monetary-unit side
 * in plain words, since it counts hits rather than items) and an amount that cannot be known.
 */
function stratumRow(snapshot: FinalisedSelectionSnapshot, stratum: PaperStratumFigures): PopulationSummaryRow {
  const amount = stratum.memberAmount ?? null;
  const notDrawn = Math.max(0, stratum.memberCount - stratum.selectedCount);
  const notes: string[] = [];
  if (notDrawn > 0) notes.push(`${notDrawn} item${notDrawn === 1 ? '' : 's'} available but not drawn.`);
  if (methodName(snapshot) === 'monetary_unit') {
    // A side whose every exposed unit was tested in full planned no hits: the run's own words say so.
    const nothingLeft = snapshot.sampleRun.issues.find((issue) => issue.code === NO_RESIDUAL_TO_SAMPLE);
    notes.push(
      nothingLeft !== undefined
        ? nothingLeft.message
        : monetaryUnitReading({ planned: stratum.requestedCount, pastEnd: stratum.shortfall, items: stratum.selectedCount }),
    );
  } else if (stratum.shortfall !== 0) {
    notes.push(`Requested-count shortfall: ${stratum.shortfall}.`);
  }
  if (amount === null) notes.push(AMOUNT_UNKNOWN);
  return {
    summaryType: 'stratum',
    label: stratum.name,
    populationItems: stratum.memberCount,
    populationAmount: amount,
    eligibleItems: stratum.memberCount,
    eligibleAmount: amount,
    excludedItems: 0,
    excludedAmount: '0.00',
    blockedItems: 0,
    blockedAmount: '0.00',
    selectedItems: stratum.selectedCount,
    selectedAmount: stratum.selectedAmount,
    notes: notes.length > 0 ? notes.join(' ') : null,
  };
}

const UNASSIGNED_NOTE =
  'No stratum held these residual units, so none was a candidate for the draw; ' +
  'the Exclusions and Blocked Rows sheet lists each.';
const NO_EXPOSURE_NOTE =
  'These residual units have an exposure of 0.00 and carry no monetary unit, so none could fall on them and ' +
  'none could be drawn; the Exclusions and Blocked Rows sheet lists each.';
const UNASSIGNED_AMOUNT_UNKNOWN =
  'Population and excluded amounts are left empty: the exposure of a unit could not be read from the finalised population.';

/**
 * The residual units the draw left out, all excluded, when the figures give them a row of their
 * own: in no stratum, or of no exposure in a monetary-unit draw.
 */
function unassignedRow(snapshot: FinalisedSelectionSnapshot, figures: PaperSideFigures): PopulationSummaryRow | null {
  if (!figures.unassignedRow) return null;
  const amount = figures.unassignedAmount ?? null;
  const monetaryUnit = methodName(snapshot) === 'monetary_unit';
  const note = monetaryUnit ? NO_EXPOSURE_NOTE : UNASSIGNED_NOTE;
  return excludedRow(
    'unassigned',
    monetaryUnit ? 'Residual units of no exposure' : 'Residual units in no stratum',
    { items: figures.unassignedCount, amount },
    amount === null ? `${note} ${UNASSIGNED_AMOUNT_UNKNOWN}` : note,
  );
}

/**
 * Units or lines the population or its draw leaves out, on a row of their own: all excluded. An
 * amount the paper cannot know stays empty.
 */
function excludedRow(
  summaryType: PopulationSummaryRow['summaryType'],
  label: string,
  lines: { items: number; amount: string | null },
  notes: string,
): PopulationSummaryRow {
  return {
    summaryType,
    label,
    populationItems: lines.items,
    populationAmount: lines.amount,
    eligibleItems: 0,
    eligibleAmount: '0.00',
    excludedItems: lines.items,
    excludedAmount: lines.amount,
    blockedItems: 0,
    blockedAmount: '0.00',
    selectedItems: 0,
    selectedAmount: '0.00',
    notes,
  };
}

/** The rows of the section's lines this side's population does not hold, each kind when it has any. */
function setAsideRows(figures: PaperSideFigures): PopulationSummaryRow[] {
  const rows: PopulationSummaryRow[] = [];
  if (figures.outsideAccounts.items > 0) {
    rows.push(
      excludedRow(
        'outside_accounts',
        'Accounts outside the section',
        figures.outsideAccounts,
        'These lines belong to accounts this section does not test, so its population does not hold them.',
      ),
    );
  }
  if (figures.otherSideLines.items > 0) {
    const other = figures.otherSide ?? 'other';
    rows.push(
      excludedRow(
        'other_side',
        `Lines on the ${other} side`,
        figures.otherSideLines,
        figures.paired
          ? `The ${other} side's own sheets sample these lines; they are counted here so that every line of the section is accounted for.`
          : `These lines move the ${other} side, which this run does not sample; they are counted here so that every line of the section is accounted for.`,
      ),
    );
  }
  if (figures.noMovement.items > 0) {
    rows.push(
      excludedRow(
        'no_movement',
        'Lines of no movement',
        figures.noMovement,
        "A line of 0.00 moves neither side, so neither side's population holds it; the Exclusions and Blocked Rows sheet lists each once.",
      ),
    );
  }
  return rows;
}

const countOf = (count: number, one: string, many: string) => `${count} ${count === 1 ? one : many}`;

/**
 * The overall row's notes: the population's fingerprint and, when the excluded figure holds lines
 * the population never held besides the rows kept out, what it holds.
 */
function overallNotes(snapshot: FinalisedSelectionSnapshot, figures: PaperSideFigures): string {
  const notes =
    `Population fingerprint ${snapshot.population.populationFingerprint}. ` +
    'Categories can overlap and must not be added together.';
  if (figures.outsideAccounts.items + figures.otherSideLines.items + figures.noMovement.items === 0) return notes;
  const bridge = snapshot.population.bridge;
  const parts: string[] = [];
  if (bridge.structuralExclusions.rowCount > 0) parts.push(countOf(bridge.structuralExclusions.rowCount, 'structural row', 'structural rows'));
  if (bridge.userExclusions.rowCount > 0) parts.push(countOf(bridge.userExclusions.rowCount, 'user-excluded row', 'user-excluded rows'));
  if (figures.unassignedRow) parts.push(`${countOf(figures.unassignedCount, 'residual unit', 'residual units')} left out of the draw`);
  if (figures.outsideAccounts.items > 0) parts.push(`${countOf(figures.outsideAccounts.items, 'line', 'lines')} of accounts outside the section`);
  if (figures.otherSideLines.items > 0) {
    parts.push(`${countOf(figures.otherSideLines.items, 'line', 'lines')} on the ${figures.otherSide ?? 'other'} side`);
  }
  if (figures.noMovement.items > 0) parts.push(`${countOf(figures.noMovement.items, 'line', 'lines')} of no movement`);
  return `${notes} Excluded items hold ${namesInProse(parts)}.`;
}

function buildPopulationSummary(snapshot: FinalisedSelectionSnapshot, figures: PaperSideFigures): PopulationSummaryRow[] {
  const overall = figures.overall;
  const unitCount = snapshot.population.units.length;
  const eligibleAmount = snapshot.population.bridge.eligibleRows.absoluteMonetaryValue;
  const rows: PopulationSummaryRow[] = [
    {
      summaryType: 'overall',
      label: 'Overall finalised population',
      populationItems: overall.populationItems,
      populationAmount: overall.populationAmount,
      eligibleItems: overall.eligibleItems,
      eligibleAmount: overall.eligibleAmount,
      excludedItems: overall.excludedItems,
      excludedAmount: overall.excludedAmount,
      blockedItems: overall.blockedItems,
      blockedAmount: overall.blockedAmount,
      selectedItems: overall.selectedItems,
      selectedAmount: overall.selectedAmount,
      notes: overallNotes(snapshot, figures),
    },
  ];
  const coverage = snapshot.selectionPreview.coverage;
  const categories = [
    ['Individually significant', coverage.individuallySignificant],
    ['Risk-targeted', coverage.riskTargeted],
    ['Representative', coverage.representativeSelected],
    ['Manual additions', coverage.manualAdditions],
  ] as const;
  for (const [label, category] of categories) {
    rows.push({
      summaryType: 'category',
      label,
      populationItems: unitCount,
      populationAmount: eligibleAmount,
      eligibleItems: unitCount,
      eligibleAmount,
      excludedItems: 0,
      excludedAmount: '0.00',
      blockedItems: 0,
      blockedAmount: '0.00',
      selectedItems: category.unitCount,
      selectedAmount: category.absoluteValue,
      notes: 'A unit may appear in more than one selection category.',
    });
  }
  // In the order the figures give them: by their bounds.
  for (const stratum of figures.strata) rows.push(stratumRow(snapshot, stratum));
  const unassigned = unassignedRow(snapshot, figures);
  if (unassigned !== null) rows.push(unassigned);
  rows.push(...setAsideRows(figures));
  return rows;
}

function lineSource(fileName: string, identity: SourceIdentity): SourceReference {
  return {
    workbookName: fileName,
    worksheetName: identity.sheetName,
    rowNumber: identity.originalRowNumber,
    sourceRowId: identity.normalizedRowId,
  };
}

function riskRuleIds(reasons: readonly SelectionReason[]): string[] {
  const ids = new Set<string>();
  for (const reason of reasons) if (reason.reason_type === 'risk_rule') ids.add(reason.matched.ruleId);
  return [...ids];
}

function buildSelections(
  snapshot: FinalisedSelectionSnapshot,
  unitsById: Map<string, PopulationUnit>,
  method: SelectionMethodName,
): { items: SelectedItem[]; lines: UnderlyingLine[] } {
  const run = snapshot.sampleRun;
  const fileName = snapshot.acceptedImport.import.fileName;
  const items: SelectedItem[] = [];
  const lines: UnderlyingLine[] = [];
  run.selectedUnits.forEach((selected, index) => {
    const unit = unitsById.get(selected.unitId);
    if (!unit) throw new WorkbookError(`Finalised selected unit '${selected.unitId}' is absent from the frozen population.`);
    const first = unit.underlyingLines[0];
    if (!first) throw new WorkbookError(`Selected unit '${selected.unitId}' has no underlying source line.`);
    const selectedItemId = `${run.runId}-${selected.unitId}`;
    const manual = selected.reasons.find((reason) => reason.reason_type === 'manual_addition');
    const draw = selected.reasons.find((reason) => reason.reason_type === 'random_draw');
    const categories = selected.categories.map(humanise);
    const overlappingRuleIds = riskRuleIds(selected.reasons);
    const reasons = selected.reasons.map(reasonText);
    items.push({
      selectionOrder: index + 1,
      sampleReference: `${run.runId}-${String(index + 1).padStart(3, '0')}`,
      selectedItemId,
      populationItemId: selected.unitId,
      selectionMethod: manual ? 'manual' : method,
      stratum: draw?.reason_type === 'random_draw' ? (draw.stratumId ?? null) : null,
      amount: selected.absoluteExposure,
      ...lineFacts(first),
      categories,
      overlappingRuleIds,
      selectionReasons: reasons,
      manualReason: manual?.reason_type === 'manual_addition' ? manual.reason : null,
      underlyingLineCount: unit.underlyingLines.length,
      source: lineSource(fileName, first.identity),
    });
    for (const line of unit.underlyingLines) {
      lines.push({
        selectedItemId,
        populationItemId: selected.unitId,
        lineId: line.identity.normalizedRowId,
        amount: lineAmount(line.normalized.amount),
        ...lineFacts(line),
        categories,
        overlappingRuleIds,
        reasons,
        source: lineSource(fileName, line.identity),
      });
    }
  });
  return { items, lines };
}

function buildRiskMatches(
  snapshot: FinalisedSelectionSnapshot,
  unitsById: Map<string, PopulationUnit>,
): RiskRuleMatchRow[] {
  const methodology = snapshot.riskConfig.methodology;
  const fileName = snapshot.acceptedImport.import.fileName;
  const rulesById = new Map(snapshot.riskConfig.rules.map((rule) => [rule.control.ruleId, rule]));
  const selected = new Set(snapshot.sampleRun.selectedUnits.map((unit) => unit.unitId));
  const rows: RiskRuleMatchRow[] = [];
  for (const assessment of snapshot.selectionPreview.riskEvaluation.unitAssessments) {
    assessment.matches.forEach((match, position) => {
      const rule = rulesById.get(match.ruleId);
      const affected = match.affectedSourceRows[0] ?? unitsById.get(assessment.unitId)?.underlyingLines[0]?.identity;
      rows.push({
        ruleId: match.ruleId,
        ruleName: match.ruleName,
        category: humanise(match.category),
        riskLevel: methodology.assessedRiskLevel,
        ruleType: rule ? humanise(rule.definition.kind) : 'Risk rule',
        ruleDefinition: rule ? JSON.stringify(rule.definition) : '{}',
        userMethodology: present(rule?.control.purpose) ? rule.control.purpose : methodology.riskAssessmentReason,
        matchReason: match.reason,
        populationItemId: assessment.unitId,
        selected: selected.has(assessment.unitId),
        overlappingRuleIds: assessment.matches.filter((_, other) => other !== position).map((other) => other.ruleId),
        source: affected ? lineSource(fileName, affected) : null,
      });
    });
  }
  return rows;
}

type MappingColumn = [field: MappedField, column: number | null | undefined];

function mappedColumns(snapshot: FinalisedSelectionSnapshot): MappingColumn[] {
  const mapping = snapshot.acceptedImport.import.mapping;
  const amount = mapping.amount;
  const columns: MappingColumn[] =
    amount.mode === 'debit_credit'
      ? [
          ['debit_amount', amount.debitColumn],
          ['credit_amount', amount.creditColumn],
        ]
      : amount.mode === 'signed'
        ? [['signed_amount', amount.amountColumn]]
        : [
            ['amount', amount.amountColumn],
            ['debit_credit_indicator', amount.indicatorColumn],
          ];
  columns.push(
    ['transaction_date', mapping.transactionDate],
    ['posting_date', mapping.postingDate],
    ['document_date', mapping.documentDate],
    ['journal_number', mapping.journalNumber],
    ['document_number', mapping.documentNumber],
    ['batch_number', mapping.batchNumber],
    ['description', mapping.description],
    ['account_code', mapping.accountCode],
    ['account_name', mapping.accountName],
    ['counterparty', mapping.counterparty],
    ['counterparty_code', mapping.counterpartyCode],
    ['preparer', mapping.preparer],
    ['source_type', mapping.sourceType],
    ['branch', mapping.branch],
    ['cost_centre', mapping.costCentre],
    ['currency', mapping.currency],
    ['running_balance', mapping.runningBalance],
    ['custom_group_key', mapping.customGroupKey],
  );
  for (const [name, column] of Object.entries(mapping.customRiskColumns ?? {})) {
    columns.push([{ custom_risk: name }, column]);
  }
  return columns.filter(([, column]) => column !== null && column !== undefined);
}

function buildMappingIssues(snapshot: FinalisedSelectionSnapshot): MappingIssueRow[] {
  const result = snapshot.acceptedImport.import;
  const fileName = result.fileName;
  // Where the headings stand: each joined sheet's own heading row where the join kept them, so a
  // finding the sheets share is stated once for each; otherwise the import's own.
  const headings: [string, number][] =
    result.joinedHeaderRows && result.joinedHeaderRows.length > 0
      ? result.joinedHeaderRows
          .slice(0, result.joinedSheets?.length ?? 0)
          .map((row, index): [string, number] => [(result.joinedSheets ?? [])[index] as string, row])
      : [[result.sheetName, result.headerRow]];
  const headerSources: SourceReference[] = headings.map(([worksheetName, rowNumber]) => ({
    workbookName: fileName,
    worksheetName,
    rowNumber,
    sourceRowId: `header-row-${rowNumber}`,
  }));
  const rows: MappingIssueRow[] = [];
  const push = (row: Omit<MappingIssueRow, 'source'>) => {
    for (const source of headerSources) rows.push({ ...row, source });
  };
  const fixed = (issueId: string, issueType: string, mappedField: string, userDecision: string, record: unknown) =>
    push({
      issueId,
      severity: 'Information',
      issueType,
      sourceHeading: null,
      mappedField,
      userDecision,
      resolutionStatus: 'Retained',
      message: JSON.stringify(record),
    });
  fixed('mapping-definition', 'Exact mapping definition', 'Column mapping', 'Accepted in the finalised mapping', result.mapping);
  fixed('import-conventions', 'Exact import conventions', 'Parsing conventions', 'Accepted in the finalised import', result.conventions);
  fixed(
    'import-requirements',
    'Exact import requirements',
    'Population import requirements',
    'Accepted in the finalised import',
    result.requirements,
  );
  mappedColumns(snapshot).forEach(([field, column], index) => {
    const c = column as number;
    const heading = result.headerValues[c];
    const name = mappedFieldName(field);
    push({
      issueId: `mapping-${index + 1}`,
      severity: 'Information',
      issueType: 'Explicit column mapping',
      sourceHeading: heading === undefined ? '(header unavailable)' : present(heading.raw) ? heading.raw : '(blank header)',
      mappedField: name,
      userDecision: 'Accepted in the finalised mapping',
      resolutionStatus: 'Accepted',
      message: `${name} mapped to zero-based column ${c} (Excel column ${c + 1}); mapping fingerprint ${result.mappingFingerprint}.`,
    });
  });
  result.headerValues.forEach((heading, c) => {
    push({
      issueId: `header-${c + 1}`,
      severity: 'Information',
      issueType: 'Retained source header',
      sourceHeading: present(heading.raw) ? heading.raw : '(blank header)',
      mappedField: null,
      userDecision: 'Captured by native import',
      resolutionStatus: 'Retained',
      message:
        `Zero-based column ${c} (Excel column ${c + 1}); source kind ${heading.kind}` +
        (present(heading.formula) ? `; source formula ${heading.formula}` : '') +
        '.',
    });
  });
  for (const row of result.rows) {
    const decision = row.userExclusionDecision?.reason ?? row.structuralInclusionOverride?.reason ?? null;
    row.issues.forEach((issue, index) => {
      rows.push({
        issueId: `${row.identity.normalizedRowId}-issue-${index + 1}`,
        severity: humanise(issue.severity),
        issueType: humanise(issue.code),
        sourceHeading: null,
        mappedField: issue.field === null || issue.field === undefined ? null : mappedFieldName(issue.field),
        userDecision: decision,
        resolutionStatus: humanise(row.classification),
        message: issue.message,
        source: lineSource(fileName, row.identity),
      });
    });
  }
  // The printed totals the postings disagree with, imported past: each on the total's own row.
  (result.disagreeingTotals ?? []).forEach((total, index) => {
    rows.push({
      issueId: `printed-total-${index + 1}`,
      severity: 'Warning',
      issueType: 'Printed total disagrees',
      sourceHeading: null,
      mappedField: null,
      userDecision: 'Imported as laid out all the same',
      resolutionStatus: 'Unresolved',
      message: total.message,
      source: lineSource(fileName, total.row),
    });
  });
  return rows;
}

const KEPT_OUT = new Set(['blocked', 'structural_excluded', 'user_excluded']);

function buildExclusions(snapshot: FinalisedSelectionSnapshot): ExclusionRow[] {
  const fileName = snapshot.acceptedImport.import.fileName;
  const rows: ExclusionRow[] = [];
  for (const row of snapshot.acceptedImport.import.rows) {
    if (!KEPT_OUT.has(row.classification)) continue;
    const classification = humanise(row.classification);
    const codes = row.issues.map((issue) => issue.code).join('; ');
    const messages = row.issues.map((issue) => issue.message).join('; ');
    rows.push({
      populationItemId: row.identity.normalizedRowId,
      state: row.classification === 'blocked' ? 'blocked' : 'excluded',
      reasonCode: row.issues.length > 0 ? codes : classification,
      reason: row.userExclusionDecision ? row.userExclusionDecision.reason : row.issues.length > 0 ? messages : classification,
      amount: lineAmount(row.normalized.amount),
      ...lineFacts(row),
      categories: [classification],
      matchedRuleIds: [],
      source: lineSource(fileName, row.identity),
    });
  }
  return rows;
}

/**
 * The lines of no movement, which neither side's population holds: each once, with its own reason.
 * A pair's two sides name the same lines, and the paper lists the last side's.
 */
function noMovementExclusions(snapshot: FinalisedSelectionSnapshot, figures: PaperSideFigures): ExclusionRow[] {
  // Most sides have none: the ledger's rows are not indexed for nothing.
  if (figures.noMovementRows.length === 0) return [];
  const fileName = snapshot.acceptedImport.import.fileName;
  const rows = new Map(snapshot.acceptedImport.import.rows.map((row) => [row.identity.normalizedRowId, row]));
  return figures.noMovementRows.map((line): ExclusionRow => {
    const row = rows.get(line.source.normalizedRowId);
    return {
      populationItemId: line.source.normalizedRowId,
      state: 'excluded',
      reasonCode: line.reasonCode,
      reason: line.reason,
      amount: line.amount,
      ...lineFacts(row),
      categories: [humanise(line.reasonCode)],
      matchedRuleIds: [],
      source: lineSource(fileName, line.source),
    };
  });
}

/**
 * The residual units the draw left out, one row per source line, so that each unit's rows and
 * amounts stand beside the rows kept out of the population, each with its own reason. A unit the
 * population does not hold is still named, with nothing else known of it.
 */
function unassignedExclusions(
  snapshot: FinalisedSelectionSnapshot,
  figures: PaperSideFigures,
  unitsById: ReadonlyMap<string, PopulationUnit>,
): ExclusionRow[] {
  const fileName = snapshot.acceptedImport.import.fileName;
  return figures.unassignedUnits.flatMap((unit): ExclusionRow[] => {
    const shared = {
      populationItemId: unit.unitId,
      state: 'excluded' as const,
      reasonCode: unit.reasonCode,
      reason: unit.reason,
    };
    const categories = [humanise(unit.reasonCode)];
    const matchedRuleIds = [...unit.matchedRuleIds];
    const lines = new Map((unitsById.get(unit.unitId)?.underlyingLines ?? []).map((line) => [line.identity.normalizedRowId, line]));
    if (unit.sourceRows.length === 0) {
      return [
        {
          ...shared,
          amount: unit.amount ?? null,
          ...lineFacts(undefined),
          categories,
          matchedRuleIds,
          source: null,
        },
      ];
    }
    return unit.sourceRows.map((identity) => {
      const line = lines.get(identity.normalizedRowId);
      return {
        ...shared,
        amount: lineAmount(line?.normalized.amount),
        ...lineFacts(line),
        categories,
        matchedRuleIds,
        source: lineSource(fileName, identity),
      };
    });
  });
}

function buildAuditTrail(project: AuditProject, snapshot: FinalisedSelectionSnapshot): AuditTrailRow[] {
  const fileName = snapshot.acceptedImport.import.fileName;
  return project.history.map((event) => {
    const row = event.rowNumber ?? null;
    return {
      eventId: `history-${event.sequence}`,
      occurredAt: event.at,
      actor: event.actor,
      action: humanise(event.kind),
      runId: present(event.runId) ? event.runId : snapshot.sampleRun.runId,
      objectType: row === null ? 'Audit project' : 'Source row',
      objectId: row === null ? project.projectId : String(row),
      details: event.note,
      source:
        row === null
          ? null
          : {
              workbookName: fileName,
              worksheetName: snapshot.population.sheetName,
              rowNumber: row,
              sourceRowId: `source-row-${row}`,
            },
    };
  });
}

function projectCurrency(units: readonly PopulationUnit[]): string {
  for (const unit of units) {
    for (const line of unit.underlyingLines) {
      if (present(line.normalized.currency)) return line.normalized.currency;
    }
  }
  return SOURCE_CURRENCY;
}

function requireFinalised(snapshot: FinalisedSelectionSnapshot): void {
  if (snapshot.sampleRun.state !== 'finalised') {
    throw new WorkbookError('Only an immutable finalised Quarrow run can be exported.');
  }
}

/** The selected items of one finalised snapshot, as its working paper lists them. */
export function selectedItemsOf(snapshot: FinalisedSelectionSnapshot): SelectedItem[] {
  requireFinalised(snapshot);
  const unitsById = new Map(snapshot.population.units.map((unit) => [unit.unitId, unit]));
  return buildSelections(snapshot, unitsById, methodName(snapshot)).items;
}

/**
 * Builds the working paper's model of one finalised snapshot of the project from the figures the
 * native side derived of it; the model only lays them out.
 */
export function buildSelectionWorkbookModel(
  project: AuditProject,
  snapshot: FinalisedSelectionSnapshot,
  figures: PaperSideFigures,
  clock: Clock = systemClock,
): SelectionWorkbookModel {
  requireFinalised(snapshot);
  if (figures.snapshotId !== snapshot.snapshotId) {
    throw new WorkbookError(
      `The paper's figures are of snapshot ${figures.snapshotId}, not of run ${snapshot.sampleRun.runId} (${snapshot.snapshotId}).`,
    );
  }
  const details = snapshot.engagement.details;
  const fileName = snapshot.acceptedImport.import.fileName;
  const unitsById = new Map(snapshot.population.units.map((unit) => [unit.unitId, unit]));
  const method = methodName(snapshot);
  const { items, lines } = buildSelections(snapshot, unitsById, method);
  const populationSummary = buildPopulationSummary(snapshot, figures);
  return {
    project: {
      projectId: project.projectId,
      projectName: `${snapshot.projectDetails.accountOrCycle} selection`,
      entityName: details.entityName,
      accountOrCycle: snapshot.projectDetails.accountOrCycle,
      sourceGeneralLedger:
        `${snapshot.projectDetails.glSourceDescription} — ${fileName}, drawn into this section ` +
        snapshot.acceptedImport.acceptedAt.slice(0, 10),
      engagementReference: details.engagementReference,
      financialYearEnd: details.financialYearEnd,
      currency: projectCurrency(snapshot.population.units),
      unitScale: 'Source currency units',
      preparer: details.preparer,
      reviewer: details.reviewer ?? null,
      sourceWorkbookName: fileName,
      sourceWorksheetName: snapshot.population.sheetName,
      sourceWorkbookHash: snapshot.population.sourceWorkbookFingerprint,
    },
    selectionMemo: buildMemo(snapshot, figures),
    populationSummary,
    selectedItems: items,
    underlyingLines: lines,
    riskRulesAndMatches: buildRiskMatches(snapshot, unitsById),
    mappingAndImportIssues: buildMappingIssues(snapshot),
    exclusionsAndBlockedRows: [
      ...buildExclusions(snapshot),
      ...noMovementExclusions(snapshot, figures),
      ...unassignedExclusions(snapshot, figures, unitsById),
    ],
    selectionRunAuditTrail: buildAuditTrail(project, snapshot),
    generatedAt: clock().toISOString(),
  };
}
