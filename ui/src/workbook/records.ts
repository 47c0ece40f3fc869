// The records the native side writes, as the working paper reads them. Only the members the
// workbook and packet use are typed; the native JSON carries more and nothing here drops it.

export type Decimal = string;

export interface SourceIdentity {
  workbookFingerprint: string;
  sheetName: string;
  originalRowNumber: number;
  continuationRows?: number[];
  normalizedRowId: string;
}

/** A mapped field: a wire name, or {"custom_risk": name} for a custom risk column. */
export type MappedField = string | { custom_risk: string };

export interface ImportIssue {
  code: string;
  severity: string;
  field: MappedField | null;
  message: string;
}

export interface RowDecision {
  rowNumber: number;
  reason: string;
  actor: string;
  decidedAt: string;
}

export interface NormalizedAmount {
  signConvention: string;
  signed: Decimal;
  absolute: Decimal;
  debit: Decimal;
  credit: Decimal;
}

export interface NormalizedFields {
  dates: Partial<Record<'transaction' | 'posting' | 'document', string>>;
  journalNumber: string | null;
  documentNumber: string | null;
  description: string | null;
  accountCode: string | null;
  accountName: string | null;
  currency: string | null;
  amount: NormalizedAmount | null;
  [other: string]: unknown;
}

export type RowClassification = 'ready' | 'review' | 'blocked' | 'structural_excluded' | 'user_excluded';

export interface ImportedRow {
  identity: SourceIdentity;
  normalized: NormalizedFields;
  issues: ImportIssue[];
  userExclusionDecision: RowDecision | null;
  structuralInclusionOverride: RowDecision | null;
  classification: RowClassification;
  [other: string]: unknown;
}

export type PopulationLine = ImportedRow;

export interface SourceValueSnapshot {
  kind: string;
  raw: string | null;
  formula: string | null;
}

export type AmountMapping =
  | { mode: 'debit_credit'; debitColumn: number; creditColumn: number; [other: string]: unknown }
  | { mode: 'signed'; amountColumn: number; [other: string]: unknown }
  | { mode: 'amount_and_indicator'; amountColumn: number; indicatorColumn: number; [other: string]: unknown };

export interface ColumnMapping {
  amount: AmountMapping;
  transactionDate: number | null;
  postingDate: number | null;
  documentDate: number | null;
  journalNumber: number | null;
  documentNumber: number | null;
  batchNumber: number | null;
  description: number | null;
  accountCode: number | null;
  accountName: number | null;
  counterparty: number | null;
  counterpartyCode: number | null;
  preparer: number | null;
  sourceType: number | null;
  branch: number | null;
  costCentre: number | null;
  currency: number | null;
  runningBalance: number | null;
  customGroupKey: number | null;
  customRiskColumns: Record<string, number>;
  [other: string]: unknown;
}

export interface ImportResult {
  importVersion: string;
  fileName: string;
  workbookFingerprint: string;
  sheetName: string;
  headerRow: number;
  mapping: ColumnMapping;
  conventions: unknown;
  headerValues: SourceValueSnapshot[];
  mappingFingerprint: string;
  requirements: unknown;
  rows: ImportedRow[];
  [other: string]: unknown;
}

export interface AcceptedImport {
  acceptedImportVersion: string;
  acceptedAt: string;
  acceptedBy: string;
  fullImportFingerprint: string;
  import: ImportResult;
}

export interface PopulationDefinition {
  samplingUnit: string;
  sourceScope: string;
  requestFullGlBalanceCheck: boolean;
  controlTotal: unknown;
  accountCodes?: string[];
  signScope?: 'all' | 'debits' | 'credits';
}

export interface PopulationMetrics {
  rowCount: number;
  absoluteMonetaryValue: Decimal;
  [other: string]: unknown;
}

export interface PopulationBridge {
  sourceRows: PopulationMetrics;
  structuralExclusions: PopulationMetrics;
  userExclusions: PopulationMetrics;
  blockedRowsNotAdmitted: PopulationMetrics;
  eligibleRows: PopulationMetrics;
  [other: string]: unknown;
}

