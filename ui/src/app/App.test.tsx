// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { StrictMode } from 'react';
import { act, cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { DesktopError } from '../api/desktopError';
import type { AuditProject } from '../api/records';
import { useSession, useSessionState } from '../session/SessionProvider';
import { monetaryUnitProject } from '../testing/fixtures';
import { renderWithSession } from '../testing/renderWithSession';
import { createFakeApi } from '../api/testing/fakeApi';
import { BROWSER_MODE_MESSAGE } from '../api/desktopApi';
import { createSession } from '../session/session';
import { SLICES } from './slices';
import { deferred as held, engagementOf, openResult } from '../testing/engagements';
import { App } from './App';
import { AppProviders } from './AppProviders';

const project = (revision: number): AuditProject => ({ ...monetaryUnitProject(), revision });
const projectReply = (next: AuditProject) => ({ project: next, validationIssues: [], notice: '' });
/** The busy pill, beside the notice's region, which is always there. */
const busyPill = () => document.querySelector('.zelvik-busy');

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((yes) => {
    resolve = yes;
  });
  return { promise, resolve };
}

/** A stand-in for a screen: one action through the session, and what it shows of the project. */
function Reopen() {
  const session = useSession();
  const revision = useSessionState((state) => state.project?.revision);
  return (
    <>
      <p>Revision {revision}</p>
      <input name="reason" aria-label="Reason" />
      <button
        type="button"
        onClick={() =>
          // The label is the call's, not the action's, so the command goes without waiting a frame.
          void session.runAction(null, async () => {
            const end = session.beginCall('Reopening the project…');
            try {
              const reply = await session.api.reopenProject(project(1), 'A. Auditor', '');
              session.replace({ project: reply.project });
            } finally {
              end();
            }
          })
        }
      >
        Reopen
      </button>
    </>
  );
}

afterEach(cleanup);

describe('the shell', () => {
  it('shows the welcome view at rest, between the brand and the footer', async () => {
    renderWithSession(<App />, { script: { openLaunchEngagement: null } });
    expect(screen.getByRole('heading', { level: 2 }).textContent).toBe('Start with the engagement');
    expect(screen.getByRole('banner').textContent).toBe('Zelvik ToolsQuarrowNo project');
    expect(screen.getByRole('contentinfo').textContent).toBe(
      'Selection evidence only · no audit conclusionLocal files · deterministic rules · immutable runs',
    );
    await act(async () => undefined);
    expect(screen.getByRole('button', { name: 'Create a new engagement' }).hasAttribute('disabled')).toBe(false);
  });

  it('shows the busy pill, then the reply, through the session', async () => {
    const reply = deferred<never>();
    const { fake } = renderWithSession(
      <>
        <App />
        <Reopen />
      </>,
      { script: { reopenProject: () => reply.promise, openLaunchEngagement: null }, documents: { project: project(1) } },
    );
    await act(async () => undefined);
    await userEvent.click(screen.getByRole('button', { name: 'Reopen' }));
    expect(busyPill()?.textContent).toBe('Reopening the project…');
    await act(async () => reply.resolve(projectReply(project(2)) as never));
    expect(busyPill()).toBeNull();
    expect(screen.getByText('Revision 2')).toBeTruthy();
    fake.expectAllScripted();
  });

  it('shows a failure in the panel, marks the field it names, and clears it on dismissal', async () => {
    const failure = new DesktopError('Give a reason to reopen.', 'AUDIT_PROJECT_ERROR', [
      { field: 'reason', code: 'REOPEN_REASON_MISSING', message: 'Give a reason to reopen.' },
    ]);
    renderWithSession(
      <>
        <App />
        <Reopen />
      </>,
      { script: { reopenProject: failure, openLaunchEngagement: null } },
    );
    await userEvent.click(screen.getByRole('button', { name: 'Reopen' }));
    expect(screen.getByRole('alert').textContent).toContain('Give a reason to reopen.');
    expect(screen.getByLabelText('Reason').getAttribute('aria-invalid')).toBe('true');
    await userEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByLabelText('Reason').getAttribute('aria-invalid')).toBeNull();
  });

  it('keeps the notice’s live region in place, and pins a step’s messages in sight while they show', async () => {
    const { session } = renderWithSession(<App />, { script: { openLaunchEngagement: null } });
    await act(async () => undefined);
    const region = screen.getByRole('status');
    const messages = () => document.querySelector('.step-messages')!;
    expect([region.textContent, messages().classList.contains('holding')]).toEqual(['', false]);

    act(() => session.update({ notice: 'Engagement updated.' }));
    // The same region, announced politely, now says it.
    expect(screen.getByRole('status')).toBe(region);
    expect([region.textContent, messages().classList.contains('holding')]).toEqual(['Engagement updated.', true]);
    await userEvent.click(screen.getByRole('button', { name: 'Dismiss notice' }));
    expect([region.textContent, messages().classList.contains('holding')]).toEqual(['', false]);

    act(() => session.showFailure({ lines: ['The save failed.'], code: undefined, issues: [] }));
    expect(screen.getByRole('alert').textContent).toContain('The save failed.');
    expect(messages().classList.contains('holding')).toBe(true);
  });
});

