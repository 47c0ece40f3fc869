// The method stage's entries as the page keeps them: the forms' texts and the lists added under
// them. They live in the session, so that leaving the stage or the section loses nothing, and they
// are loaded from a stored project's risk configuration and plan when a section is opened.
import type {
  AssertionJudgement,
  AuditProject,
  DateField,
  ExactSetField,
  ManualAddition,
  RiskRuleConfig,
  StratumDefinition,
} from '../api/records';

export type MethodChoice = 'mus' | 'random' | 'stratified';
export type UnassignedChoice = 'exclude_with_issue' | 'sample_as_stratum';

/** The method form, as texts. */
export interface MethodForm {
  readonly assessedRiskLevel: string;
  readonly riskAssessmentReason: string;
  readonly controlsRelianceBasis: string;
  readonly expectedMisstatement: string;
  readonly sampleSizeBasis: string;
  readonly approvedMethodologySource: string;
  readonly method: MethodChoice;
  readonly sampleSize: string;
  readonly seed: string;
  readonly riskScoreTargetThreshold: string;
  readonly unassignedPolicy: UnassignedChoice;
  readonly unassignedSampleSize: string;
}

/** The ordinary case: monetary-unit sampling off the assertion grid, a seed drawn on save. */
export const STARTING_METHOD_FORM: MethodForm = {
  assessedRiskLevel: 'Per the assertion grid',
  riskAssessmentReason: 'Risk is graded per assertion on the Scope & risk stage; the grid is the assessment.',
  controlsRelianceBasis: '',
  expectedMisstatement: '',
  sampleSizeBasis: 'Monetary-unit sampling: specific materiality over the combined assertion risk factor.',
  approvedMethodologySource: '',
  method: 'mus',
  sampleSize: '',
  seed: '',
  riskScoreTargetThreshold: '',
  unassignedPolicy: 'exclude_with_issue',
  unassignedSampleSize: '',
};

export type RuleKind =
  | 'individually_significant'
  | 'period_end_window'
  | 'weekend'
  | 'exact_set'
  | 'keywords'
  | 'duplicate_rows'
  | 'duplicate_references'
  | 'unusual_sign'
  | 'blank_description'
  | 'round_amount'
  | 'custom_column'
  | 'date_comparison'
  | 'reversal_pair'
  | 'rare_counterparty';

/** The rule form. Changing the kind keeps every other field's value. */
export interface RuleForm {
  readonly kind: RuleKind;
  readonly ruleId: string;
  readonly name: string;
  readonly purpose: string;
  readonly active: boolean;
  readonly points: string;
  readonly priority: string;
  readonly selectionBehavior: 'risk_targeted' | 'flag_only';
  readonly parameter: string;
  readonly secondaryParameter: string;
  readonly dateField: DateField;
  readonly exactField: ExactSetField;
  readonly keywordFields: string;
  readonly keywords: string;
  readonly caseSensitive: boolean;
  readonly expectedSign: 'debit' | 'credit';
  readonly includeZero: boolean;
  readonly customColumn: string;
  readonly customPredicate: 'equals' | 'contains' | 'in_set' | 'is_blank' | 'is_not_blank';
  readonly dateComparison: 'before' | 'after';
  readonly boundary: string;
  readonly fromDate: string;
  readonly toDate: string;
  readonly requireSameAccount: boolean;
  readonly requireSameDocumentReference: boolean;
  readonly counterpartyField: 'name' | 'code';
  readonly maximumPopulationOccurrences: string;
  readonly changedBy: string;
}

export const STARTING_RULE_FORM: RuleForm = {
  kind: 'individually_significant',
  ruleId: '',
  name: '',
  purpose: '',
  active: true,
  points: '10',
  priority: '1',
  selectionBehavior: 'risk_targeted',
  parameter: '',
  secondaryParameter: '',
  dateField: 'transaction',
  exactField: 'preparer',
  keywordFields: 'description',
  keywords: '',
  caseSensitive: false,
  expectedSign: 'debit',
  includeZero: false,
  customColumn: '',
  customPredicate: 'equals',
  dateComparison: 'before',
  boundary: '',
  fromDate: '',
  toDate: '',
  requireSameAccount: true,
  requireSameDocumentReference: false,
  counterpartyField: 'name',
  maximumPopulationOccurrences: '1',
  changedBy: '',
};

export interface StratumForm {
  readonly stratumId: string;
  readonly name: string;
  readonly minimumInclusive: string;
  readonly maximumExclusive: string;
  readonly requestedSize: string;
}

export const STARTING_STRATUM_FORM: StratumForm = {
  stratumId: '',
  name: '',
  minimumInclusive: '',
  maximumExclusive: '',
  requestedSize: '',
};

export interface ManualForm {
  readonly unitId: string;
  readonly reason: string;
}

export const STARTING_MANUAL_FORM: ManualForm = { unitId: '', reason: '' };

/** The method stage's entries for one section. */
export interface MethodEntries {
  readonly form: MethodForm;
  readonly rules: readonly RiskRuleConfig[];
  readonly strata: readonly StratumDefinition[];
  readonly manualAdditions: readonly ManualAddition[];
}

export const STARTING_METHOD: MethodEntries = {
  form: STARTING_METHOD_FORM,
  rules: [],
  strata: [],
  manualAdditions: [],
};

const textOf = (value: string | null | undefined) => value ?? '';

/**
 * The manual additions of the project's latest paired run: each side's plan holds only those of
 * its own units, so the project's plan (the last side's) holds only part of what was entered. Null
 * when the latest run is not a pair.
 */