export interface PopulationUnit {
  unitId: string;
  groupKey: string;
  underlyingLines: PopulationLine[];
  metrics: unknown;
}

export interface PopulationResult {
  populationVersion: string;
  populationFingerprint: string;
  sourceWorkbookFingerprint: string;
  sheetName: string;
  headerRow: number;
  samplingUnit: string;
  bridge: PopulationBridge;
  balanceCheck: { status: string; [other: string]: unknown };
  controlTotal: { status: string; [other: string]: unknown };
  units: PopulationUnit[];
  [other: string]: unknown;
}

export interface ProfessionalJudgementInputs {
  auditObjective: string;
  assertions: string[];
  assessedRiskLevel: string;
  riskAssessmentReason: string;
  controlsRelianceBasis: string;
  materiality: Decimal | null;
  performanceMateriality: Decimal | null;
  expectedMisstatement: Decimal | null;
  sampleSizeBasis: string;
  approvedMethodologySource: string | null;
}

export interface RuleControl {
  ruleId: string;
  version: number;
  name: string;
  purpose: string;
  active: boolean;
  points: number;
  priority: number;
  selectionBehavior: 'flag_only' | 'risk_targeted';
  changedBy: string;
  changedAt: string;
}

export interface RiskRuleConfig {
  control: RuleControl;
  definition: { kind: string; [other: string]: unknown };
}

export interface RiskConfig {
  configVersion: string;
  methodology: ProfessionalJudgementInputs;
  rules: RiskRuleConfig[];
}

export interface RuleMatch {
  ruleId: string;
  ruleVersion: number;
  ruleName: string;
  category: string;
  points: number;
  priority: number;
  reason: string;
  evidence: unknown;
  affectedSourceRows: SourceIdentity[];
}

export interface UnitRiskAssessment {
  unitId: string;
  totalScore: number;
  matches: RuleMatch[];
}

export interface RiskEvaluation {
  unitAssessments: UnitRiskAssessment[];
  [other: string]: unknown;
}

export interface StratumDefinition {
  stratumId: string;
  name: string;
  membership: unknown;
  requestedSize: number;
}

export type UnassignedStratumPolicy =
  | { policy: 'exclude_with_issue' }
  | { policy: 'sample_as_stratum'; stratumId: string; name: string; requestedSize: number };

export type SamplingMethod =
  | { method: 'random'; requestedSize: number }
  | { method: 'stratified'; strata: StratumDefinition[]; unassigned: UnassignedStratumPolicy }
  | { method: 'monetary_unit_sampling'; judgement: unknown };

export interface SamplingPlan {
  planVersion: string;
  seed: string;
  algorithm: string;
  method: SamplingMethod;
  [other: string]: unknown;
}

export type SelectionReason =
  | { reason_type: 'risk_rule'; matched: RuleMatch }
  | { reason_type: 'risk_score_threshold'; score: number; userThreshold: number }
  | { reason_type: 'random_draw'; algorithmVersion: string; stratumId: string | null; drawIndex: number }
  | { reason_type: 'manual_addition'; actor: string; reason: string; addedAt: string }
  | {
      reason_type: 'monetary_unit_hit';
      intervalNumber: number;
      monetaryUnit: Decimal;
      samplingInterval: Decimal;
      randomStart: Decimal;
      certain: boolean;
    };

export interface SelectedUnit {
  unitId: string;
  primaryCategory: string;
  categories: string[];
  reasons: SelectionReason[];
  absoluteExposure: Decimal;
  underlyingSourceRows: SourceIdentity[];
}

export interface CategoryCoverage {
  unitCount: number;
  absoluteValue: Decimal;
}

export interface SelectionCoverage {
  individuallySignificant: CategoryCoverage;
  riskTargeted: CategoryCoverage;
  representativeSelected: CategoryCoverage;
  manualAdditions: CategoryCoverage;
  [other: string]: unknown;
}