const welcomeButton = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;

describe('focus', () => {
  it('has the skip link as the first Tab stop, leading to the main panel', async () => {
    renderWithSession(<App />, { script: { openLaunchEngagement: null } });
    await act(async () => undefined);
    await userEvent.tab();
    const skip = document.activeElement as HTMLAnchorElement;
    expect([skip.textContent, skip.getAttribute('href')]).toEqual(['Skip to current stage', '#main-panel']);
    expect(document.getElementById('main-panel')?.tagName).toBe('MAIN');
  });

  it('puts the focus on the heading of the view it changes to', async () => {
    renderWithSession(<App />, { script: { openLaunchEngagement: null } });
    await act(async () => undefined);
    await userEvent.click(screen.getByRole('button', { name: 'Create a new engagement' }));
    expect(document.activeElement?.textContent).toBe('Start a new engagement');
  });
});

describe('outside the desktop host', () => {
  it('shows the banner, disables what needs the native side and never launches', async () => {
    const { fake } = renderWithSession(<App />, { available: false });
    expect(screen.getByRole('alert').textContent).toBe(
      'Desktop app required. Browser mode is read-only and cannot open, calculate, persist, finalise or export client work.',
    );
    expect(welcomeButton('Open an existing engagement').disabled).toBe(true);
    expect(welcomeButton('Create a new engagement').disabled).toBe(false);
    expect(fake.calls).toEqual([]);
  });

  it('fails an action that still runs with the browser-mode message', async () => {
    renderWithSession(<App />, { available: false, view: 'engagement' });
    await userEvent.type(screen.getByLabelText(/Entity name/), 'Acme');
    await userEvent.type(screen.getByLabelText(/Engagement reference/), 'A-1');
    await userEvent.type(screen.getByLabelText(/Preparer/), 'JS');
    await userEvent.type(screen.getByLabelText(/Financial year end/), '2026-02-28');
    // The form's own buttons are disabled here; the form is still submitted by Enter in a field.
    const form = screen.getByRole('form', { name: 'Engagement details' }) as HTMLFormElement;
    await act(async () => form.requestSubmit());
    expect(screen.getByText(BROWSER_MODE_MESSAGE)).toBeTruthy();
  });
});

describe('the launch', () => {
  it.each([
    ['the opened notice', null, 'Opened this client from the Zelvik folder.'],
    [
      'the recovery notice of an engagement restored from its backup',
      'The active project was missing. Zelvik restored the last valid backup.',
      'The active project was missing. Zelvik restored the last valid backup.',
    ],
  ])('opens the launch client’s engagement with %s', async (_name, recovery, notice) => {
    const engagement = engagementOf(3);
    const { fake, session } = renderWithSession(<App />, {
      script: { openLaunchEngagement: openResult(engagement, '/papers/audit-engagement.json', recovery) },
    });
    await act(async () => undefined);
    expect(screen.getByRole('heading', { level: 2 }).textContent).toBe('Acme Ltd');
    expect(screen.getByText(notice)).toBeTruthy();
    expect(session.getState().engagementPath).toBe('/papers/audit-engagement.json');
    expect(fake.callsTo('openLaunchEngagement')).toHaveLength(1);
  });

  it('keeps the welcome buttons disabled under the overlay until the launch answers', async () => {
    const reply = held<null>();
    renderWithSession(<App />, { script: { openLaunchEngagement: () => reply.promise } });
    expect(welcomeButton('Create a new engagement').disabled).toBe(true);
    expect(welcomeButton('Open an existing engagement').disabled).toBe(true);
    expect(busyPill()?.textContent).toBe("Opening this client's engagement…");
    expect(screen.getByRole('main').getAttribute('aria-busy')).toBe('true');
    await act(async () => reply.resolve(null));
    expect(welcomeButton('Create a new engagement').disabled).toBe(false);
    expect(busyPill()).toBeNull();
    expect(screen.getByRole('heading', { level: 2 }).textContent).toBe('Start with the engagement');
  });

  it('shows a failed launch on the welcome view', async () => {
    renderWithSession(<App />, {
      script: {
        openLaunchEngagement: new DesktopError('The shared client paper needs a year end written YYYY-MM-DD.'),
      },
    });
    await act(async () => undefined);
    expect(screen.getByRole('alert').textContent).toContain('The shared client paper needs a year end written YYYY-MM-DD.');
    expect(screen.getByRole('heading', { level: 2 }).textContent).toBe('Start with the engagement');
  });

  it('runs once under StrictMode, and a reply after the shell has gone changes nothing shown', async () => {
    const reply = held<ReturnType<typeof openResult>>();
    const fake = createFakeApi({ openLaunchEngagement: () => reply.promise });
    const session = createSession(fake, {}, { slices: SLICES });
    const rendered = render(
      <StrictMode>
        <AppProviders session={session}>
          <App />
        </AppProviders>
      </StrictMode>,
    );
    await act(async () => undefined);
    expect(fake.callsTo('openLaunchEngagement')).toHaveLength(1);
    rendered.unmount();
    await act(async () => reply.resolve(openResult(engagementOf(1), '/e.json')));
    expect(document.body.textContent).toBe('');
  });
});
