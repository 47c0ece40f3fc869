// @vitest-environment jsdom
// The general ledger in the shell: its view kept by the shell whichever view shows, and its
// section placed on the engagement screen.
import { afterEach, describe, expect, it } from 'vitest';
import { StrictMode } from 'react';
import { cleanup, render, screen, waitFor } from '@testing-library/react';
import { createFakeApi, type FakeScript } from '../api/testing/fakeApi';
import { createSession, type SessionDocuments } from '../session/session';
import { SLICES } from './slices';
import { engagementWithLedger, ledgerViewOf, openResult } from '../testing/engagements';
import { App } from './App';
import { AppProviders } from './AppProviders';

afterEach(cleanup);

const PATH = '/papers/audit-engagement.json';

describe('the upkeep of the ledger view', () => {
  function shell(script: FakeScript, documents: Partial<SessionDocuments> = {}) {
    const fake = createFakeApi(script);
    render(
      <StrictMode>
        <AppProviders session={createSession(fake, documents, { initialView: 'engagement', slices: SLICES })}>
          <App />
        </AppProviders>
      </StrictMode>,
    );
    return fake;
  }

  it('asks once for the ledger of an engagement held when the shell mounts twice', async () => {
    const fake = shell(
      { openLaunchEngagement: null, getEngagementLedgerView: ledgerViewOf('fp-a') },
      { engagement: engagementWithLedger(5, 'fp-a'), engagementPath: PATH },
    );
    await waitFor(() => expect(screen.getByText('Replace GL')).toBeTruthy());
    expect(fake.callsTo('getEngagementLedgerView')).toEqual([[engagementWithLedger(5, 'fp-a'), PATH]]);
  });

  it('keeps the launch’s recovery notice', async () => {
    const recovery = 'The active engagement was missing. Zelvik restored the last valid backup.';
    const fake = shell({
      openLaunchEngagement: openResult(engagementWithLedger(5, 'fp-a'), PATH, recovery),
      getEngagementLedgerView: ledgerViewOf('fp-a'),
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