function pairManualAdditions(project: AuditProject): ManualAddition[] | null {
  const snapshots = project.finalisedSnapshots ?? [];
  const pairId = snapshots[snapshots.length - 1]?.pairId;
  if (pairId === undefined || pairId === null) return null;
  const additions: ManualAddition[] = [];
  const seen = new Set<string>();
  for (const snapshot of snapshots) {
    if (snapshot.pairId !== pairId) continue;
    for (const addition of snapshot.samplingPlan.manualAdditions) {
      if (seen.has(addition.unitId)) continue;
      seen.add(addition.unitId);
      additions.push(addition);
    }
  }
  return additions;
}

/**
 * The entries a section opens with: `held` (what the window last held for it, or the starting
 * values), overlaid with what the project's stored risk configuration and plan say, where it has them.
 */
export function methodFromProject(held: MethodEntries, project: AuditProject): MethodEntries {
  let { form, rules, strata, manualAdditions } = held;
  const riskConfig = project.riskConfig;
  if (riskConfig) {
    const methodology = riskConfig.methodology;
    form = {
      ...form,
      assessedRiskLevel: methodology.assessedRiskLevel,
      riskAssessmentReason: methodology.riskAssessmentReason,
      sampleSizeBasis: methodology.sampleSizeBasis,
      controlsRelianceBasis: textOf(methodology.controlsRelianceBasis),
      expectedMisstatement: textOf(methodology.expectedMisstatement),
      approvedMethodologySource: textOf(methodology.approvedMethodologySource),
    };
    rules = riskConfig.rules;
  }
  const plan = project.samplingPlan;
  if (plan) {
    form = {
      ...form,
      seed: plan.seed,
      riskScoreTargetThreshold: plan.riskScoreTargetThreshold === null ? '' : String(plan.riskScoreTargetThreshold),
    };
    manualAdditions = pairManualAdditions(project) ?? plan.manualAdditions;
    const method = plan.method;
    if (method.method === 'stratified') {
      const unassigned = method.unassigned;
      form = {
        ...form,
        method: 'stratified',
        sampleSize: '',
        unassignedPolicy: unassigned.policy,
        unassignedSampleSize: unassigned.policy === 'sample_as_stratum' ? String(unassigned.requestedSize) : '',
      };
      strata = method.strata;
    } else if (method.method === 'random') {
      form = {
        ...form,
        method: 'random',
        sampleSize: String(method.requestedSize),
        unassignedPolicy: 'exclude_with_issue',
        unassignedSampleSize: '',
      };
      strata = [];
    } else {
      form = { ...form, method: 'mus', sampleSize: '', unassignedPolicy: 'exclude_with_issue', unassignedSampleSize: '' };
      strata = [];
    }
  }
  return { form, rules, strata, manualAdditions };
}

/** The sample-size basis the form starts with: the monetary-unit arithmetic in words. */
export const MUS_BASIS = STARTING_METHOD_FORM.sampleSizeBasis;

/**
 * The form once `method` is chosen. A basis that is still the untouched prefill (`loaded` false: no
 * stored risk configuration gave it) states the monetary-unit arithmetic, so it would put an MUS
 * basis on a random or stratified paper: it is emptied for those, and the field being required,
 * the user writes that method's own; it comes back when MUS is chosen again over an empty field.
 */
export function withMethod(form: MethodForm, method: MethodChoice, loaded: boolean): MethodForm {
  let basis = form.sampleSizeBasis;
  if (!loaded && method !== 'mus' && basis === MUS_BASIS) basis = '';
  else if (!loaded && method === 'mus' && basis.trim() === '') basis = MUS_BASIS;
  return { ...form, method, sampleSizeBasis: basis };
}

/** Structural equality of plain records, whatever the order of their keys; a member set to undefined counts as absent. */
function sameValue(left: unknown, right: unknown): boolean {
  if (left === right) return true;
  if (typeof left !== 'object' || typeof right !== 'object' || left === null || right === null) return false;
  if (Array.isArray(left) || Array.isArray(right)) {
    return (
      Array.isArray(left) &&
      Array.isArray(right) &&
      left.length === right.length &&
      left.every((item, at) => sameValue(item, right[at]))
    );
  }
  const a = left as Record<string, unknown>;
  const b = right as Record<string, unknown>;
  const keys = (record: Record<string, unknown>) => Object.keys(record).filter((key) => record[key] !== undefined);
  const leftKeys = keys(a);
  return leftKeys.length === keys(b).length && leftKeys.every((key) => key in b && sameValue(a[key], b[key]));
}

/**
 * True when two sets of method entries say the same: the form's texts, the rules, strata and
 * manual additions. Records read back from a stored project may list their keys in another order.
 */
export function sameMethodEntries(left: MethodEntries, right: MethodEntries): boolean {
  // The draw orders manual additions by unit, and a paired run stores them side by side.
  const byUnit = (additions: readonly ManualAddition[]) =>
    [...additions].sort((a, b) => (a.unitId < b.unitId ? -1 : a.unitId > b.unitId ? 1 : 0));
  return (
    sameValue(left.form, right.form) &&
    sameValue(left.rules, right.rules) &&
    sameValue(left.strata, right.strata) &&
    sameValue(byUnit(left.manualAdditions), byUnit(right.manualAdditions))
  );
}

/** What a section's stored project gives the method stage when the section is opened in a fresh window. */
export function storedMethod(project: AuditProject | null | undefined): MethodEntries {
  return project ? methodFromProject(STARTING_METHOD, project) : STARTING_METHOD;
}

/** True when two lists of judgements hold the same grades for the same assertions, in the same order. */
export function sameJudgements(left: readonly AssertionJudgement[], right: readonly AssertionJudgement[]): boolean {
  return (
    left.length === right.length &&
    left.every(
      (judgement, at) =>
        judgement.assertion === right[at].assertion &&
        judgement.rmm === right[at].rmm &&
        judgement.assuranceObtained === right[at].assuranceObtained,
    )
  );
}
