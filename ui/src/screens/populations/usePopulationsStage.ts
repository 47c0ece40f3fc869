// Stage 03's state and its two actions: building both sides (slice, codes kept on the section,
// the project stored, the records built, the paired preview) and reconciling to the trial balance.
// The preview is held with exactly what was sent for it, so that finalising sends the same.
import { useMemo } from 'react';
import type { EngagementAccount, PairedSelectionPreview } from '../../api/records';
import { refreshSectionFacts } from '../../session/engagementFacts';
import { sliceOf } from '../../session/session';
import { joinNotices } from '../../session/texts';
import { isFinalised, sameCodes } from '../../session/projectState';
import { METHOD_ENTRIES, recordsFromMemory } from '../../section/methodEntries';
import { BUILT_UNITS, SKIPPED_SIDES, TICKED_CODES, type BuiltUnit } from '../../section/sectionMemory';
import { useSession, useSessionState, useSlice } from '../../session/SessionProvider';
import { pairedDefinitions } from './definitions';
import { projectMovement } from './movement';
import { TRIAL_BALANCE } from './populationsMemory';
import {
  SECTION_SCOPED,
  TRIAL_BALANCE_CANCELLED,
  builtNotice,
  reconciledNotice,
} from './selectionTexts';

export const BUILDING = 'Building both sides…';
export const RECONCILING = 'Reconciling to the trial balance…';
export const REOPEN_FIRST = 'Reopen the run on Finalised run before building again.';

/** The unit ids of both sides' populations, debits first. */
export function builtUnitsOf(preview: PairedSelectionPreview): BuiltUnit[] {
  const sides = [
    ['debits', preview.debit],
    ['credits', preview.credit],
  ] as const;
  return sides.flatMap(([side, held]) =>
    (held?.population.units ?? []).map((unit) => {
      const first = unit.underlyingLines[0]?.normalized;
      return {
        unitId: unit.unitId,
        side,
        rows: unit.underlyingLines.map((line) => line.identity.originalRowNumber),
        reference: first?.documentNumber ?? first?.journalNumber ?? null,
        date: first?.dates.transaction ?? first?.dates.posting ?? first?.dates.document ?? null,
        description: first?.description ?? null,
        amount: unit.metrics.netAmount,
      };
    }),
  );
}

export function usePopulationsStage() {
  const session = useSession();
  const project = useSessionState((state) => state.project);
  const engagement = useSessionState((state) => state.engagement);
  const engagementPath = useSessionState((state) => state.engagementPath);
  const ledgerView = useSessionState((state) => state.ledgerView);
  const held = useSessionState((state) => state.preview);
  const tickedCodes = useSlice(TICKED_CODES);
  const skippedSides = useSlice(SKIPPED_SIDES);
  const trialBalance = useSlice(TRIAL_BALANCE);
  const busy = useSessionState((state) => state.busy !== null);
  const available = session.api.available;

  // Read once per project: at 100 000 rows the sums take a noticeable moment.
  const movement = useMemo(() => projectMovement(project), [project]);
  const finalised = isFinalised(project);
  // A build needs the section, the engagement with its file, and the ledger it slices.
  const unbuildable = project === null || engagement === null || engagementPath === null || ledgerView === null;
  const buildOff = busy || !available || unbuildable || finalised;

  const build = () =>
    session.runAction(BUILDING, async () => {
      if (isFinalised(session.getState().project)) throw new Error(REOPEN_FIRST);
      // The build plans on the engagement's figures as they stand now, never on those the project
      // recorded before a revision.
      const refreshed = await refreshSectionFacts(session);
      const start = session.getState();
      const { project: opened, engagement: open, engagementPath: path } = start;
      if (opened === null || open === null || path === null) return;
      const codes = [...sliceOf(start, TICKED_CODES)];
      const preparer = opened.engagement.details.preparer;

      let seed = sliceOf(start, METHOD_ENTRIES).form.seed.trim();
      if (seed === '') {
        seed = await session.api.generateSeed();
        // Kept in the form, so a second build reuses it rather than drawing another.
        session.change(METHOD_ENTRIES, (held) => ({ ...held, form: { ...held.form, seed } }));
      }

      const sliced = await session.api.sliceEngagementLedgerToSection(open, path, opened, codes, preparer);

      const newest = session.getState().engagement;
      const account: EngagementAccount | undefined = newest?.accounts.find(
        (candidate) => candidate.accountId === opened.engagement.accountId,
      );
      if (newest && account && !sameCodes(account.glAccountCodes ?? [], codes)) {
        // Saved to its file with the project's store below, not on its own.
        const upserted = await session.api.upsertEngagementAccount(newest, { ...account, glAccountCodes: codes });
        session.replace({ engagement: upserted });
      }

      // Built before the store, on the project stored: a reopened revision's method goes into the
      // engagement file with it, so that the method drawn with is the one a relaunch restores.
      const built = recordsFromMemory(sliced.project, session.getState(), seed);
      if (built.ok && sliced.project.status === 'reopened') {
        session.keepSavedMethod(sliced.project.engagement.accountId, built.value);
      }
      const stored = await session.applyProjectResult(sliced, SECTION_SCOPED);
      if (!built.ok) throw new Error(built.message);
      const { riskConfig, samplingPlan } = built.value;
      const { debitDefinition, creditDefinition } = pairedDefinitions(codes);

      const reply = await session.api.previewSelectionPair(
        stored,
        debitDefinition,
        creditDefinition,
        riskConfig,
        samplingPlan,
        preparer,
      );
      // The project in memory now is the one the store kept; the preview stands beside it only.
      const current = session.getState().project ?? stored;
      session.replace({
        preview: { preview: reply, project: current, debitDefinition, creditDefinition, riskConfig, samplingPlan },
      });
      session.change(SKIPPED_SIDES, reply.skippedSides);
      session.change(BUILT_UNITS, builtUnitsOf(reply));
      session.update({ notice: joinNotices(builtNotice(reply, samplingPlan.method.method), refreshed), previewSetAside: null });
    });

  const reconcile = () =>
    session.runAction(RECONCILING, async () => {
      const opened = session.getState().project;
      if (opened === null) return;
      const result = await session.api.reconcileTrialBalance(opened, [...session.read(TICKED_CODES)]);
      if (result === null) {
        session.update({ notice: TRIAL_BALANCE_CANCELLED });
        return;
      }
      session.change(TRIAL_BALANCE, result);
      session.update({ notice: reconciledNotice(result) });
    });

  return {
    project,
    ledgerView,
    preview: held?.preview ?? null,
    tickedCodes,
    skippedSides,
    trialBalance,
    movement,
    busy,
    available,
    finalised,
    buildOff,
    reconcileOff: busy || !available || project === null,
    build,
    reconcile,
  };
}

export type PopulationsStageModel = ReturnType<typeof usePopulationsStage>;
