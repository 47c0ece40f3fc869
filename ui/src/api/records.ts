// The records that travel between the page and the native side: every argument and reply of a
// command, under the names of src/commands/commands.json. Keys and optionality follow the native
// writers: a member the native side writes as null is `T | null`, one it leaves out when empty is
// optional. Amounts are decimal texts, dates and instants texts. Enumerations are their wire names.
//
// The records of a finalised project that the working paper reads (rows, population, plan, run,
// snapshot, project) keep an index signature and leave some members `unknown` or plain text: the
// paper reads only part of them and its hand-made test projects hold only that part. The native
// JSON carries the rest and nothing here drops it; the precise types of those members are below
// (ImportConventions, ControlTotalStatus, RiskRuleDefinition, StratumMembership, MusJudgement, …).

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
  severity: IssueSeverity;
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
  signConvention: SignConvention;
  signed: Decimal;
  absolute: Decimal;
  debit: Decimal;
  credit: Decimal;
}

export interface NormalizedFields {
  dates: Partial<Record<DateField, string>>;
  journalNumber: string | null;
  documentNumber: string | null;
  batchNumber: string | null;
  description: string | null;
  accountCode: string | null;
  accountName: string | null;
  // The native side always writes these two; a record without them reads as no section row, not synthesised.
  accountSectionRow?: number | null;
  accountCodeSynthesised?: boolean;
  counterparty: string | null;
  counterpartyCode: string | null;
  preparer: string | null;
  sourceType: string | null;
  branch: string | null;
  costCentre: string | null;
  currency: string | null;
  runningBalance: Decimal | null;
  customGroupKey: string | null;
  customRisk: Record<string, string>;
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
  kind: SourceValueKind;
  raw: string | null;
  formula: string | null;
}

export type AmountMapping =
  | { mode: 'debit_credit'; debitColumn: number; creditColumn: number; sign: SignConvention; [other: string]: unknown }
  | { mode: 'signed'; amountColumn: number; positiveIs: SignConvention; [other: string]: unknown }
  | {
      mode: 'amount_and_indicator';
      amountColumn: number;
      indicatorColumn: number;
      debitIndicators: string[];
      creditIndicators: string[];
      sign: SignConvention;
      [other: string]: unknown;
    };

/** How one worksheet is read; columns are 0-based, null where the sheet has none. */
export interface ColumnMapping {
  // The native side always writes these two; left out they read as columns and one row per transaction.
  accountAssignment?: AccountAssignment;
  rowJoin?: RowJoin;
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
  samplingUnit: SamplingUnitKind;
  sourceScope: SourceScope;
  requestFullGlBalanceCheck: boolean;
  controlTotal: ControlTotalInput;
  accountCodes?: string[];
  signScope?: SignScope;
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
  importVersion: string;
  populationFingerprint: string;
  sourceWorkbookFingerprint: string;
  sheetName: string;
  headerRow: number;
  mappingFingerprint: string;
  samplingUnit: SamplingUnitKind;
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
  controlsRelianceBasis: string | null;
  materiality: Decimal | null;
  performanceMateriality: Decimal | null;
  expectedMisstatement: Decimal | null;
  sampleSizeBasis: string;
  approvedMethodologySource: string | null;
}

export interface RuleControl {
  ruleId: string;
  version: string;
  name: string;
  purpose: string;
  active: boolean;
  points: number;
  priority: number;
  selectionBehavior: SelectionBehavior;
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
  ruleVersion: string;
  ruleName: string;
  category: RiskMatchCategory;
  points: number;
  priority: number;
  reason: string;
  evidence: Record<string, string>;
  affectedSourceRows: SourceIdentity[];
}

export interface UnitRiskAssessment {
  unitId: string;
  totalScore: number;
  matches: RuleMatch[];
}

