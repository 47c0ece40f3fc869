// The engagement's ledger in the session: its view kept in line with the engagement, and the
// file being read, both belonging to the engagement they were made for.
import { describe, expect, it } from 'vitest';
import { DesktopError } from '../api/desktopError';
import type { LedgerReadResult, LedgerView } from '../api/records';
import { createFakeApi, type FakeScript } from '../api/testing/fakeApi';
import { deferred, engagementWithLedger, ledgerViewOf, openResult } from '../testing/engagements';
import { openExistingEngagement } from './flows';
import { NO_LEDGER_READING, createSession, type Session, type SessionDocuments } from './session';

const PATH = '/papers/audit-engagement.json';
const LABEL = 'Reading the ledger…';

const pendingRead = { path: '/gl.xlsx', fileName: 'gl.xlsx', read: { questions: [] } } as unknown as LedgerReadResult;
const reading = { pending: pendingRead, answers: { dates: 'day_first' }, panel: null };

function sessionWith(script: FakeScript, documents: Partial<SessionDocuments>) {
  const fake = createFakeApi(script);
  return { fake, session: createSession(fake, documents, { initialView: 'engagement' }) };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('another engagement', () => {
  type Opening = (session: Session) => Promise<unknown>;
  it.each<[string, Opening]>([
    ['opened from a file', (session) => openExistingEngagement(session)],
    [
      'opened by the launch',
      async (session) => {
        session.launch();
        await flush();
      },
    ],
  ])('%s starts without the last one’s ledger view and read', async (_name, open) => {
    const other = { ...engagementWithLedger(1, null), engagementId: 'OTHER-26' };
    const { session } = sessionWith(
      { openEngagement: openResult(other, '/other.json'), openLaunchEngagement: openResult(other, '/other.json') },
      { engagement: engagementWithLedger(3, 'fp-a'), engagementPath: PATH, ledgerView: ledgerViewOf('fp-a') },
    );
    session.update({ ledgerReading: reading });
    await open(session);
    expect(session.getState()).toMatchObject({ engagement: other, ledgerView: null, ledgerReading: NO_LEDGER_READING });
  });

  it('is not the same engagement getting its first file, nor a new revision of it', () => {
    const { session } = sessionWith({}, { engagement: engagementWithLedger(3, 'fp-a'), engagementPath: null });
    session.update({ ledgerReading: reading });
    session.replace({ engagementPath: PATH });
    session.replace({ engagement: engagementWithLedger(4, 'fp-a') });
    expect(session.getState().ledgerReading).toBe(reading);
  });

  it('is the same id from another file', () => {
    const { session } = sessionWith({}, { engagement: engagementWithLedger(3, 'fp-a'), engagementPath: PATH });
    session.update({ ledgerReading: reading });
    session.replace({ engagement: engagementWithLedger(3, 'fp-a'), engagementPath: '/copy/audit-engagement.json' });
    expect(session.getState().ledgerReading).toBe(NO_LEDGER_READING);
  });
});

describe('the ledger view upkeep', () => {
  it.each([
    ['the engagement has no ledger', engagementWithLedger(2, null), PATH],
    ['the engagement has no file', engagementWithLedger(2, 'fp-a'), null],
  ])('drops the view when %s, asking nothing', (_name, engagement, engagementPath) => {
    const { fake, session } = sessionWith({}, { engagement, engagementPath, ledgerView: ledgerViewOf('fp-a') });
    session.keepLedgerView(LABEL);
    expect(session.getState().ledgerView).toBeNull();
    expect(fake.calls).toEqual([]);
  });

  it('asks once for a ledger however often it runs, under its label, leaving the notice and errors', async () => {
    const reply = deferred<LedgerView>();
    const { fake, session } = sessionWith(
      { getEngagementLedgerView: () => reply.promise },
      { engagement: engagementWithLedger(2, 'fp-b'), engagementPath: PATH, ledgerView: ledgerViewOf('fp-a') },
    );
    session.update({ notice: 'The active engagement was missing. Zelvik restored the last valid backup.' });
    session.showFailure({ lines: ['An earlier failure.'], code: undefined, issues: [] });
    session.keepLedgerView(LABEL);
    session.keepLedgerView(LABEL);
    expect(session.getState().busy).toBe(LABEL);
    reply.resolve(ledgerViewOf('fp-b'));
    await flush();
    session.keepLedgerView(LABEL);
    expect(fake.callsTo('getEngagementLedgerView')).toEqual([[engagementWithLedger(2, 'fp-b'), PATH]]);
    expect(session.getState()).toMatchObject({
      ledgerView: ledgerViewOf('fp-b'),
      busy: null,
      notice: 'The active engagement was missing. Zelvik restored the last valid backup.',
      failure: { lines: ['An earlier failure.'] },
    });
  });

  it('adds its failure under what the panel shows, drops a view of another ledger, asks again next time', async () => {
    const { fake, session } = sessionWith(
      { getEngagementLedgerView: new DesktopError('The ledger file beside the engagement is missing.') },
      { engagement: engagementWithLedger(2, 'fp-b'), engagementPath: PATH, ledgerView: ledgerViewOf('fp-a') },
    );
    session.update({ notice: 'Opened.' });
    session.showFailure({ lines: ['An earlier failure.'], code: undefined, issues: [] });
    session.keepLedgerView(LABEL);
    await flush();
    expect(session.getState()).toMatchObject({
      ledgerView: null,
      notice: 'Opened.',
      failure: { lines: ['An earlier failure.', 'The ledger file beside the engagement is missing.'] },
    });
    session.keepLedgerView(LABEL);
    expect(fake.callsTo('getEngagementLedgerView')).toHaveLength(2);
  });

  it('drops a reply for a ledger the engagement no longer holds', async () => {
    const reply = deferred<LedgerView>();
    const { session } = sessionWith(
      { getEngagementLedgerView: () => reply.promise },
      { engagement: engagementWithLedger(2, 'fp-a'), engagementPath: PATH },
    );
    session.keepLedgerView(LABEL);
    // An import lands meanwhile with its own view.
    session.replace({ engagement: engagementWithLedger(3, 'fp-b'), ledgerView: ledgerViewOf('fp-b') });
    reply.resolve(ledgerViewOf('fp-a'));
    await flush();
    expect(session.getState().ledgerView).toEqual(ledgerViewOf('fp-b'));
  });
});
