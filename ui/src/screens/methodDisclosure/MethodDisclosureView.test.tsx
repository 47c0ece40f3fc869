// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import type { DesktopApi } from '../../api/desktopApi';
import { fetchMethodDisclosure, type MethodDisclosure } from '../../api/methodDisclosure';
import { MethodDisclosureView, PRINTING_DISCLOSURE_CLASS } from './MethodDisclosureView';

const MUS_SOURCE = '//! Monetary-unit planning\r\npub fn interval() {}\r\n\r\n  indented  \r\n';
const SAMPLING_SOURCE = 'use sha2::Sha256;\r\n// “quoted” — and · kept\r\n';

const REPLY = {
  crateVersion: '0.1.4',
  selectionAlgorithmVersion: 'sha256-counter-fisher-yates-v1',
  sampleRunSchemaVersion: 'audit-sample-run-v2',
  riskFactorPolicy: { policyVersion: 'wqj-2.78-1.74-0.96-v1', high: '2.78', medium: '1.74', low: '0.96' },
  disclaimer: 'Zelvik does not determine an ISA-compliant sample size or make an audit conclusion.',
  musSource: MUS_SOURCE,
  musSourceSha256: '1f'.repeat(32),
  samplingSource: SAMPLING_SOURCE,
  samplingSourceSha256: 'c0'.repeat(32),
};

/** A stand-in for the shell: its root carries the printing mark while the disclosure is open. */
function ShellFixture({ api }: { api: Pick<DesktopApi, 'getMethodDisclosure'> }) {
  const [disclosure, setDisclosure] = useState<MethodDisclosure | null>(null);
  const [problem, setProblem] = useState('');
  const open = async () => {
    try {
      setDisclosure(await fetchMethodDisclosure(api));
    } catch (error) {
      setProblem((error as Error).message);
    }
  };
  return (
    <main data-testid="shell" className={disclosure ? `app-shell ${PRINTING_DISCLOSURE_CLASS}` : 'app-shell'}>
      <button type="button" onClick={open}>
        View method disclosure
      </button>
      {problem ? <p role="alert">{problem}</p> : null}
      {disclosure ? <MethodDisclosureView disclosure={disclosure} onClose={() => setDisclosure(null)} /> : null}
    </main>
  );
}

async function openDisclosure(reply: unknown = REPLY) {
  const user = userEvent.setup();
  // The reply may be malformed on purpose: the view reads it before showing anything.
  const api = { getMethodDisclosure: vi.fn(async () => reply as MethodDisclosure) };
  render(<ShellFixture api={api} />);
  await user.click(screen.getByRole('button', { name: 'View method disclosure' }));
  return { user, api };
}

describe('MethodDisclosureView', () => {
  let print: ReturnType<typeof vi.fn>;
  beforeEach(() => {
    print = vi.fn();
    window.print = print as unknown as typeof window.print;
  });
  afterEach(cleanup);

  it('opens as a direct child of the marked shell root', async () => {
    const { api } = await openDisclosure();
    expect(api.getMethodDisclosure).toHaveBeenCalledOnce();
    const shell = screen.getByTestId('shell');
    const view = screen.getByRole('region', { name: 'Method disclosure' });
    expect(view.parentElement).toBe(shell);
    expect(shell.classList.contains('app-shell--printing-disclosure')).toBe(true);
    expect(within(view).getByText('Printable method disclosure')).toBeTruthy();
    expect(within(view).getByRole('heading', { level: 2 }).textContent).toBe(
      'How the sampling works — the code this build runs',
    );
  });

  it('shows the disclaimer and the facts', async () => {
    await openDisclosure();
    const view = screen.getByRole('region', { name: 'Method disclosure' });
    expect(view.querySelector('.method-disclosure-disclaimer')!.textContent).toBe(REPLY.disclaimer);
    const facts = [...view.querySelectorAll('.method-disclosure-facts > div')].map((fact) => [
      fact.querySelector('dt')!.textContent,
      fact.querySelector('dd')!.textContent,
    ]);
    expect(facts).toEqual([
      ['App version', '0.1.4'],
      ['Selection algorithm', 'sha256-counter-fisher-yates-v1'],
      ['Sample-run schema', 'audit-sample-run-v2'],
      ['Risk factor table', 'High 2.78 · Medium 1.74 · Low 0.96 · None 0 (by method) · policy wqj-2.78-1.74-0.96-v1'],
    ]);
  });

  it('shows each source exactly as sent, carriage returns included, under its heading and digest', async () => {
    await openDisclosure();
    const view = screen.getByRole('region', { name: 'Method disclosure' });
    const headings = within(view)
      .getAllByRole('heading', { level: 3 })
      .map((heading) => [
        heading.textContent,
        heading.nextElementSibling!.textContent,
        heading.nextElementSibling!.nextElementSibling!.textContent,
      ]);
    expect(headings).toEqual([
      ['MUS planning source — mus', `SHA-256 ${REPLY.musSourceSha256}`, MUS_SOURCE],
      ['Selection source — sampling', `SHA-256 ${REPLY.samplingSourceSha256}`, SAMPLING_SOURCE],
    ]);
    expect([...view.querySelectorAll('pre.method-disclosure-source')]).toHaveLength(2);
  });

  it('prints through the browser and closes, dropping the mark', async () => {
    const { user } = await openDisclosure();
    await user.click(screen.getByRole('button', { name: 'Print' }));
    expect(print).toHaveBeenCalledOnce();
    expect(screen.getByRole('region', { name: 'Method disclosure' })).toBeTruthy();
    await user.click(screen.getByRole('button', { name: 'Close' }));
    expect(screen.queryByRole('region', { name: 'Method disclosure' })).toBeNull();
    expect(screen.getByTestId('shell').className).toBe('app-shell');
  });

  it('refuses a malformed reply with a message and shows nothing of it', async () => {
    await openDisclosure({ ...REPLY, samplingSourceSha256: null });
    expect(screen.getByRole('alert').textContent).toBe(
      'The method disclosure could not be read: samplingSourceSha256 is missing or not text.',
    );
    expect(screen.queryByRole('region', { name: 'Method disclosure' })).toBeNull();
  });
});