export interface RiskEvaluation {
  engineVersion: string;
  populationFingerprint: string;
  riskConfigFingerprint: string;
  methodologyFingerprint: string;
  disclaimer: string;
  ruleSummaries: RiskRuleSummary[];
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
  algorithm: SelectionAlgorithm;
  method: SamplingMethod;
  riskScoreTargetThreshold: number | null;
  manualAdditions: ManualAddition[];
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
  eligiblePopulation: CategoryCoverage;
  individuallySignificant: CategoryCoverage;
  riskTargeted: CategoryCoverage;
  carvedOut: CategoryCoverage;
  residualBeforeRepresentativeSelection: CategoryCoverage;
  representativeSelected: CategoryCoverage;
  manualAdditions: CategoryCoverage;
  uniqueSelected: CategoryCoverage;
  overlapUnitCount: number;
  countCoveragePercent: Decimal | null;
  valueCoveragePercent: Decimal | null;
  carveOutTieOut: CarveOutTieOut;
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
  state: RunState;
  sampleRunVersion: string;
  importVersion: string;
  populationVersion: string;
  riskEngineVersion: string;
  selectionEngineVersion: string;
  populationFingerprint: string;
  mappingFingerprint: string;
  importDecisions: ImportDecisionLedger;
  riskConfigFingerprint: string;
  methodologyFingerprint: string;
  samplingPlanFingerprint: string;
  selectionFingerprint: string;
  seed: string;
  disclaimer: string;
  coverage: SelectionCoverage;
  musPlan?: MusPlan | null;
  selectedUnits: SelectedUnit[];
  strata: StratumOutcome[];
  exclusions: SelectionExclusions;
  issues: SelectionIssue[];
  riskEvaluation: RiskEvaluation;
  [other: string]: unknown;
}

