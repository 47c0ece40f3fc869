// The method stage's entries and actions. Every form text lives in the session's stage memory,
// so that leaving the stage (or the section) and coming back loses nothing; the session drops
// the paired preview whenever the method entries change, as the preview was built from them.
import { useCallback, useState } from 'react';
import { useSession, useSessionState } from '../../session/SessionProvider';
import type { StageMemory } from '../../session/session';
import {
  STARTING_MANUAL_FORM,
  STARTING_STRATUM_FORM,
  type ManualForm,
  withMethod,
  type MethodChoice,
  type MethodEntries,
  type MethodForm,
  type RuleForm,
  type StratumForm,
} from '../../session/methodMemory';
import {
  buildManualAddition,
  buildRule,
  buildStratum,
  recordsFromStages,
  ruleAfterAdd,
  type Built,
} from '../../session/methodRecords';

export const SAVING_METHOD = 'Saving the method…';
export const DRAWING_SEED = 'Generating a secure seed…';
// Said as it is: the entries stay in this window until a finalised run stores them.
export const METHOD_SAVED =
  'Method kept for this section in this window until the run is finalised. Build the populations to see both sides.';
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

export function useMethodStage() {
  const session = useSession();
  const method = useSessionState((state) => state.stages.method);
  const ruleForm = useSessionState((state) => state.stages.ruleForm);
  const stratumForm = useSessionState((state) => state.stages.stratumForm);
  const manualForm = useSessionState((state) => state.stages.manualForm);
  const project = useSessionState((state) => state.project);
  const engagementOpen = useSessionState((state) => state.engagement !== null);
  const busy = useSessionState((state) => state.busy !== null);
  const available = session.api.available;
  const failure = useSessionState((state) => state.failure);
  // The error list sits at the top of the stage, out of sight of a form far below it; the form
  // that met a refusal repeats it just above itself for as long as the error list shows it.
  const [refusal, setRefusal] = useState<{ form: MethodFormName; message: string } | null>(null);
  const refusalIn = (form: MethodFormName): string | null =>
    refusal !== null && refusal.form === form && failure?.lines.includes(refusal.message) ? refusal.message : null;

  const changeMethod = useCallback(
    (change: (held: MethodEntries) => MethodEntries) =>
      session.changeStages((held: StageMemory) => ({ method: change(held.method) })),
    [session],
  );

  const setMethodField = useCallback(
    (name: string, value: FieldValue) => {
      const { stages, project: opened } = session.getState();
      if (!(name in stages.method.form)) return;
      if (name === 'method') {
        // A basis stored with the project is the user's; only the untouched prefill follows the method.
        const loaded = opened?.riskConfig != null;
        changeMethod((held) => ({ ...held, form: withMethod(held.form, value as MethodChoice, loaded) }));
        return;
      }
      changeMethod((held) => ({ ...held, form: withField<MethodForm>(held.form, name, value) }));
    },
    [session, changeMethod],
  );

  const setSeed = (seed: string) => changeMethod((held) => ({ ...held, form: { ...held.form, seed } }));

  const setRuleField = useCallback(
    (name: string, value: FieldValue) =>
      session.changeStages((held) => ({ ruleForm: withField<RuleForm>(held.ruleForm, name, value) })),
    [session],
  );
  const setStratumField = useCallback(
    (name: string, value: FieldValue) =>
      session.changeStages((held) => ({ stratumForm: withField<StratumForm>(held.stratumForm, name, value) })),
    [session],
  );
  const setManualField = useCallback(
    (name: string, value: FieldValue) =>
      session.changeStages((held) => ({ manualForm: withField<ManualForm>(held.manualForm, name, value) })),
    [session],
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
      if (session.getState().stages.method.form.seed.trim() === '') setSeed(await session.api.generateSeed());
      const { project: held, stages } = session.getState();
      const built = recordsFromStages(held, stages);
      if (!built.ok) {
        refused = built.field ?? null;
        setRefusal({ form: 'method', message: built.message });
        throw new Error(built.message);
      }
      session.replace({ preview: null });
      session.update({ notice: METHOD_SAVED, stage: 'population' });
    });
    return refused;
  };

  const addRule = (): Refused => {
    const { stages, project: held } = session.getState();
    const built = buildRule(stages.ruleForm, {
      project: held,
      rules: stages.method.rules,
      now: new Date().toISOString(),
    });
    if (!built.ok) return refuse('rule', built);
    changeMethod((entries) => ({ ...entries, rules: [...entries.rules, built.value] }));
    session.changeStages((memory) => ({ ruleForm: ruleAfterAdd(memory.ruleForm, held) }));
    session.clearFailure();
    return null;
  };

  const addStratum = (): Refused => {
    const { stages } = session.getState();
    const built = buildStratum(stages.stratumForm, stages.method.strata);
    if (!built.ok) return refuse('stratum', built);
    changeMethod((entries) => ({ ...entries, strata: [...entries.strata, built.value] }));
    session.changeStages({ stratumForm: STARTING_STRATUM_FORM });
    session.clearFailure();
    return null;
  };

  const addManualItem = (): Refused => {
    const { stages, project: held } = session.getState();
    const built = buildManualAddition(stages.manualForm, {
      project: held,
      knownUnitIds: stages.builtUnitIds,
      manualAdditions: stages.method.manualAdditions,
      now: new Date().toISOString(),
    });
    if (!built.ok) return refuse('manual', built);
    changeMethod((entries) => ({ ...entries, manualAdditions: [...entries.manualAdditions, built.value] }));
    session.changeStages({ manualForm: STARTING_MANUAL_FORM });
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
    project,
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
