// @vitest-environment jsdom
// The general ledger in the shell: its view kept by the shell whichever view shows, and its
// section placed on the engagement screen.
import { afterEach, describe, expect, it } from 'vitest';
import { StrictMode } from 'react';
import { cleanup, render, screen, waitFor } from '@testing-library/react';
import type { Engagement, LedgerView } from '../api/records';
import { createFakeApi, type FakeScript } from '../api/testing/fakeApi';
import { createSession, type SessionDocuments } from '../session/session';
import { engagementOf, openResult } from '../testing/engagements';
import { App } from './App';
import { AppProviders } from './AppProviders';

afterEach(cleanup);

const PATH = '/papers/audit-engagement.json';

const ref = (fingerprint: string) => ({
  ledgerId: 'gl-1',
  ledgerFingerprint: fingerprint,
  workbookFingerprint: 'wb-1',
  sourceFileName: 'gl.xlsx',
  sidecarFileName: 'audit-engagement.ledger.json',
  importedAt: '2026-03-01T10:00:00.000Z',
  importedBy: 'JS',
  accountCount: 2,
  rowCount: 10,
});

const engaged = (revision: number, fingerprint: string): Engagement => ({
  ...engagementOf(revision),
  ledger: ref(fingerprint),
});

const viewOf = (fingerprint: string): LedgerView => ({
  ledger: ref(fingerprint),
  disclosure: [],
  readyRows: 10,
  reviewRows: 0,
  setAsideRows: 0,
  blockedRows: 0,
  blocked: [],
  accounts: [],
});

describe('the upkeep of the ledger view', () => {
  function shell(script: FakeScript, documents: Partial<SessionDocuments> = {}) {
    const fake = createFakeApi(script);
    render(
      <StrictMode>
        <AppProviders session={createSession(fake, documents, { initialView: 'engagement' })}>
          <App />
        </AppProviders>
      </StrictMode>,
    );
    return fake;
  }

  it('asks once for the ledger of an engagement held when the shell mounts twice', async () => {
    const fake = shell(
      { openLaunchEngagement: null, getEngagementLedgerView: viewOf('fp-a') },
      { engagement: engaged(5, 'fp-a'), engagementPath: PATH },
    );
    await waitFor(() => expect(screen.getByText('Replace GL')).toBeTruthy());
    expect(fake.callsTo('getEngagementLedgerView')).toEqual([[engaged(5, 'fp-a'), PATH]]);
  });

  it('keeps the launch’s recovery notice', async () => {
    const recovery = 'The active engagement was missing. Zelvik restored the last valid backup.';
    const fake = shell({
      openLaunchEngagement: openResult(engaged(5, 'fp-a'), PATH, recovery),
      getEngagementLedgerView: viewOf('fp-a'),
    });
    await waitFor(() => expect(screen.getByText('Replace GL')).toBeTruthy());
    expect(fake.callsTo('getEngagementLedgerView')).toHaveLength(1);
    expect(screen.getByRole('status').textContent).toBe(recovery);
    // The section sits between the engagement's details and its sections.
    const headings = screen.getAllByRole('heading').map((heading) => heading.textContent);
    expect(headings.slice(headings.indexOf('General ledger') - 1, headings.indexOf('General ledger') + 2)).toEqual([
      'Acme Ltd',
      'General ledger',
      'Sections',
    ]);
  });
});

