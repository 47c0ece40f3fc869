// The method stage's entries and actions. Every form text lives in the session's memory,
// so that leaving the stage (or the section) and coming back loses nothing; the session drops
// the paired preview whenever the method entries change, as the preview was built from them.
import { useCallback, useEffect, useState } from 'react';
import {
  METHOD_ENTRIES,
  recordsFromMemory,
  type MethodChoice,
  type MethodEntries,
  type MethodForm,
} from '../../section/methodEntries';
import type {
  AuditProject,
  Engagement,
  MappedField,
  RiskRuleConfig,
  SamplingPlan,
  WorkingMethod,
} from '../../api/records';
import type { Built } from '../../section/planRecords';
import { BUILT_UNITS } from '../../section/sectionMemory';
import { useSession, useSessionState, useSlice } from '../../session/SessionProvider';
import {
  METHOD_FORMS,
  STARTING_MANUAL_FORM,
  STARTING_STRATUM_FORM,
  withMethod,
  type ManualForm,
  type MethodForms,
  type RuleForm,
  type StratumForm,
} from './methodMemory';
import { buildManualAddition, buildRule, buildStratum, ruleAfterAdd } from './methodRecords';

export const SAVING_METHOD = 'Saving the method…';
export const DRAWING_SEED = 'Generating a secure seed…';
// Said as it is: the entries stay in this window until a finalised run stores them.
export const METHOD_SAVED =
  'Method kept for this section in this window until the run is finalised. Build the populations to see both sides.';
// A reopened revision's method goes into the engagement file with the build's own save; until
// then a close names it and offers to save it.
export const WORKING_METHOD_SAVED =
  'Method saved for this reopened revision. Building both sides stores it with the section in the engagement file; ' +
  'closing the window before then offers to save it. Build the populations to see both sides.';
export const SEED_GENERATED = 'A secure operating-system seed was generated. It will be stored with the run.';

/** A form field's value as its control reports it: a text, or a check box's state. */
export type FieldValue = string | boolean;

/** The field a refusal is about, for the caller to focus; null when nothing was refused or no field is named. */
export type Refused = string | null;

/** The stage's forms, by which a refusal is shown again beside the button that met it. */
export type MethodFormName = 'method' | 'rule' | 'stratum' | 'manual';

/** Replaces one named member of a form record, leaving the record as it is for a name it lacks. */
function withField<T extends object>(form: T, name: string, value: FieldValue): T {
  return name in form ? { ...form, [name]: value } : form;
}

/** The ledger's mapped fields as the native side gave them; none known when it gave none (a ledger always has some). */
function ledgerFields(fields: readonly MappedField[] | undefined): readonly MappedField[] | null {
  return fields === undefined || fields.length === 0 ? null : fields;
}

/**
 * The fields each rule lacks, asked of the native side whenever the rules or the ledger's fields
 * change; by a rule's place in the list, as a list may repeat an id. An answer given for other rules
 * or another ledger than those shown is not used, and none is known while the ledger is not.
 */
