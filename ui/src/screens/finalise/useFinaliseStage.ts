// Stage 04's forms and actions. The form texts live in the session's memory, so leaving the
// stage loses nothing. A finalisation sends the held paired preview's own definitions and records,
// never a fresh build, so that what is finalised is exactly what the user looked at.
import { useCallback } from 'react';
import { FACTS_MOVED, compareFacts } from '../../session/engagementFacts';
import { SKIPPED_SIDES } from '../../section/sectionMemory';
import { useSession, useSessionState, useSlice } from '../../session/SessionProvider';
import { FINALISE_FORM } from './finaliseMemory';
import {
  FINALISED_NOTICE,
  FINALISING,
  REOPENED_NOTICE,
  REOPENING,
  fieldText,
  finaliseRunIdRefusal,
  firmPolicyOverrideOf,
  skippedSidesNotice,
  type FinaliseField,
} from './finaliseRules';

export function useFinaliseStage() {
  const session = useSession();
  const project = useSessionState((state) => state.project);
  const previewHeld = useSessionState((state) => state.preview !== null);
  const previewSetAside = useSessionState((state) => state.previewSetAside);
  const form = useSlice(FINALISE_FORM);
  const busy = useSessionState((state) => state.busy !== null);
  const available = session.api.available;

  const setField = useCallback(
    (field: FinaliseField, text: string) =>
      session.change(FINALISE_FORM, (held) => ({ ...held, [field]: text })),
    [session],
  );

  /** Finalises both sides of the held preview; true when the run was finalised and stored. */
  const finalise = () =>
    session.runAction(FINALISING, async () => {
      // Read now: the memory may have changed since the button was drawn.
      const { project: held, preview, engagement } = session.getState();
      if (held === null || preview === null) return;
      const typed = session.read(FINALISE_FORM);
      const refusal = finaliseRunIdRefusal(fieldText(typed, 'runId'));
      if (refusal !== null) throw new Error(refusal);
      // What was previewed was planned on the facts of its build; revised since, it may not be finalised.
      if (engagement !== null && compareFacts(held.engagement, engagement) !== 'equal') throw new Error(FACTS_MOVED);
      const reply = await session.api.finaliseSelectionPair(
        held,
        preview.debitDefinition,
        preview.creditDefinition,
        preview.riskConfig,
        preview.samplingPlan,
        fieldText(typed, 'runId').trim(),
        fieldText(typed, 'actor').trim(),
        firmPolicyOverrideOf(held, typed),
      );
      const skippedSides = reply.outcome.skippedSides;
      session.change(SKIPPED_SIDES, skippedSides);
      await session.applyProjectResult(reply.workspace, skippedSidesNotice(skippedSides) ?? FINALISED_NOTICE);
      session.update({ stage: 'finalise' });
    });

  /** Reopens the finalised project; the work then goes back to the method stage. */
  const reopen = () =>
    session.runAction(REOPENING, async () => {
      const held = session.getState().project;
      if (held === null) return;
      const typed = session.read(FINALISE_FORM);
      const reply = await session.api.reopenProject(
        held,
        fieldText(typed, 'actor').trim(),
        fieldText(typed, 'reopenReason').trim(),
      );
      // The reason is spent on this reopening: the next one starts from an empty box, so that no
      // earlier reason is carried, or typed into, as the next one's history note.
      session.change(FINALISE_FORM, (held) => ({ ...held, reopenReason: '' }));
      await session.applyProjectResult(reply, REOPENED_NOTICE);
      // A preview of the finalised revision cannot be finalised into the new one.
      session.replace({ preview: null });
      session.update({ stage: 'risk' });
    });

  return { project, previewHeld, previewSetAside, form, busy, available, setField, finalise, reopen };
}

export type FinaliseStageModel = ReturnType<typeof useFinaliseStage>;
