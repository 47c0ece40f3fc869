// The method entries of a section as the page keeps them: the method form's texts and the rules,
// strata and manual additions added under it. The method stage edits them; the populations stage
// builds both sides from them, so they live here, below both, rather than in either stage's
// folder. They are kept per section while the window lasts, and loaded from a stored project's
// risk configuration and plan when a section is opened.
import type {
  AuditProject,
  EngagementAccount,
  ManualAddition,
  RiskConfig,
  RiskRuleConfig,
  SamplingPlan,
  StratumDefinition,
} from '../api/records';
import { sliceOf, type SessionState } from '../session/session';
import { defineSlice } from '../session/slices';
import { buildRecords, type Built } from './planRecords';
import { JUDGEMENTS } from './sectionMemory';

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
  // Building a reopened revision's sides again stores a population without a plan (none may stand
  // before its population is drawn from); until a run carries its own, its method is the last
  // finalised run's, as the method stage says.
  const last = (project.finalisedSnapshots ?? []).at(-1);
  const plan = project.samplingPlan ?? last?.samplingPlan;
  const additions = plan ? (pairManualAdditions(project) ?? plan.manualAdditions) : held.manualAdditions;
  return methodFromRecords(held, project.riskConfig ?? last?.riskConfig, plan, additions);
}

/**
 * The entries a section opens with: its working method when the engagement keeps one (a reopened
 * revision's method as last saved), else what its project's risk configuration and plan say.
 */
export function methodOfSection(held: MethodEntries, account: EngagementAccount, project: AuditProject): MethodEntries {
  const working = account.workingMethod;
  if (working === undefined) return methodFromProject(held, project);
  return methodFromRecords(held, working.riskConfig, working.samplingPlan, working.samplingPlan.manualAdditions);
}

function methodFromRecords(
  held: MethodEntries,
  riskConfig: RiskConfig | null | undefined,
  plan: SamplingPlan | null | undefined,
  additions: readonly ManualAddition[],
): MethodEntries {
  let { form, rules, strata, manualAdditions } = held;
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
  if (plan) {
    form = {
      ...form,
      seed: plan.seed,
      riskScoreTargetThreshold: plan.riskScoreTargetThreshold === null ? '' : String(plan.riskScoreTargetThreshold),
    };
    manualAdditions = additions;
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
  return (
    sameValue(left.form, right.form) &&
    sameValue(left.rules, right.rules) &&
    sameValue(left.strata, right.strata) &&
    sameValue(byUnitId(left.manualAdditions), byUnitId(right.manualAdditions))
  );
}

// The draw orders manual additions by unit, and a paired run stores them side by side.
function byUnitId(additions: readonly ManualAddition[]): ManualAddition[] {
  return [...additions].sort((a, b) => (a.unitId < b.unitId ? -1 : a.unitId > b.unitId ? 1 : 0));
}

/** What a section's stored project (or its kept working method) gives the method stage when the section is opened in a fresh window. */
export function storedMethod(account: EngagementAccount): MethodEntries {
  return account.project ? methodOfSection(STARTING_METHOD, account, account.project) : STARTING_METHOD;
}

type Records = { riskConfig: RiskConfig; samplingPlan: SamplingPlan };

/** The records `entries` would send for `project`, graded as stored; null when they would be refused. */
function recordsOf(entries: MethodEntries, project: AuditProject): Records | null {
  const { form, rules, strata, manualAdditions } = entries;
  const judgements = project.engagement.judgements;
  const built = buildRecords({ project, form, judgements, rules, strata, manualAdditions });
  return built.ok ? built.value : null;
}

/**
 * True when `entries` would send something the section's stored project does not carry. What is
 * compared is what would be sent (the built records: trimmed texts, canonical amounts, whole
 * numbers), so "10 000.00" and "10000.00", or a trailing space, are the same entries. Entries
 * that no build would take are compared as typed.
 */
export function unsavedMethod(entries: MethodEntries, account: EngagementAccount): boolean {
  const stored = storedMethod(account);
  const project = account.project;
  if (project) {
    const held = recordsOf(entries, project);
    const kept = recordsOf(stored, project);
    if (held !== null && kept !== null) {
      const byUnit = (plan: SamplingPlan) => ({ ...plan, manualAdditions: byUnitId(plan.manualAdditions) });
      return !(sameValue(held.riskConfig, kept.riskConfig) && sameValue(byUnit(held.samplingPlan), byUnit(kept.samplingPlan)));
    }
  }
  return !sameMethodEntries(entries, stored);
}

/**
 * The records from the method entries and grades the session holds now; `seed`, when given,
 * stands in for the form's (a build's drawn seed).
 */
export function recordsFromMemory(
  project: AuditProject | null,
  state: SessionState,
  seed: string = sliceOf(state, METHOD_ENTRIES).form.seed,
): Built<Records> {
  const { form, rules, strata, manualAdditions } = sliceOf(state, METHOD_ENTRIES);
  const judgements = sliceOf(state, JUDGEMENTS);
  return buildRecords({ project, form: { ...form, seed }, judgements, rules, strata, manualAdditions });
}


/** The open section's method entries; those of a section left are kept until another engagement comes in. */
export const METHOD_ENTRIES = defineSlice<MethodEntries>({
  name: 'methodEntries',
  initial: STARTING_METHOD,
  lasts: 'section',
  enter: ({ account, project }, kept) => methodOfSection(kept ?? STARTING_METHOD, account, project),
  previewBuiltFrom: 'the method entries',
  // No stored field may hold a plan before its population exists, so the entries stay in the
  // window until a finalised run carries them; a reopened revision's, once saved, are kept with
  // the engagement as its working method.
  keptPerSection: { unsaved: unsavedMethod },
});