function useFieldsLacked(
  rules: readonly RiskRuleConfig[],
  mappedFields: readonly MappedField[] | null,
): (at: number) => readonly string[] {
  const session = useSession();
  const [answer, setAnswer] = useState<{
    rules: readonly RiskRuleConfig[];
    mappedFields: readonly MappedField[];
    lacking: string[][];
  } | null>(null);
  useEffect(() => {
    if (mappedFields === null || rules.length === 0 || !session.api.available) return;
    let current = true;
    session.api.checkRuleFields({ rules: [...rules], mappedFields: [...mappedFields] }).then(
      (gaps) => {
        if (current) setAnswer({ rules, mappedFields, lacking: gaps.map((gap) => gap.fields) });
      },
      // Only a note is lost: building the populations still refuses such a rule, naming its field.
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [session, rules, mappedFields]);
  const answered = answer !== null && answer.rules === rules && answer.mappedFields === mappedFields;
  return (at) => (answered ? (answer.lacking[at] ?? []) : []);
}

/** What a reopened revision's method stage starts from: the method saved for it, else the last finalised run's. */
export interface ReopenedFrom {
  readonly revision: number;
  /** True when a method was saved for the revision; false when it starts from the last finalised run's. */
  readonly saved: boolean;
  readonly plan: SamplingPlan;
}

function reopenedMethod(
  project: AuditProject | null,
  engagement: Engagement | null,
  savedMethods: ReadonlyMap<string, WorkingMethod>,
): ReopenedFrom | null {
  if (project === null || project.status !== 'reopened') return null;
  const accountId = project.engagement.accountId;
  const saved =
    savedMethods.get(accountId) ?? engagement?.accounts.find((account) => account.accountId === accountId)?.workingMethod;
  if (saved !== undefined) return { revision: project.revision, saved: true, plan: saved.samplingPlan };
  // The project's plan stands for the last finalised run's until a build replaces it.
  const plan = project.finalisedSnapshots.at(-1)?.samplingPlan ?? project.samplingPlan;
  return plan ? { revision: project.revision, saved: false, plan } : null;
}

export function useMethodStage() {
  const session = useSession();
  const method = useSlice(METHOD_ENTRIES);
  const { ruleForm, stratumForm, manualForm } = useSlice(METHOD_FORMS);
  const builtUnits = useSlice(BUILT_UNITS);
  const project = useSessionState((state) => state.project);
  const engagement = useSessionState((state) => state.engagement);
  const savedMethods = useSessionState((state) => state.savedMethods);
  const reopenedFrom = reopenedMethod(project, engagement, savedMethods);
  const ledgerView = useSessionState((state) => state.ledgerView);
  // The fields the ledger has a column for, as the native side read them: of the engagement's
  // ledger when its view is held, else of the section's own accepted import.
  const mappedFields = ledgerFields(ledgerView?.mappedFields ?? project?.acceptedImport?.import.mappedFields);
  const fieldsLackedBy = useFieldsLacked(method.rules, mappedFields);
  const engagementOpen = engagement !== null;
  const busy = useSessionState((state) => state.busy !== null);
  const available = session.api.available;
  const failure = useSessionState((state) => state.failure);
  // The error list sits at the top of the stage, out of sight of a form far below it; the form
  // that met a refusal repeats it just above itself for as long as the error list shows it.
  const [refusal, setRefusal] = useState<{ form: MethodFormName; message: string } | null>(null);
  const refusalIn = (form: MethodFormName): string | null =>
    refusal !== null && refusal.form === form && failure?.lines.includes(refusal.message) ? refusal.message : null;

  const changeMethod = useCallback(
    (change: (held: MethodEntries) => MethodEntries) => session.change(METHOD_ENTRIES, change),
    [session],
  );
  const changeForms = useCallback(
    (change: (held: MethodForms) => Partial<MethodForms>) =>
      session.change(METHOD_FORMS, (held) => ({ ...held, ...change(held) })),
    [session],
  );

  const setMethodField = useCallback(
    (name: string, value: FieldValue) => {
      if (!(name in session.read(METHOD_ENTRIES).form)) return;
      if (name === 'method') {
        changeMethod((held) => ({ ...held, form: withMethod(held.form, value as MethodChoice) }));
        return;
      }
      changeMethod((held) => ({ ...held, form: withField<MethodForm>(held.form, name, value) }));
    },
    [session, changeMethod],
  );

  const setSeed = (seed: string) => changeMethod((held) => ({ ...held, form: { ...held.form, seed } }));

  const setRuleField = useCallback(
    (name: string, value: FieldValue) =>
      changeForms((held) => ({ ruleForm: withField<RuleForm>(held.ruleForm, name, value) })),
    [changeForms],
  );
  const setStratumField = useCallback(
    (name: string, value: FieldValue) =>
      changeForms((held) => ({ stratumForm: withField<StratumForm>(held.stratumForm, name, value) })),
    [changeForms],
  );
  const setManualField = useCallback(
    (name: string, value: FieldValue) =>
      changeForms((held) => ({ manualForm: withField<ManualForm>(held.manualForm, name, value) })),
    [changeForms],
  );

  /** A page refusal: its message alone on the error panel. */
  const refuse = (form: MethodFormName, failed: Extract<Built<unknown>, { ok: false }>): Refused => {
    session.showFailure({ lines: [failed.message], code: undefined, issues: [] });
    setRefusal({ form, message: failed.message });
    return failed.field ?? null;
  };

  const generateSeed = () =>
    session.runAction(DRAWING_SEED, async () => {
      setSeed(await session.api.generateSeed());
      session.update({ notice: SEED_GENERATED });
    });

  /** Checks the entries as stage 03 will build them, drawing the seed first when none is given. */
  const save = async (): Promise<Refused> => {
    let refused: Refused = null;
    await session.runAction(SAVING_METHOD, async () => {
      if (session.read(METHOD_ENTRIES).form.seed.trim() === '') setSeed(await session.api.generateSeed());
      const state = session.getState();
      const built = recordsFromMemory(state.project, state);
      if (!built.ok) {
        refused = built.field ?? null;
        setRefusal({ form: 'method', message: built.message });
        throw new Error(built.message);
      }
      session.replace({ preview: null });
      const kept = keepWorkingMethod(built.value);
      session.update({ notice: kept ? WORKING_METHOD_SAVED : METHOD_SAVED, stage: 'population' });
    });
    return refused;
  };

  /**
   * Keeps a reopened revision's method for its section until the build stores it in the
   * engagement file; false when the section is not a reopened one (its method stays in this
   * window until it is finalised).
   */
  const keepWorkingMethod = (records: WorkingMethod): boolean => {
    const { project, engagement } = session.getState();
    if (project === null || engagement === null || project.status !== 'reopened') return false;
    const accountId = project.engagement.accountId;
    if (!engagement.accounts.some((candidate) => candidate.accountId === accountId)) return false;
    session.keepSavedMethod(accountId, records);
    return true;
  };

  const addRule = (): Refused => {
    const held = session.getState().project;
    const built = buildRule(session.read(METHOD_FORMS).ruleForm, {
      project: held,
      rules: session.read(METHOD_ENTRIES).rules,
      now: new Date().toISOString(),
    });
    if (!built.ok) return refuse('rule', built);
    changeMethod((entries) => ({ ...entries, rules: [...entries.rules, built.value] }));
    changeForms((forms) => ({ ruleForm: ruleAfterAdd(forms.ruleForm, held) }));
    session.clearFailure();
    return null;
  };

  const addStratum = (): Refused => {
    const built = buildStratum(session.read(METHOD_FORMS).stratumForm, session.read(METHOD_ENTRIES).strata);
    if (!built.ok) return refuse('stratum', built);
    changeMethod((entries) => ({ ...entries, strata: [...entries.strata, built.value] }));
    changeForms(() => ({ stratumForm: STARTING_STRATUM_FORM }));
    session.clearFailure();
    return null;
  };

  const addManualItem = (): Refused => {
    const built = buildManualAddition(session.read(METHOD_FORMS).manualForm, {
      project: session.getState().project,
      knownUnitIds: session.read(BUILT_UNITS).map((unit) => unit.unitId),
      manualAdditions: session.read(METHOD_ENTRIES).manualAdditions,
      now: new Date().toISOString(),
    });
    if (!built.ok) return refuse('manual', built);
    changeMethod((entries) => ({ ...entries, manualAdditions: [...entries.manualAdditions, built.value] }));
    changeForms(() => ({ manualForm: STARTING_MANUAL_FORM }));
    session.clearFailure();
    return null;
  };

  // Removal by position: a list may hold a repeated id that the native side refused, and only
  // the row asked for goes.
  const removeRule = (at: number) =>
    changeMethod((entries) => ({ ...entries, rules: entries.rules.filter((_, index) => index !== at) }));
  const removeStratum = (at: number) =>
    changeMethod((entries) => ({ ...entries, strata: entries.strata.filter((_, index) => index !== at) }));
  const removeManualItem = (at: number) =>
    changeMethod((entries) => ({
      ...entries,
      manualAdditions: entries.manualAdditions.filter((_, index) => index !== at),
    }));

  return {
    method,
    ruleForm,
    stratumForm,
    manualForm,
    builtUnits,
    project,
    reopenedFrom,
    fieldsLackedBy,
    engagementOpen,
    busy,
    available,
    setMethodField,
    setRuleField,
    setStratumField,
    setManualField,
    refusalIn,
    generateSeed,
    save,
    addRule,
    addStratum,
    addManualItem,
    removeRule,
    removeStratum,
    removeManualItem,
  };
}

export type MethodStageModel = ReturnType<typeof useMethodStage>;
