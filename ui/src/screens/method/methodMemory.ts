// The method stage's own forms: a rule, a stratum and a manual addition being typed, and the
// method form's change of method. The entries they add to live in section/methodEntries.ts.
import type { DateField, ExactSetField } from '../../api/records';
import { STARTING_METHOD_FORM, type MethodChoice, type MethodForm } from '../../section/methodEntries';
import { defineSlice } from '../../session/slices';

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
  /** What the user types to find a unit of the last build by its GL row, reference or amount. */
  readonly unitSearch: string;
}

export const STARTING_MANUAL_FORM: ManualForm = { unitId: '', reason: '', unitSearch: '' };

/** The sample-size basis the form starts with: the monetary-unit arithmetic in words. */
export const MUS_BASIS = STARTING_METHOD_FORM.sampleSizeBasis;

/**
 * The form once `method` is chosen. A basis that is the monetary-unit text, whether the prefill
 * or read back from a stored run, states the MUS arithmetic, so it would put an MUS basis on a
 * random or stratified paper (whose selection rationale repeats it): it is emptied for those,
 * and the field being required, the user writes that method's own. The prefill comes back when
 * MUS is chosen again over an empty field. Nothing else typed is touched.
 */
export function withMethod(form: MethodForm, method: MethodChoice): MethodForm {
  let basis = form.sampleSizeBasis;
  if (method !== 'mus' && basis.trim() === MUS_BASIS) basis = '';
  else if (method === 'mus' && basis.trim() === '') basis = MUS_BASIS;
  return { ...form, method, sampleSizeBasis: basis };
}

/** The method form's texts that start prefilled; each is required under every method. */
export type PrefilledField = 'assessedRiskLevel' | 'riskAssessmentReason' | 'sampleSizeBasis';

export const PREFILLED_TAG = 'required · prefilled';
export const REQUIRED_TAG = 'required';

/**
 * The tag of a prefilled text under the method in force: "required · prefilled" only while the box
 * still holds its prefill and that prefill answers for this method, else "required". The risk
 * texts point at the assertion grid, which grades the risk under every method; the basis's prefill
 * is the monetary-unit arithmetic, which a random or stratified draw does not use.
 */
export function prefillTag(form: MethodForm, field: PrefilledField): string {
  const prefill = STARTING_METHOD_FORM[field];
  const serves = field !== 'sampleSizeBasis' || form.method === 'mus';
  return serves && form[field].trim() === prefill ? PREFILLED_TAG : REQUIRED_TAG;
}

/** The help beside the risk level and the basis, saying where this method's sample size comes from. */
export function prefilledHelp(method: MethodChoice, field: 'assessedRiskLevel' | 'sampleSizeBasis'): string {
  if (field === 'assessedRiskLevel') {
    return method === 'mus'
      ? "Words for the working paper — how you assessed this section's risk overall. The sample size itself comes from the assertion grid on stage 01, so the prefill points there."
      : "Words for the working paper — how you assessed this section's risk overall. The prefill points to the assertion grid on stage 01, where the risk is graded; this method's sample size is the one you enter here.";
  }
  return method === 'mus'
    ? 'How the sample size is arrived at, in words for the paper. The prefill states the MUS arithmetic: specific materiality over the combined assertion risk factor.'
    : "How the sample size is arrived at, in words for the paper. This method's sizes are the ones you enter, so say where they come from (the firm's table, a prior-year paper).";
}

/** The forms being typed on the method stage, for the open section. */
export interface MethodForms {
  readonly ruleForm: RuleForm;
  readonly stratumForm: StratumForm;
  readonly manualForm: ManualForm;
}

export const METHOD_FORMS = defineSlice<MethodForms>({
  name: 'method.forms',
  initial: { ruleForm: STARTING_RULE_FORM, stratumForm: STARTING_STRATUM_FORM, manualForm: STARTING_MANUAL_FORM },
  lasts: 'section',
});
