// The general-ledger section's actions and drafts over the session: reading a file with its
// questions, describing its layout by hand, importing, removing and the GL template. What must
// outlive the engagement screen (the read in progress, the panel, the mapping form and the row
// decisions) is kept in the session.
import { useEffect } from 'react';
import type {
  ImportFileRequest,
  LayoutProposal,
  LedgerReadResult,
  ReadQuestion,
  ReadQuestionOption,
} from '../../api/records';
import { useSession, useSessionState, useSliceState } from '../../session/SessionProvider';
import { NO_LEDGER_READING, type HandLayout, type LedgerReading, type Session } from '../../session/session';
import { damagedFileKept, joinNotices, notConfirmedOnDisk, saveNotConfirmed } from '../../session/texts';
import { buildGlTemplateWorkbook } from '../../workingPaper/glTemplate';
import { systemClock } from '../../workingPaper/model';
import { buildImportRequest } from './importRequest';
import { DECISION_FORM, LEDGER_SOURCE, MAPPING_FORM, ROW_DECISIONS } from './ledgerDrafts';
import {
  GL_SELECTION_CANCELLED,
  IMPORTING_LEDGER,
  LEDGER_REMOVED,
  READING_LEDGER,
  READING_WORKBOOK,
  REMOVING_LEDGER,
  SAVING_TEMPLATE,
  TEMPLATE_SAVE_CANCELLED,
  anotherSourceNotice,
  importedNotice,
  keptAsideText,
  leftHeldText,
  templateSavedNotice,
} from './ledgerTexts';
import { fillFromProposal, fillFromReading, likelyHeaderRow } from './mappingForm';
import { NO_ROW_DECISIONS, addRowDecision, removeRowDecision, type DecisionForm } from './rowDecisions';

/** The form's fields that say how amounts and dates are written. */
const CONVENTION_FIELDS = new Set(['decimalSeparator', 'thousandsSeparator', 'dateConvention']);

function changeReading(session: Session, change: Partial<LedgerReading>) {
  session.update({ ledgerReading: { ...session.getState().ledgerReading, ...change } });
}

/** A form refusal: its one message on the error panel, nothing sent. */
function refuse(session: Session, message: string) {
  session.showFailure({ lines: [message], code: undefined, issues: [] });
}

/**
 * Imports a read file into the engagement, inside a running action. The command writes the
 * engagement file itself, so it waits for the saves queued before it (an older save landing
 * after it would drop the ledger reference) and keeps the reply without saving it again.
 */
async function importInto(
  session: Session,
  path: string,
  answers: Readonly<Record<string, string>>,
  manual: ImportFileRequest | null,
) {
  const end = session.beginCall(IMPORTING_LEDGER);
  try {
    await session.savesSettled();
    const { engagement, engagementPath } = session.getState();
    if (engagement === null || engagementPath === null) return;
    const reply = await session.api.importEngagementLedger(
      engagement,
      engagementPath,
      path,
      engagement.details.preparer,
      { ...answers },
      manual,
    );
    // The open section's paired preview was drawn from the ledger this one replaces.
    // The command wrote the engagement file with this engagement.
    session.replace({
      engagement: reply.engagement,
      storedEngagement: reply.engagement,
      ledgerView: reply.view,
      preview: null,
    });
    session.update({
      ledgerReading: NO_LEDGER_READING,
      notice: joinNotices(importedNotice(reply.view), keptAsideText(reply.keptAside), leftHeldText(reply.leftHeld)),
    });
    if (reply.notConfirmedOnDisk !== null)
      session.addFailure([notConfirmedOnDisk('The ledger was imported', reply.notConfirmedOnDisk)]);
    // The row decisions named rows of this file and are recorded with its import; carried on,
    // they would exclude rows of the next file that nobody chose.
    session.change(ROW_DECISIONS, NO_ROW_DECISIONS);
    // Kept so that the reading can be adjusted without choosing the file again, or answering again.
    session.change(LEDGER_SOURCE, {
      path,
      ledgerFingerprint: reply.view.ledger.ledgerFingerprint,
      answers: { ...answers },
    });
  } finally {
    end();
  }
}

