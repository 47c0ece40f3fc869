// The records the paired commands take, built from a section's method entries and grades: the
// risk configuration and the sampling plan. The method stage checks them on save and the
// populations stage builds both sides from them, so they live here, below both stages.
// Everything is checked before anything is sent, so a refusal names the field at fault and the
// native side never receives an entry it would have to reject at the build.
import type {
  AssertionJudgement,
  AuditProject,
  ManualAddition,
  MusJudgement,
  RiskConfig,
  RiskRuleConfig,
  SamplingMethod,
  SamplingPlan,
  StratumDefinition,
} from '../api/records';
import { canonicalDecimal } from '../lib/decimal';
import { parseMoney } from '../lib/money';
import { sameJudgements } from '../session/projectState';
import type { MethodForm } from './methodEntries';

/** A record built from a form, or the one message that refuses it (and the field to focus). */
export type Built<T> =
  | { readonly ok: true; readonly value: T }
  | { readonly ok: false; readonly message: string; readonly field?: string };

export interface RecordsInput {
  project: AuditProject | null;
  form: MethodForm;
  /** The grid's judgements, saved or not. */
  judgements: readonly AssertionJudgement[];
  rules: readonly RiskRuleConfig[];
  strata: readonly StratumDefinition[];
  manualAdditions: readonly ManualAddition[];
}

export const SEED_PATTERN = '[0-9a-f]{64}';

const RISK_CONFIG_VERSION = 'audit-risk-config-ui-v1';
const SAMPLING_PLAN_VERSION = 'audit-sampling-plan-ui-v1';
const SEED = new RegExp(`^${SEED_PATTERN}$`);

export const UNSAVED_GRID =
  'The assertion grid on Scope & risk has unsaved changes. Save judgement and details there first, so the sample and the working paper use the same grades.';
export const SEED_REFUSED = 'Seed must be 64 characters of 0–9 and a–f, or left blank.';

export function refuse(message: string, field?: string): { ok: false; message: string; field?: string } {
  return field === undefined ? { ok: false, message } : { ok: false, message, field };
}

export function built<T>(value: T): { ok: true; value: T } {
  return { ok: true, value };
}

/**
 * A whole number of at least 1 as typed: digits only once surrounding spaces are ignored (no sign,
 * no point, no exponent, no inner spaces), and no larger than a double holds exactly.
 */
export function wholeNumber(text: string): number | null {
  const trimmed = text.trim();
  if (!/^\d+$/.test(trimmed)) return null;
  const value = Number(trimmed);
  return Number.isSafeInteger(value) && value >= 1 ? value : null;
}

/** One checked piece of a record on its way to being built. */
export type Step<T> = { ok: true; value: T } | { ok: false; message: string; field?: string };

export const wholeNumberRefused = (label: string) => `${label} must be a whole number of at least 1.`;
export const amountRefused = (label: string) => `${label} must be an amount, for example 10 000.00.`;

// ---------------------------------------------------------------------------------------------
// The risk configuration and the sampling plan.

export function buildRecords(input: RecordsInput): Built<{ riskConfig: RiskConfig; samplingPlan: SamplingPlan }> {
  const { project, form } = input;
  if (project === null) return refuse('Open an account first.');
  const stored = project.engagement.judgements;
  // The plan and the working paper both read the stored grades, so unsaved grid edits would split them.
  if (!sameJudgements(input.judgements, stored)) return refuse(UNSAVED_GRID);

  let method: SamplingMethod;
  if (form.method === 'stratified') {
    if (input.strata.length === 0) return refuse('Add at least one user-defined stratum.');
    if (form.unassignedPolicy === 'sample_as_stratum') {
      const size = wholeNumber(form.unassignedSampleSize);
      // The page has no field for the unassigned size (only a stored plan brings one), so none to focus.
      if (size === null) return refuse(wholeNumberRefused('Unassigned sample size'));
      method = {
        method: 'stratified',
        strata: [...input.strata],
        unassigned: { policy: 'sample_as_stratum', stratumId: 'unassigned', name: 'Unassigned residual', requestedSize: size },
      };
    } else {
      method = { method: 'stratified', strata: [...input.strata], unassigned: { policy: 'exclude_with_issue' } };
    }
  } else if (form.method === 'mus') {
    if (stored.length === 0) return refuse('Select at least one assertion to test before sampling by monetary unit.');
    const judgement: MusJudgement = {
      specificMateriality: canonicalDecimal(project.engagement.specificMateriality),
      judgements: [...stored],
      // The native side puts its own risk-factor policy in place of this one before planning.
      policy: { policyVersion: '', high: '0', medium: '0', low: '0' },
    };
    method = { method: 'monetary_unit_sampling', judgement };
  } else {
    const size = wholeNumber(form.sampleSize);
    if (size === null) return refuse(wholeNumberRefused('Requested representative residual sample size'), 'sampleSize');
    method = { method: 'random', requestedSize: size };
  }

  let threshold: number | null = null;
  if (form.riskScoreTargetThreshold.trim() !== '') {
    threshold = wholeNumber(form.riskScoreTargetThreshold);
    if (threshold === null) return refuse(wholeNumberRefused('Risk-score target threshold'), 'riskScoreTargetThreshold');
  }

  const expected = amount(form.expectedMisstatement, 'Expected misstatement', 'expectedMisstatement');
  if (!expected.ok) return expected;

  // The form's own pattern check runs only on its submit; stage 03 builds without it.
  const seed = form.seed.trim();
  if (seed !== '' && !SEED.test(seed)) return refuse(SEED_REFUSED, 'seed');

  const details = project.engagement.details;
  const riskConfig: RiskConfig = {
    configVersion: RISK_CONFIG_VERSION,
    methodology: {
      auditObjective: project.details.auditObjective,
      assertions: stored.map((judgement) => judgement.assertion),
      assessedRiskLevel: form.assessedRiskLevel.trim(),
      riskAssessmentReason: form.riskAssessmentReason.trim(),
      controlsRelianceBasis: textOrNull(form.controlsRelianceBasis),
      materiality: canonicalDecimal(details.overallMateriality),
      performanceMateriality: canonicalDecimal(details.performanceMateriality),
      expectedMisstatement: expected.value,
      sampleSizeBasis: form.sampleSizeBasis.trim(),
      approvedMethodologySource: textOrNull(form.approvedMethodologySource),
    },
    rules: [...input.rules],
  };
  const samplingPlan: SamplingPlan = {
    planVersion: SAMPLING_PLAN_VERSION,
    seed,
    algorithm: 'sha256_counter_fisher_yates_v1',
    method,
    riskScoreTargetThreshold: threshold,
    manualAdditions: [...input.manualAdditions],
  };
  return built({ riskConfig, samplingPlan });
}

function textOrNull(text: string): string | null {
  const trimmed = text.trim();
  return trimmed === '' ? null : trimmed;
}

/** An amount in the native side's canonical form ("R 10 000,00" gives "10000"); blank gives null, for the caller to decide. */
export function amount(text: string, label: string, field: string): Step<string | null> {
  const parsed = parseMoney(text);
  if (parsed.kind === 'invalid') return refuse(amountRefused(label), field);
  return built(parsed.kind === 'blank' ? null : canonicalDecimal(parsed.text));
}

