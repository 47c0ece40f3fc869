// The shell's flows that more than one screen starts.
import { fetchMethodDisclosure } from '../api/methodDisclosure';
import { NO_LEDGER_READING, type Session } from './session';

export const OPENING_ENGAGEMENT = 'Opening the engagement…';

/** Asks for an engagement file and shows it; a cancelled dialog changes nothing. */
export function openExistingEngagement(session: Session): Promise<boolean> {
  return session.runAction(OPENING_ENGAGEMENT, async () => {
    // A save still on its way would land in the file after it was read.
    await session.savesSettled();
    const reply = await session.api.openEngagement();
    if (reply === null) return;
    // Even the same file opened again is read afresh: its ledger may have changed meanwhile.
    session.replace({
      engagement: reply.engagement,
      engagementPath: reply.path,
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
  });
}

/** Fetches the method disclosure and shows its printable view in place of the stage. */
export function openMethodDisclosure(session: Session): Promise<boolean> {
  return session.runAction(null, async () => {
    session.update({ disclosure: await fetchMethodDisclosure(session.api) });
  });
}