/**
 * Keeps the session's ledger view in line with the engagement's ledger; the shell mounts it so
 * that it runs whichever view shows.
 */
export function useLedgerViewUpkeep() {
  const session = useSession();
  const fingerprint = useSessionState((state) => state.engagement?.ledger?.ledgerFingerprint ?? null);
  const path = useSessionState((state) => state.engagementPath);
  useEffect(() => session.keepLedgerView(READING_LEDGER), [session, fingerprint, path]);
}

export function useLedgerImport() {
  const session = useSession();
  const engagement = useSessionState((state) => state.engagement);
  const engagementPath = useSessionState((state) => state.engagementPath);
  const view = useSessionState((state) => state.ledgerView);
  const reading = useSessionState((state) => state.ledgerReading);
  const busy = useSessionState((state) => state.busy !== null);
  const available = session.api.available;
  const [form, setForm] = useSliceState(MAPPING_FORM);
  const [decisions, setDecisions] = useSliceState(ROW_DECISIONS);
  const [decisionForm, setDecisionForm] = useSliceState(DECISION_FORM);

  const hasFile = engagement !== null && engagementPath !== null;
  const panel = reading.panel;
  // The question waits while the panel is open.
  const question: ReadQuestion | null = panel === null ? (reading.pending?.read.questions[0] ?? null) : null;

  const importGl = () =>
    session.runAction(READING_LEDGER, async () => {
      const { engagement: held, engagementPath: file } = session.getState();
      if (held === null || file === null) return;
      // The dates are judged against the engagement's financial year before anything is imported.
      const read = await session.api.pickAndReadEngagementLedger(held.details.financialYearEnd);
      if (read === null) {
        session.update({ notice: GL_SELECTION_CANCELLED });
        return;
      }
      // A new file starts without the row decisions made for another.
      session.change(ROW_DECISIONS, NO_ROW_DECISIONS);
      if (read.read.questions.length > 0) {
        session.update({ ledgerReading: { pending: read, answers: {}, panel: null } });
        return;
      }
      await importInto(session, read.path, {}, null);
    });

  const answer = (asked: ReadQuestion, option: ReadQuestionOption) =>
    session.runAction(READING_LEDGER, async () => {
      const { pending, answers: given } = session.getState().ledgerReading;
      if (pending === null) return;
      // Kept only once the file has been read with them, so a failure leaves the answers as they were.
      const answers = { ...given, [asked.id]: option.id };
      const yearEnd = session.getState().engagement?.details.financialYearEnd ?? null;
      const read = await session.api.readEngagementLedgerPath(pending.path, answers, yearEnd);
      if (read.read.questions.length > 0) {
        changeReading(session, { pending: read, answers });
        return;
      }
      await importInto(session, pending.path, answers, null);
    });

  const cancelRead = () => session.update({ ledgerReading: NO_LEDGER_READING });

  /**
   * Opens the panel on the read in progress: the proposal's columns, then what the read settled
   * (its mapping when it has one, its conventions always), so the form starts from the reading.
   */
  async function openOnPendingRead(pending: LedgerReadResult, adjusting: boolean) {
    const scan = await session.api.scanWorkbookPath(pending.path);
    const { read } = pending;
    setForm((held) => fillFromReading(fillFromProposal({ ...held, sheetName: read.sheetName }, read.proposal), read));
    changeReading(session, { panel: { scan, proposal: read.proposal, adjusting } });
  }

  const describeByHand = () =>
    session.runAction(READING_WORKBOOK, async () => {
      const { pending } = session.getState().ledgerReading;
      if (pending !== null) await openOnPendingRead(pending, false);
    });

  /**
   * Opens the panel on the reading in force, to correct it or map further columns: the read that
   * is asking a question, or else the stored ledger's own reading. The stored ledger's file is the
   * one imported in this window, or the user chooses it again.
   */
  const adjustReading = () =>
    session.runAction(READING_WORKBOOK, async () => {
      const { pending } = session.getState().ledgerReading;
      if (pending !== null) {
        await openOnPendingRead(pending, true);
        return;
      }
      const stored = session.getState().ledgerView;
      const reading = stored?.reading ?? null;
      if (stored === null || reading === null) return;
      const source = session.read(LEDGER_SOURCE);
      const same = source !== null && source.ledgerFingerprint === stored.ledger.ledgerFingerprint;
      const scan = same ? await session.api.scanWorkbookPath(source.path) : await session.api.pickWorkbook();
      if (scan === null) {
        session.update({ notice: GL_SELECTION_CANCELLED });
        return;
      }
      if (scan.scan.fileFingerprint !== stored.ledger.workbookFingerprint) {
        session.update({ notice: anotherSourceNotice(scan.scan.fileName, stored.ledger.sourceFileName) });
      }
      setForm((held) => fillFromReading(held, reading));
      setDecisions({
        userExclusions: [...reading.decisions.userExclusions],
        structuralInclusionOverrides: [...reading.decisions.structuralInclusionOverrides],
      });
      // The answers of the import in force stand while the form holds its conventions.
      const answers = same && scan.scan.fileFingerprint === stored.ledger.workbookFingerprint ? source.answers : {};
      const panel = { scan, proposal: null, adjusting: true, carried: Object.keys(answers).length > 0 };
      session.update({ ledgerReading: { pending: null, answers: { ...answers }, panel } });
    });

  /** A question asked of the layout as it stood goes once the layout changes: the next Import asks again. */
  const dropHandQuestion = () => {
    const open = session.getState().ledgerReading.panel;
    if (open !== null && (open.asked ?? null) !== null) changeReading(session, { panel: { ...open, asked: null } });
  };

  const setField = (name: string, value: string | boolean) => {
    dropHandQuestion();
    // The answers carried from the import in force were given for the conventions it read with:
    // another decimal mark or date order typed here is asked about afresh.
    const open = session.getState().ledgerReading.panel;
    if (open !== null && open.carried === true && CONVENTION_FIELDS.has(name))
      changeReading(session, { answers: {}, panel: { ...open, carried: false } });
    setForm((held) => (name in held ? { ...held, [name]: value } : held));
  };

  const chooseSheet = (sheetName: string) => {
    dropHandQuestion();
    const open = session.getState().ledgerReading.panel;
    setForm((held) => {
      const row = open === null ? null : likelyHeaderRow(open.scan.scan, sheetName);
      return { ...held, sheetName, headerRow: row ?? held.headerRow };
    });
    if (open === null) return Promise.resolve(false);
    return session.runAction(READING_WORKBOOK, async () => {
      const proposal: LayoutProposal = await session.api.proposeLayout(open.scan.path, sheetName);
      const still = session.getState().ledgerReading.panel;
      // A panel closed meanwhile stays closed.
      if (still === null) return;
      setForm((held) => fillFromProposal(held, proposal));
      changeReading(session, { panel: { ...still, proposal } });
    });
  };

  /** The file the panel's layout describes: the read in progress, or the stored ledger's file it scanned. */
  const handPath = (open: HandLayout, pending: LedgerReadResult | null): string | null =>
    pending?.path ?? (open.adjusting === true ? open.scan.path : null);

  /**
   * Reads the file under the panel's layout with `answers`, inside a running action: while the read
   * leaves a question open, the first is asked on the panel; once none is, the layout is imported
   * with the answers. The answers are kept only once the file has been read with them.
   */
  async function readThenImport(path: string, request: ImportFileRequest, answers: Readonly<Record<string, string>>) {
    const yearEnd = session.getState().engagement?.details.financialYearEnd ?? null;
    const read = await session.api.readEngagementLedgerPath(path, { ...answers }, yearEnd, request);
    const asked = read.read.questions[0] ?? null;
    const still = session.getState().ledgerReading.panel;
    if (asked !== null) {
      // A panel closed meanwhile stays closed.
      if (still !== null) changeReading(session, { answers, panel: { ...still, asked } });
      return;
    }
    await importInto(session, path, answers, request);
  }

  /** The request the panel's form describes, or null once its one refusal is shown. */
  function handRequest(open: HandLayout): ImportFileRequest | null {
    const built = buildImportRequest(open.scan, form, decisions);
    if (built.ok) return built.value;
    refuse(session, built.message);
    return null;
  }

  const importWithMapping = () => {
    const { pending, answers, panel: open } = session.getState().ledgerReading;
    if (open === null) return Promise.resolve(false);
    const path = handPath(open, pending);
    if (path === null) return Promise.resolve(false);
    const request = handRequest(open);
    if (request === null) return Promise.resolve(false);
    return session.runAction(READING_LEDGER, () => readThenImport(path, request, answers));
  };

  /** Answers the question the read under the panel's layout asked, and goes on with that answer. */
  const answerByHand = (asked: ReadQuestion, option: ReadQuestionOption) => {
    const { pending, answers, panel: open } = session.getState().ledgerReading;
    if (open === null) return Promise.resolve(false);
    const path = handPath(open, pending);
    if (path === null) return Promise.resolve(false);
    const request = handRequest(open);
    if (request === null) return Promise.resolve(false);
    const answered = { ...answers, [asked.id]: option.id };
    return session.runAction(READING_LEDGER, () => readThenImport(path, request, answered));
  };

  const setDecisionField = (name: string, value: string) =>
    setDecisionForm((held) => (name in held ? { ...held, [name]: value } : held));

  /** True when the decision was added. */
  const addDecision = (): boolean => {
    // The import's own actor: the engagement's preparer, whether or not a section is open.
    const actor = session.getState().engagement?.details.preparer ?? '';
    const checked = addRowDecision(decisions, decisionForm, actor, systemClock().toISOString());
    if (!checked.ok) {
      refuse(session, checked.message);
      return false;
    }
    setDecisions(checked.value);
    setDecisionForm((held) => ({ ...held, rowNumber: '', reason: '' }));
    session.clearFailure();
    return true;
  };

  const removeDecision = (kind: DecisionForm['kind'], index: number) =>
    setDecisions((held) => removeRowDecision(held, kind, index));

  const removeLedger = () =>
    session.runAction(REMOVING_LEDGER, async () => {
      // The command writes the engagement file itself; see importInto.
      await session.savesSettled();
      const { engagement: held, engagementPath: file } = session.getState();
      if (held === null || file === null) return;
      const { engagement, saved } = await session.api.removeEngagementLedger(held, file);
      session.replace({ engagement, storedEngagement: engagement, ledgerView: null, preview: null });
      session.update({ notice: joinNotices(LEDGER_REMOVED, damagedFileKept(saved)) });
      // Told as the engagement's own save tells it.
      const unconfirmed = saveNotConfirmed(saved);
      if (unconfirmed !== null) session.addFailure([unconfirmed]);
    });

  const downloadTemplate = () =>
    session.runAction(SAVING_TEMPLATE, async () => {
      const reply = await session.api.saveGlTemplate(await buildGlTemplateWorkbook());
      session.update({ notice: reply === null ? TEMPLATE_SAVE_CANCELLED : templateSavedNotice(reply.path) });
      if (reply !== null && reply.notConfirmedOnDisk !== null)
        session.addFailure([notConfirmedOnDisk('The template was saved', reply.notConfirmedOnDisk)]);
    });

  return {
    engagement,
    engagementPath,
    view,
    busy,
    available,
    /** "Import GL" and "Replace GL" may run. */
    canImport: available && !busy && hasFile,
    hasFile,
    pending: reading.pending,
    question,
    panel,
    form,
    decisions,
    decisionForm,
    importGl,
    answer,
    cancelRead,
    describeByHand,
    adjustReading,
    /** The stored ledger has a reading the panel can start from (an interchange file has none). */
    canAdjust: available && !busy && hasFile && (view?.reading ?? null) !== null,
    setField,
    chooseSheet,
    importWithMapping,
    /** The question the read under the panel's layout left open, asked before its import. */
    handQuestion: panel?.asked ?? null,
    answerByHand,
    dropHandQuestion,
    setDecisionField,
    addDecision,
    removeDecision,
    removeLedger,
    downloadTemplate,
  };
}

export type LedgerImport = ReturnType<typeof useLedgerImport>;
