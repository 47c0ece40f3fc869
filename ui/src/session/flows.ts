// The shell's flows that more than one screen starts.
import { fetchMethodDisclosure } from '../api/methodDisclosure';
import { NO_LEDGER_READING, type Session } from './session';
import { openNotConfirmed } from './texts';

export const OPENING_ENGAGEMENT = 'Opening the engagement…';

/**
 * Asks for an engagement file and shows it; a cancelled dialog changes nothing. Work that only
 * this window holds (method entries, an engagement its file does not hold) is asked about
 * first: another engagement starts without it.
 */
export async function openExistingEngagement(session: Session): Promise<boolean> {
  // A save on its way may yet give the engagement its file; the question counts what it leaves.
  await session.savesSettled();
  if (!(await session.confirmLeaving('open'))) return false;
  return session.runAction(OPENING_ENGAGEMENT, async () => {
    // A save still on its way would land in the file after it was read.
    await session.savesSettled();
    const reply = await session.api.openEngagement();
    if (reply === null) return;
    // Even the same file opened again is read afresh: its ledger may have changed meanwhile.
    session.replace({
      engagement: reply.engagement,
      engagementPath: reply.path,
      storedEngagement: reply.engagement,
      project: null,
      preview: null,
      ledgerView: null,
    });
    session.update({
      ledgerReading: NO_LEDGER_READING,
      openSection: null,
      validationIssues: [],
      view: 'engagement',
      notice: reply.recoveryNotice ?? 'Engagement opened.',
    });
    const unconfirmed = openNotConfirmed(reply);
    if (unconfirmed !== null) session.addFailure([unconfirmed]);
  });
}

/**
 * The shell's question before its window closes. With nothing running, no save waiting, no
 * unsaved method entry, no saved method waiting to be stored and the engagement as its file holds
 * it, the window goes at once;
 * otherwise it stays until what runs has landed and the user has answered, and the page then
 * closes it.
 */
export function answerCloseRequest(session: Session, event: Event): void {
  if (session.getState().leaving !== null) {
    event.preventDefault();
    return;
  }
  if (session.isQuiet() && !session.holdsWork()) return;
  event.preventDefault();
  void session
    .quiet()
    .then(() => session.confirmLeaving('close'))
    .then((leave) => {
      if (leave) session.api.closeWindow();
    });
}

/** Fetches the method disclosure and shows its printable view in place of the stage. */
export function openMethodDisclosure(session: Session): Promise<boolean> {
  return session.runAction(null, async () => {
    session.update({ disclosure: await fetchMethodDisclosure(session.api) });
  });
}