export interface AssertionFactor {
  assertion: Assertion;
  rmm: RiskGrade;
  assuranceObtained: AssuranceLevel;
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
  sampleRunVersion: string;
  importVersion: string;
  populationVersion: string;
  riskEngineVersion: string;
  selectionEngineVersion: string;
  state: RunState;
  runId: string;
  revision: number;
  priorRunId: string | null;
  actor: string;
  finalisedAt: string;
  sourceWorkbookFingerprint: string;
  sheetName: string;
  mappingFingerprint: string;
  importDecisions: ImportDecisionLedger;
  populationFingerprint: string;
  riskConfigFingerprint: string;
  methodologyFingerprint: string;
  samplingPlanFingerprint: string;
  selectionFingerprint: string;
  seed: string;
  samplingUnit: SamplingUnitKind;
  coverage: SelectionCoverage;
  musPlan?: MusPlan | null;
  selectedUnits: SelectedUnit[];
  strata: StratumOutcome[];
  exclusions: SelectionExclusions;
  issues: SelectionIssue[];
  firmPolicyOverride: FirmPolicyOverride | null;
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
  assertion: Assertion;
  rmm: RiskGrade;
  assuranceObtained: AssuranceLevel;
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
  specificMaterialitySource: SpecificMateriality;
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
  kind: ProjectHistoryKind;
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
  status: ProjectStatus;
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

// ---------------------------------------------------------------------------------------------
// Enumerations, as their wire names.

export type DateField = 'transaction' | 'posting' | 'document';
export type SourceValueKind = 'empty' | 'text' | 'number' | 'native_date' | 'boolean' | 'error';
export type ImportIssueCode =
  | 'blank_row'
  | 'repeated_header'
  | 'total_or_balance_row'
  | 'section_header_row'
  | 'header_remnant_row'
  | 'missing_account_section'
  | 'structural_rule_overridden'
  | 'user_excluded'
  | 'missing_amount'
  | 'invalid_amount'
  | 'ambiguous_amount_format'
  | 'unconfirmed_currency_token'
  | 'conflicting_debit_and_credit'
  | 'negative_debit_or_credit'
  | 'unknown_debit_credit_indicator'
  | 'missing_date'
  | 'ambiguous_date'
  | 'invalid_date'
  | 'generic_numeric_date_not_allowed'
  | 'date_outside_expected_range'
  | 'outside_selected_date_range'
  | 'missing_sampling_unit_identifier'
  | 'formula_error'
  | 'formula_result_missing'
  | 'blank_description'
  | 'duplicate_row'
  | 'duplicate_document_reference';
export type IssueSeverity = 'review' | 'blocked' | 'structural' | 'user_decision';
export type SignConvention = 'debit_positive' | 'credit_positive';
export type SamplingUnitKind = 'line' | 'journal' | 'document' | 'custom';
export type DateConvention = 'auto_safe' | 'day_month_year' | 'month_day_year' | 'iso_only';
export type OutsideRangeAction = 'review' | 'structural_exclude';
export type HeaderRole =
  | 'account_code'
  | 'account_name'
  | 'amount'
  | 'batch_number'
  | 'cost_centre'
  | 'counterparty'
  | 'credit'
  | 'date'
  | 'debit'
  | 'debit_credit_indicator'
  | 'description'
  | 'document_number'
  | 'journal_number'
  | 'reference'
  | 'running_balance'
  | 'source_type';
export type SheetVisibility = 'visible' | 'hidden' | 'very_hidden';
export type ScanWarningCode =
  | 'hidden_sheet'
  | 'very_large_sheet'
  | 'formula_inspection_unavailable'
  | 'merged_cells_not_exposed'
  | 'filtered_rows_not_exposed';
export type LayoutConfidence = 'high' | 'medium' | 'low';
export type LedgerAppendMode = 'continuation_sheets' | 'consecutive_periods';
export type TrialBalanceOutcome = 'agrees' | 'differs' | 'missing_from_ledger' | 'missing_from_trial_balance';
export type Assertion = 'completeness' | 'existence_and_occurrence' | 'rights_and_obligations' | 'valuation_and_allocation';
export type RiskGrade = 'high' | 'medium' | 'low';
export type AssuranceLevel = 'none' | 'low' | 'medium' | 'high';
export type SourceScope = 'full_general_ledger' | 'account_or_filtered_extract';
export type SignScope = 'all' | 'debits' | 'credits';
export type ProjectHistoryKind =
  | 'created'
  | 'details_updated'
  | 'import_accepted'
  | 'import_replaced'
  | 'mapping_changed'
  | 'row_excluded'
  | 'row_restored'
  | 'population_built'
  | 'risk_or_plan_updated'
  | 'preview_created'
  | 'selection_finalised'
  | 'reopened'
  | 'export_generated';
export type ProjectStatus = 'draft' | 'in_progress' | 'finalised' | 'reopened';
export type ExactSetField =
  | 'preparer'
  | 'account_code'
  | 'account_name'
  | 'counterparty'
  | 'counterparty_code'
  | 'source_type'
  | 'journal_number';
export type KeywordField = 'description' | 'counterparty' | 'source_type';
export type ExpectedSign = 'debit' | 'credit';
export type ComparisonDirection = 'before' | 'after';
export type CounterpartyField = 'name' | 'code';
export type SelectionBehavior = 'flag_only' | 'risk_targeted';
export type RiskMatchCategory = 'individually_significant' | 'risk_targeted' | 'flag_only';
export type SelectionAlgorithm = 'sha256_counter_fisher_yates_v1';
export type SelectionCategory = 'individually_significant' | 'risk_targeted' | 'representative' | 'manual_addition';
export type RunState = 'preview' | 'finalised';
export type SelectionIssueCode =
  | 'structural_exclusions_present'
  | 'user_exclusions_present'
  | 'blocked_rows_not_admitted'
  | 'full_gl_unbalanced'
  | 'control_total_difference_unresolved'
  | 'stratum_shortfall'
  | 'unassigned_residual_units'
  | 'risk_rule_evaluation_incomplete';

// ---------------------------------------------------------------------------------------------
// A finding of a native check, as project replies carry it.

export interface ValidationIssue {
  code: string;
  message: string;
  field: string | null;
}

// ---------------------------------------------------------------------------------------------
// Import: how a sheet is read, and what reading it gave.

export interface ImportDecisionLedger {
  userExclusions: RowDecision[];
  structuralInclusionOverrides: RowDecision[];
}

/** One mapped cell of a row as the sheet held it. */
export interface OriginalMappedValue {
  field: MappedField;
  value: SourceValueSnapshot;
}

export type AccountAssignment = { mode: 'columns' } | { mode: 'section_headers' };
export type RowJoin = { mode: 'one_row_per_transaction' } | { mode: 'continuation_rows'; continuationColumn: number };

export interface DecimalConvention {
  /** One character. */
  decimalSeparator: string;
  thousandsSeparator: string | null;
}

export interface DatePolicy {
  convention: DateConvention;
  requiredField: DateField | null;
  expectedFrom: string | null;
  expectedTo: string | null;
  outsideRangeAction: OutsideRangeAction;
}

export interface ImportConventions {
  decimal: DecimalConvention;
  acceptedCurrencyTokens: string[];
  dates: DatePolicy;
}

export interface ImportRequirements {
  samplingUnit: SamplingUnitKind;
  requireDescriptionOrReference: boolean;
}

export interface ImportSummary {
  sourceRows: number;
  ready: number;
  review: number;
  blocked: number;
  structuralExcluded: number;
  userExcluded: number;
}

/** The import of one sheet as the user confirmed it after reviewing a scan. */
export interface ImportFileRequest {
  path: string;
  /** The reviewed scan's fileFingerprint. */
  expectedWorkbookFingerprint: string;
  sheetName: string;
  headerRow: number;
  mapping: ColumnMapping;
  conventions: ImportConventions;
  requirements: ImportRequirements;
  decisions: ImportDecisionLedger;
}

export interface ImportReply {
  import: ImportResult;
  acceptanceFingerprint: string;
}

// ---------------------------------------------------------------------------------------------
// Workbook scan and layout proposal.

export interface HeaderCandidate {
  rowNumber: number;
  score: number;
  recognizedFields: HeaderRole[];
  nonEmptyCells: number;
}

export interface PreviewRow {
  originalRowNumber: number;
  values: string[];
}

export interface SheetScan {
  name: string;
  visibility: SheetVisibility;
  rowCount: number;
  columnCount: number;
  likelyHeaders: HeaderCandidate[];
  preview: PreviewRow[];
}

export interface WorkbookCapabilities {
  sheetVisibility: boolean;
  mergedCells: boolean;
  filteredRows: boolean;
}

export interface ScanWarning {
  code: ScanWarningCode;
  sheetName: string | null;
  message: string;
}

export interface WorkbookScan {
  fileName: string;
  fileFingerprint: string;
  sheets: SheetScan[];
  capabilities: WorkbookCapabilities;
  warnings: ScanWarning[];
}

/** A scan and the resolved path it was made from, which the page passes back. */
export interface ScanReply {
  path: string;
  scan: WorkbookScan;
}

export interface LayoutProposal {
  sheetName: string;
  headerRow: number | null;
  accountAssignment: AccountAssignment;
  rowJoin: RowJoin;
  amount: AmountMapping | null;
  /** The leftmost column of each role found in the header. */
  columns: Partial<Record<HeaderRole, number>>;
  accountBoundaries?: number[];
  confidence: LayoutConfidence;
  observations: string[];
  unresolved: string[];
}

// ---------------------------------------------------------------------------------------------
// The engagement's general ledger: reading a source, importing it, what the page shows of it.

export interface ReadQuestionOption {
  id: string;
  label: string;
}

/** A question the reading cannot settle itself; one without options leaves only a hand-described layout. */
export interface ReadQuestion {
  id: string;
  prompt: string;
  options: ReadQuestionOption[];
}

/** The reading of one sheet. */
export interface LedgerRead {
  sheetName: string;
  headerRow: number;
  proposal: LayoutProposal;
  mapping: ColumnMapping | null;
  conventions: ImportConventions;
  requirements: ImportRequirements;
  disclosure: string[];
  questions: ReadQuestion[];
}

/** What both read commands reply: the file read and its reading. */
export interface LedgerReadResult {
  path: string;
  fileName: string;
  read: LedgerRead;
}

export interface BlockedRowNote {
  rowNumber: number;
  message: string;
}

/** What the page shows of a stored ledger. */
export interface LedgerView {
  ledger: EngagementLedgerRef;
  disclosure: string[];
  readyRows: number;
  reviewRows: number;
  setAsideRows: number;
  blockedRows: number;
  /** At most the first 50 blocked rows. */
  blocked: BlockedRowNote[];
  accounts: AccountSummary[];
}

export interface LedgerImportOutcome {
  engagement: Engagement;
  view: LedgerView;
}

export interface LedgerImportSummary {
  interchangeVersion: string;
  accounts: number;
  transactions: number;
  periodFrom: string | null;
  periodTo: string | null;
  debitTotal: Decimal;
  creditTotal: Decimal;
  balanced: boolean;
  zeroAmountTransactions: number;
  accountsReconciled: number;
  accountsDiverged: number;
  accountsWithoutRunningBalance: number;
  reconciliationComplete: boolean;
  /** Rows set aside, by label. */
  discarded: Record<string, number>;
  discardedTotal: number;
  blocked: number;
  synthesisedAccountCodes: number;
}

export interface GeneralLedgerRecord {
  accountCode: string;
  accountName: string;
  accountCodeSynthesised: boolean;
  date: string | null;
  reference: string | null;
  description: string | null;
  sourceType: string | null;
  signedAmount: Decimal;
  debitAsShown: string | null;
  creditAsShown: string | null;
  sourceRowIdentity: SourceIdentity;
}

export type RunningBalanceOutcome =
  | { outcome: 'reconciled'; agreedRows: number; polarity: SignConvention; opening: Decimal; closing: Decimal }
  | { outcome: 'diverged'; firstDivergentRow: number; expected: Decimal; stated: Decimal }
  | { outcome: 'no_running_balance'; debitTotal: Decimal; creditTotal: Decimal };

export interface AccountReconciliation {
  accountKey: string;
  outcome: RunningBalanceOutcome;
}

export type PeriodWarning =
  | { warning: 'gap'; after: string; before: string }
  | { warning: 'source_has_no_dates'; fileName: string; sheetName: string };

export interface AssembledSource {
  fileName: string;
  sheetName: string;
  workbookFingerprint: string;
  rows: number;
  periodFrom: string | null;
  periodTo: string | null;
}

/** Several imported sources joined into one ledger. */
export interface AssembledLedger {
  summary: LedgerImportSummary;
  reconciliation: AccountReconciliation[];
  periodWarnings: PeriodWarning[];
  sources: AssembledSource[];
  records: GeneralLedgerRecord[];
}

export interface AccountSummary {
  accountCode: string;
  accountName: string | null;
  rowCount: number;
  debitTotal: Decimal;
  creditTotal: Decimal;
  netMovement: Decimal;
  absoluteMonetaryValue: Decimal;
}

/** Account codes read from a sheet of one code per row. */
export interface AccountCodeList {
  path: string;
  sheetName: string;
  accountCodes: string[];
  /** Rows whose first non-blank cell reads as a number rather than a code. */
  skippedRows: number[];
}

// ---------------------------------------------------------------------------------------------
// Trial balance.

export interface TrialBalanceAccount {
  accountCode: string;
  accountName: string | null;
  trialBalance: Decimal | null;
  ledgerMovement: Decimal | null;
  difference: Decimal | null;
  outcome: TrialBalanceOutcome;
}

export interface TrialBalanceReport {
  version: string;
  accounts: TrialBalanceAccount[];
  trialBalanceTotal: Decimal;
  ledgerMovementTotal: Decimal;
  differenceTotal: Decimal;
  reconciles: boolean;
}

/** The trial-balance command's reply: the workbook read and the report. */
export interface TrialBalanceReconciliation {
  path: string;
  sheetName: string;
  /** Rows taken for account lines that gave no amount. */
  skippedRows: number[];
  report: TrialBalanceReport;
}

// ---------------------------------------------------------------------------------------------
// Monetary-unit sampling.

export interface RiskFactorPolicy {
  policyVersion: string;
  high: Decimal;
  medium: Decimal;
  low: Decimal;
}

export interface MusJudgement {
  specificMateriality: Decimal;
  judgements: AssertionJudgement[];
  policy: RiskFactorPolicy;
}

/** The derivation that needs no population. */
export interface MusFactor {
  engineVersion: string;
  policyVersion: string;
  assertionFactors: AssertionFactor[];
  overallRiskFactor: Decimal;
  specificMateriality: Decimal;
  samplingInterval: Decimal;
}

// ---------------------------------------------------------------------------------------------
// Population, risk and plan.

export type ControlTotalInput =
  | { availability: 'unavailable' }
  | { availability: 'compare'; expectedNet: Decimal; differenceExplanation: string | null };

export type BalanceCheckStatus =
  | { status: 'not_requested' }
  | { status: 'not_applicable_to_account_extract' }
  | { status: 'balanced'; debitTotal: Decimal; creditTotal: Decimal }
  | { status: 'unbalanced'; debitTotal: Decimal; creditTotal: Decimal; difference: Decimal };

export type ControlTotalStatus =
  | { status: 'no_control_total_available' }
  | { status: 'reconciled'; expectedNet: Decimal; actualNet: Decimal; difference: Decimal }
  | { status: 'difference_explained'; expectedNet: Decimal; actualNet: Decimal; difference: Decimal; explanation: string }
  | { status: 'difference_unresolved'; expectedNet: Decimal; actualNet: Decimal; difference: Decimal };

export interface SamplingUnitMetrics {
  underlyingLineCount: number;
  grossDebits: Decimal;
  grossCredits: Decimal;
  netAmount: Decimal;
  absoluteExposure: Decimal;
  accountsAffected: string[];
  earliestDate: string | null;
  latestDate: string | null;
}

export type CustomColumnPredicate =
  | { predicate: 'equals'; value: string; caseSensitive: boolean }
  | { predicate: 'contains'; value: string; caseSensitive: boolean }
  | { predicate: 'in_set'; values: string[]; caseSensitive: boolean }
  | { predicate: 'is_blank' }
  | { predicate: 'is_not_blank' };

/** What one configured rule tests. */
export type RiskRuleDefinition =
  | { kind: 'individually_significant'; absoluteThreshold: Decimal }
  | { kind: 'period_end_window'; dateField: DateField; from: string; to: string }
  | { kind: 'weekend'; dateField: DateField }
  | { kind: 'exact_set'; field: ExactSetField; values: string[]; caseSensitive: boolean }
  | { kind: 'keywords'; fields: KeywordField[]; keywords: string[]; caseSensitive: boolean }
  | { kind: 'duplicate_rows' }
  | { kind: 'duplicate_references' }
  | { kind: 'unusual_sign'; expectedSign: ExpectedSign; includeZero: boolean }
  | { kind: 'blank_description'; minimumTrimmedLength: number }
  | { kind: 'round_amount'; multiple: Decimal; minimumAbsolute: Decimal | null }
  | { kind: 'custom_column'; column: string; predicate: CustomColumnPredicate }
  | { kind: 'date_comparison'; dateField: DateField; comparison: ComparisonDirection; boundary: string }
  | {
      kind: 'reversal_pair';
      dateField: DateField;
      from: string;
      to: string;
      requireSameAccount: boolean;
      requireSameDocumentReference: boolean;
    }
  | { kind: 'rare_counterparty'; field: CounterpartyField; maximumPopulationOccurrences: number; caseSensitive: boolean };

export interface RiskRuleEvaluationCoverage {
  eligibleUnitCount: number;
  fullyEvaluatedUnitCount: number;
  partiallyEvaluatedUnitCount: number;
  unevaluableUnitCount: number;
  partiallyEvaluatedUnitIds: string[];
  unevaluableUnitIds: string[];
}

export interface RiskRuleSummary {
  rule: RiskRuleConfig;
  matchCount: number;
  matchedAbsoluteValue: Decimal;
  exampleUnitIds: string[];
  evaluationCoverage: RiskRuleEvaluationCoverage;
}

export type StratumMembership =
  | { membership: 'amount_band'; minimumInclusive: Decimal | null; maximumExclusive: Decimal | null }
  | { membership: 'named_unit_set'; unitIds: string[] };

export interface ManualAddition {
  unitId: string;
  actor: string;
  reason: string;
  addedAt: string;
}

export interface CarveOutTieOut {
  eligibleUnitCount: number;
  carvedOutUnitCount: number;
  residualUnitCount: number;
  eligibleAbsoluteValue: Decimal;
  carvedOutAbsoluteValue: Decimal;
  residualAbsoluteValue: Decimal;
  reconciles: boolean;
}

/** Who authorised finalising despite an unresolved control-total difference, and why. */
export interface FirmPolicyOverride {
  actor: string;
  reason: string;
  policyReference: string;
  authorizedAt: string;
}

/** The override as the page asks for it; the native side adds the actor and the instant. */
export interface FirmPolicyOverrideInput {
  reason: string;
  policyReference: string;
}

// ---------------------------------------------------------------------------------------------
// Project commands.

/** The reply of every command that changes a project. */
export interface ProjectCommandResult {
  project: AuditProject;
  validationIssues: ValidationIssue[];
  notice: string;
}

export interface CreateAuditProjectInput {
  /** The section's account id. */
  projectId: string;
  details: AuditProjectDetails;
  engagement: ResolvedEngagementFacts;
  actor: string;
}

/** One computed side of a paired preview. */
export interface SideSelectionPreview {
  definition: PopulationDefinition;
  population: PopulationResult;
  preview: SelectionPreview;
}

/** A debit side and a credit side drawn from one project; a side is null when it was skipped. */
export interface PairedSelectionPreview {
  debit: SideSelectionPreview | null;
  credit: SideSelectionPreview | null;
  skippedSides: SkippedSide[];
}

export interface PairedFinalisationResult {
  workspace: ProjectCommandResult;
  outcome: { skippedSides: SkippedSide[] };
}

export interface ExportReply {
  /** The chosen file. */
  path: string;
  /** The project with the export recorded in its history. */
  workspace: ProjectCommandResult;
}

export interface SampleSaveReply {
  /** The written sample packet. */
  path: string;
}

// ---------------------------------------------------------------------------------------------
// Engagement.

/** The section samples against the engagement's performance materiality, or states its own. */
export type SpecificMateriality = { source: 'inherited' } | { source: 'override'; amount: Decimal; reason: string };

/** One section of the engagement. */
export interface EngagementAccount {
  accountId: string;
  accountName: string;
  auditObjective: string;
  samplingUnitDescription: string;
  completenessConsideration: string;
  misstatementDefinition: string;
  glAccountCodes?: string[];
  specificMateriality: SpecificMateriality;
  judgements: AssertionJudgement[];
  project?: AuditProject;
}

/** The engagement's reference to its ledger file beside the document. */
export interface EngagementLedgerRef {
  ledgerId: string;
  ledgerFingerprint: string;
  workbookFingerprint: string;
  sourceFileName: string;
  sidecarFileName: string;
  importedAt: string;
  importedBy: string;
  accountCount: number;
  rowCount: number;
}

export interface Engagement {
  schemaVersion: number;
  engagementId: string;
  revision: number;
  details: EngagementDetails;
  accounts: EngagementAccount[];
  ledger: EngagementLedgerRef | null;
  fingerprintVersion: string;
  fingerprint: string;
}

export interface EngagementSaveResult {
  path: string;
  priorValidBackupWritten: boolean;
  corruptActivePreservedAs: string | null;
}

export interface EngagementOpenResult {
  path: string;
  engagement: Engagement;
  recoveryNotice: string | null;
  recoveredFromBackup: boolean;
  corruptEvidenceFileName: string | null;
}

// ---------------------------------------------------------------------------------------------
// The method disclosure.

export interface MethodDisclosure {
  disclaimer: string;
  crateVersion: string;
  selectionAlgorithmVersion: string;
  sampleRunSchemaVersion: string;
  riskFactorPolicy: RiskFactorPolicy;
  musSource: string;
  musSourceSha256: string;
  samplingSource: string;
  samplingSourceSha256: string;
}