export interface StratumOutcome {
  stratumId: string;
  name: string;
  availableCount: number;
  requestedCount: number;
  selectedCount: number;
  shortfall: number;
  selectedUnitIds: string[];
  selectedAbsoluteValue: Decimal;
}

export interface SelectionIssue {
  code: string;
  message: string;
  affectedUnitIds: string[];
}

export interface SelectionExclusions {
  structuralRows: number;
  userExcludedRows: number;
  blockedRowsNotAdmitted: number;
  unassignedResidualUnits: number;
}

export interface SelectionPreview {
  selectionFingerprint: string;
  coverage: SelectionCoverage;
  selectedUnits: SelectedUnit[];
  strata: StratumOutcome[];
  riskEvaluation: RiskEvaluation;
  [other: string]: unknown;
}

export interface AssertionFactor {
  assertion: string;
  rmm: string;
  assuranceObtained: string;
  rmmFactor: Decimal;
  assuranceFactor: Decimal;
  netFactor: Decimal;
  clampedAtZero: boolean;
}

export interface MusPlan {
  engineVersion: string;
  policyVersion: string;
  assertionFactors: AssertionFactor[];
  overallRiskFactor: Decimal;
  specificMateriality: Decimal;
  populationAmount: Decimal;
  samplingInterval: Decimal;
  sampleSize: number;
}

export interface SampleRun {
  selectionEngineVersion: string;
  state: 'preview' | 'finalised';
  runId: string;
  revision: number;
  finalisedAt: string;
  selectionFingerprint: string;
  seed: string;
  coverage: SelectionCoverage;
  musPlan?: MusPlan | null;
  selectedUnits: SelectedUnit[];
  strata: StratumOutcome[];
  exclusions: SelectionExclusions;
  issues: SelectionIssue[];
  disclaimer: string;
  recordFingerprint: string;
  [other: string]: unknown;
}

export interface EngagementDetails {
  entityName: string;
  financialYearEnd: string;
  engagementReference: string;
  preparer: string;
  reviewer: string | null;
  overallMateriality: Decimal;
  performanceMateriality: Decimal;
}

export interface AssertionJudgement {
  assertion: string;
  rmm: string;
  assuranceObtained: string;
}

export interface ResolvedEngagementFacts {
  engagementId: string;
  engagementRevision: number;
  details: EngagementDetails;
  accountId: string;
  accountName: string;
  samplingUnitDescription: string;
  completenessConsideration: string;
  misstatementDefinition: string;
  specificMateriality: Decimal;
  specificMaterialitySource: unknown;
  judgements: AssertionJudgement[];
}

export interface AuditProjectDetails {
  glSourceDescription: string;
  accountOrCycle: string;
  auditObjective: string;
  completenessPopulationDescription?: string | null;
}

export interface ProjectHistoryEvent {
  sequence: number;
  kind: string;
  at: string;
  actor: string;
  projectRevision: number;
  note: string;
  rowNumber?: number | null;
  runId?: string | null;
}

export interface FinalisedSelectionSnapshot {
  snapshotVersion: string;
  snapshotId: string;
  projectRevision: number;
  finalisedAt: string;
  finalisedBy: string;
  projectDetails: AuditProjectDetails;
  engagement: ResolvedEngagementFacts;
  acceptedImport: AcceptedImport;
  populationDefinition: PopulationDefinition;
  population: PopulationResult;
  riskConfig: RiskConfig;
  samplingPlan: SamplingPlan;
  selectionPreview: SelectionPreview;
  sampleRun: SampleRun;
  pairId?: string | null;
  snapshotFingerprint: string;
}

export interface AuditProject {
  schemaVersion: number;
  projectId: string;
  revision: number;
  status: 'draft' | 'in_progress' | 'finalised' | 'reopened';
  details: AuditProjectDetails;
  engagement: ResolvedEngagementFacts;
  finalisedSnapshots: FinalisedSelectionSnapshot[];
  history: ProjectHistoryEvent[];
  [other: string]: unknown;
}

/** A side that a paired preview or finalisation did not sample, as the paired commands report it. */
export interface SkippedSide {
  side: string;
  reason: string;
}
