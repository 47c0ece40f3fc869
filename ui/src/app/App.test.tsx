// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { act, cleanup, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { DesktopApi } from '../api/desktopApi';
import { DesktopError } from '../api/desktopError';
import type { AuditProject } from '../api/records';
import { useCommand, useSessionState } from '../session/SessionProvider';
import { monetaryUnitProject } from '../testing/fixtures';
import { renderWithSession } from '../testing/renderWithSession';
import { App } from './App';

const project = (revision: number): AuditProject => ({ ...monetaryUnitProject(), revision });
const projectReply = (next: AuditProject) => ({ project: next, validationIssues: [], notice: '' });

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((yes) => {
    resolve = yes;
  });
  return { promise, resolve };
}

/** A stand-in for a screen: one change through the session, and what it shows of the project. */
function Reopen() {
  const command = useCommand();
  const revision = useSessionState((state) => state.project?.revision);
  return (
    <>
      <p>Revision {revision}</p>
      <input name="reason" aria-label="Reason" />
      <button
        type="button"
        onClick={() =>
          void command.change({
            busy: 'Reopening the project…',
            call: (api: DesktopApi) => api.reopenProject(project(1), 'A. Auditor', ''),
            adopt: (reply) => ({ project: reply.project }),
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
    expect(screen.getByRole('status').textContent).toBe('Reopening the project…');
    await act(async () => reply.resolve(projectReply(project(2)) as never));
    expect(screen.queryByRole('status')).toBeNull();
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
});
