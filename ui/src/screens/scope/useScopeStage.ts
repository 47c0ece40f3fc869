// Stage 01's entries and actions. Everything typed or ticked here lives in the session's stage
// memory, so leaving the stage loses nothing; only the save and the code sheet call commands.
import { useCallback, useMemo } from 'react';
import type { AssertionJudgement, Engagement, MusFactor, MusPlan } from '../../api/records';
import { syncWhenStale } from '../../session/engagementFacts';
import { sameCodes } from '../../session/projectState';
import { CODES_CANCELLED, READING_CODES } from '../../session/texts';
import { useSession, useSessionState, useSlice } from '../../session/SessionProvider';
import { JUDGEMENTS, TICKED_CODES } from '../../section/sectionMemory';
import {
  SAVING_JUDGEMENT,
  addCodes,
  checkSave,
  codesNotice,
  detailsSent,
  filterAccounts,
  gridPopulation,
  missingCodesLine,
  savedNotice,
  splitCodes,
  toggleCode,
} from './scopeRules';
import { SCOPE_MEMORY, detailsFormOf, type ScopeMemory } from './scopeMemory';

/** Replaces some of the scope stage's own memory. */
const scopeChange = (change: Partial<ScopeMemory>) => (held: ScopeMemory) => ({ ...held, ...change });

export function useScopeStage() {
  const session = useSession();
  const project = useSessionState((state) => state.project);
  const engagement = useSessionState((state) => state.engagement);
  const engagementPath = useSessionState((state) => state.engagementPath);
  const ledgerView = useSessionState((state) => state.ledgerView);
  const scope = useSlice(SCOPE_MEMORY);
  const tickedCodes = useSlice(TICKED_CODES);
  const judgements = useSlice(JUDGEMENTS);
  const busy = useSessionState((state) => state.busy !== null);
  const previewHeld = useSessionState((state) => state.preview !== null);
  const available = session.api.available;

  const shown = useMemo(
    () => (ledgerView === null ? [] : filterAccounts(ledgerView.accounts, scope.accountFilter)),
    [ledgerView, scope.accountFilter],
  );
  const population = useMemo(() => gridPopulation(project), [project]);

  /** Ticks the ledger's codes of a list, reports those it lacks, and gives how many it knew. */
  const tickFromList = useCallback(
    (codes: readonly string[]): number => {
      const ticked = session.read(TICKED_CODES);
      const added = addCodes(ticked, codes, session.getState().ledgerView?.accounts ?? []);
      // A list adding nothing new leaves the ticked list, and so the preview built from it, alone.
      if (added.ticked.length !== ticked.length) session.change(TICKED_CODES, added.ticked);
      if (added.missing.length > 0) {
        session.showFailure({ lines: [missingCodesLine(added.missing)], code: undefined, issues: [] });
      } else session.clearFailure();
      return added.known;
    },
    [session],
  );

  const setFilter = (text: string) => session.change(SCOPE_MEMORY, scopeChange({ accountFilter: text }));
  const setCodeEntry = (text: string) => session.change(SCOPE_MEMORY, scopeChange({ codeEntry: text }));

  const toggle = (code: string, on: boolean) => session.change(TICKED_CODES, (held) => toggleCode(held, code, on));

  const addEntered = () => {
    const known = tickFromList(splitCodes(session.read(SCOPE_MEMORY).codeEntry));
    session.update({ notice: codesNotice(known) });
    session.change(SCOPE_MEMORY, scopeChange({ codeEntry: '' }));
  };

  const readSheet = () =>
    session.runAction(READING_CODES, async () => {
      const read = await session.api.readAccountCodes();
      if (read === null) {
        session.update({ notice: CODES_CANCELLED });
        return;
      }
      const known = tickFromList(read.accountCodes);
      session.update({ notice: codesNotice(known, read.skippedRows ?? []) });
    });

  const untickAll = () => session.change(TICKED_CODES, []);

  const tickAllShown = () => {
    const held = session.read(TICKED_CODES);
    const codes = shown.map((account) => account.accountCode).filter((code) => !held.includes(code));
    if (codes.length > 0) session.change(TICKED_CODES, [...held, ...codes]);
  };

  const setJudgements = useCallback(
    (graded: AssertionJudgement[]) => session.change(JUDGEMENTS, graded),
    [session],
  );
  const derive = useCallback(
    (held: Engagement, accountId: string, judgements: AssertionJudgement[]): Promise<MusFactor> =>
      session.api.deriveAccountFactor(held, accountId, judgements),
    [session],
  );
  const plan = useCallback(
    (held: Engagement, accountId: string, populationAmount: string, judgements: AssertionJudgement[]): Promise<MusPlan> =>
      session.api.planAccountSample(held, accountId, populationAmount, judgements),
    [session],
  );

  const setCompleteness = (text: string) =>
    session.change(SCOPE_MEMORY, (held) => ({
      ...held,
      detailsForm: { ...held.detailsForm, completenessPopulationDescription: text },
    }));
  const setInvalidation = (confirmed: boolean) =>
    session.change(SCOPE_MEMORY, scopeChange({ invalidationConfirmed: confirmed }));

  const save = () =>
    session.runAction(SAVING_JUDGEMENT, async () => {
      const held = session.getState();
      const opened = held.project;
      if (opened === null) return;
      const judgements = session.read(JUDGEMENTS);
      const { detailsForm, invalidationConfirmed } = session.read(SCOPE_MEMORY);
      const check = checkSave({ project: opened, engagement: held.engagement, judgements, invalidationConfirmed });
      if (!check.ok) throw new Error(check.message);
      let project = opened;
      // The ticked accounts are kept on the section (its codes), so a relaunch shows them ticked.
      const codes = [...session.read(TICKED_CODES)];
      const codesChanged = !sameCodes(check.account.glAccountCodes ?? [], codes);
      if ((check.changed || codesChanged) && held.engagement !== null) {
        const account = { ...check.account, judgements: [...judgements] };
        if (codesChanged) account.glAccountCodes = codes;
        const stored = await session.api.upsertEngagementAccount(held.engagement, account);
        // Saved to its file by the project's store below, not on its own.
        session.replace({ engagement: stored });
      }
      // New grades, or figures revised on the engagement, reach the project before its details do.
      const engagement = session.getState().engagement;
      const synced = engagement === null ? null : await syncWhenStale(session, project, engagement);
      if (synced !== null) {
        session.replace({ project: synced.reply.project });
        session.update({ validationIssues: synced.reply.validationIssues });
        project = synced.reply.project;
      }
      const reply = await session.api.updateProjectDetails(
        project,
        detailsSent(project, detailsForm),
        project.engagement.details.preparer,
      );
      const saved = await session.applyProjectResult(reply, savedNotice(check.changed), check.account.accountId);
      session.change(SCOPE_MEMORY, scopeChange({ detailsForm: detailsFormOf(saved), invalidationConfirmed: false }));
    });

  return {
    project,
    engagement,
    engagementPath,
    ledgerView,
    scope,
    tickedCodes,
    judgements,
    busy,
    available,
    previewHeld,
    shown,
    population,
    setFilter,
    setCodeEntry,
    toggle,
    addEntered,
    readSheet,
    untickAll,
    tickAllShown,
    setJudgements,
    derive,
    plan,
    setCompleteness,
    setInvalidation,
    save,
  };
}
