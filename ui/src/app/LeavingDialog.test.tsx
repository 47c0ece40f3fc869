// @vitest-environment jsdom
// The question before unsaved work goes, as the user answers it: a save is offered only where it
// keeps something, and the window closes only once the file holds what it kept.
import { afterEach, describe, expect, it } from 'vitest';
import { act, cleanup, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { WorkingMethod } from '../api/records';
import { answerCloseRequest } from '../session/flows';
import { CLOSE_REQUEST_EVENT } from '../api/desktopApi';
import { DesktopError } from '../api/desktopError';
import { engagementOf, projectFor, riskConfigOf, samplingPlanOf, saved, sectionOf } from '../testing/engagements';
import { renderWithSession } from '../testing/renderWithSession';
import type { FakeScript } from '../api/testing/fakeApi';
import { METHOD_ENTRIES } from '../section/methodEntries';
import { LeavingDialog } from './LeavingDialog';

afterEach(cleanup);

const reopened = projectFor('acc-revenue', 3, { status: 'reopened', finalisedSnapshots: [{ snapshotId: 'S-1' }] });
const revenue = sectionOf('Revenue', { project: reopened });
const method: WorkingMethod = { riskConfig: riskConfigOf('revision 3'), samplingPlan: samplingPlanOf('b'.repeat(64)) };
const file = engagementOf(4, [revenue]);
const carrying = engagementOf(5, [{ ...revenue, workingMethod: method }]);

async function askedToClose(script: FakeScript, held: 'method' | 'entries') {
  const rendered = renderWithSession(<LeavingDialog />, {
    script,
    documents: { engagement: file, engagementPath: '/a/audit-engagement.json' },
  });
  const { session } = rendered;
  act(() => {
    if (held === 'method') session.keepSavedMethod('acc-revenue', method);
    session.enterSection(revenue, reopened);
    if (held === 'entries') {
      session.change(METHOD_ENTRIES, (entries) => ({ ...entries, form: { ...entries.form, seed: 'c'.repeat(64) } }));
    }
  });
  await act(async () => {
    answerCloseRequest(session, new Event(CLOSE_REQUEST_EVENT, { cancelable: true }));
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
  return rendered;
}

const buttons = () => screen.getAllByRole('button').map((button) => button.textContent);

describe('the question before the window closes', () => {
  it('offers no save for method entries that no save keeps', async () => {
    await askedToClose({}, 'entries');
    expect(buttons()).toEqual(['Stay', 'Close and lose them']);
  });

  it('saves a method saved for a reopened revision on the user’s word, then closes', async () => {
    const { fake, session } = await askedToClose(
      { upsertEngagementAccount: carrying, saveEngagement: saved('/a/audit-engagement.json') },
      'method',
    );
    expect(buttons()).toEqual(['Stay', 'Save and close', 'Close and lose them']);
    await userEvent.click(screen.getByRole('button', { name: 'Save and close' }));
    await waitFor(() => expect(fake.windowCloses()).toBe(1));
    expect(fake.callsTo('saveEngagement')[0]?.[0]).toBe(carrying);
    expect(session.getState().leaving).toBeNull();
  });

  it('keeps the window when that save fails, and says why', async () => {
    const { fake, session } = await askedToClose(
      { upsertEngagementAccount: carrying, saveEngagement: new DesktopError('Disk full.') },
      'method',
    );
    await userEvent.click(screen.getByRole('button', { name: 'Save and close' }));
    await waitFor(() => expect(session.getState().failure?.lines).toContain('Disk full.'));
    expect(fake.windowCloses()).toBe(0);
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });
});
