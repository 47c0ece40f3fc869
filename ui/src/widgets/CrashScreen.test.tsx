// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { CrashScreen, diagnosticText, type CrashScreenProps } from './CrashScreen';

let failing = true;
const failure = new TypeError('Unit U-0007 has no amount');

function LedgerTable() {
  if (failing) throw failure;
  return <p>The ledger</p>;
}

function renderCrash(props: Partial<CrashScreenProps> = {}) {
  return render(
    <CrashScreen toolName="Zelvik Quarrow" {...props}>
      <section>
        <LedgerTable />
      </section>
    </CrashScreen>,
  );
}

const details = () => (screen.getByLabelText('Error details') as HTMLTextAreaElement).value;
const copyStatus = () => document.querySelector('.zelvik-crash__copy-status')!.textContent;

function setClipboard(writeText: ((text: string) => Promise<void>) | undefined) {
  Object.defineProperty(navigator, 'clipboard', {
    configurable: true,
    value: writeText ? { writeText } : undefined,
  });
}

describe('CrashScreen', () => {
  let consoleError: ReturnType<typeof vi.spyOn>;
  beforeEach(() => {
    failing = true;
    consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
  });
  afterEach(() => {
    cleanup();
    consoleError.mockRestore();
  });

  it('shows its children while nothing fails', () => {
    failing = false;
    renderCrash();
    expect(screen.getByText('The ledger')).toBeTruthy();
    expect(document.querySelector('.zelvik-crash')).toBeNull();
  });

  it('replaces a failed page with its own styled screen and reports the failure', () => {
    renderCrash();
    expect(screen.queryByText('The ledger')).toBeNull();
    expect(consoleError).toHaveBeenCalledWith('[Zelvik Quarrow] application render failed', failure);
    expect(screen.getByText('Zelvik Tools').className).toBe('zelvik-crash__eyebrow');
    expect(screen.getByRole('heading', { name: 'Something went wrong' })).toBeTruthy();
    expect(
      screen.getByText('This screen stopped unexpectedly, so Zelvik Tools did not continue with a partial display.'),
    ).toBeTruthy();
    expect(
      screen.getByText(
        'Saved data on disk remains available. Work that had not yet been saved may need to be entered again after reloading.',
      ),
    ).toBeTruthy();
    expect(screen.getByText('Technical details').closest('details')!.open).toBe(false);
    expect(document.querySelector('.zelvik-crash style')!.textContent).toContain('.zelvik-crash__panel');
  });

  it('gives the error, its stack and the component stack in the details', () => {
    renderCrash();
    const lines = details().split('\n');
    expect(lines.slice(0, 6)).toEqual([
      'Zelvik Tools error details',
      'Tool: Zelvik Quarrow',
      'Error name: TypeError',
      'Message: Unit U-0007 has no amount',
      '',
      'Script stack trace:',
    ]);
    expect(details()).toContain(failure.stack!);
    const components = details().split('\nComponent stack:\n')[1];
    expect(components).toMatch(/^at LedgerTable/);
    expect(components).toContain('at section');
  });

  it('reloads through the given action', async () => {
    const user = userEvent.setup();
    const reload = vi.fn();
    renderCrash({ onReload: reload });
    await user.click(screen.getByRole('button', { name: 'Reload Zelvik Tools' }));
    expect(reload).toHaveBeenCalledOnce();
  });

  it('runs the secondary action and shows the page again', async () => {
    const user = userEvent.setup();
    const back = vi.fn(() => {
      failing = false;
    });
    renderCrash({ secondaryAction: { label: 'Back to the engagement', action: back } });
    await user.click(screen.getByRole('button', { name: 'Back to the engagement' }));
    expect(back).toHaveBeenCalledOnce();
    expect(screen.getByText('The ledger')).toBeTruthy();
  });

  describe('copying the details', () => {
    let execCommand: ReturnType<typeof vi.fn>;
    beforeEach(() => {
      execCommand = vi.fn(() => true);
      document.execCommand = execCommand as unknown as typeof document.execCommand;
    });

    it('writes the details to the clipboard', async () => {
      const user = userEvent.setup();
      const writeText = vi.fn(async () => {});
      setClipboard(writeText);
      renderCrash();
      expect(copyStatus()).toBe('');
      await user.click(screen.getByRole('button', { name: 'Copy error details' }));
      expect(writeText).toHaveBeenCalledWith(details());
      expect(copyStatus()).toBe('Error details copied.');
      expect(execCommand).not.toHaveBeenCalled();
    });

    it('reports a clipboard that refuses', async () => {
      const user = userEvent.setup();
      setClipboard(async () => Promise.reject(new Error('denied')));
      renderCrash();
      await user.click(screen.getByRole('button', { name: 'Copy error details' }));
      expect(copyStatus()).toBe('Copy failed. Select the details above and copy them manually.');
    });

    it.each([
      ['copies', true, 'Error details copied.'],
      ['does not copy', false, 'Copy failed. Select the details above and copy them manually.'],
    ])('without a clipboard, uses the copy command, which %s', async (_name, copied, status) => {
      const user = userEvent.setup();
      setClipboard(undefined);
      let selected = '';
      execCommand.mockImplementation(() => {
        const area = document.activeElement as HTMLTextAreaElement;
        expect(area.classList.contains('zelvik-crash__diagnostic')).toBe(false);
        selected = area.value.slice(area.selectionStart, area.selectionEnd);
        return copied;
      });
      renderCrash();
      const areasBefore = document.querySelectorAll('textarea').length;
      await user.click(screen.getByRole('button', { name: 'Copy error details' }));
      expect(execCommand).toHaveBeenCalledWith('copy');
      expect(selected).toBe(details());
      expect(copyStatus()).toBe(status);
      expect(document.querySelectorAll('textarea')).toHaveLength(areasBefore);
      expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Copy error details' }));
    });
  });
});

describe('diagnosticText', () => {
  const bare = new Error('');
  bare.stack = '';
  const named = new RangeError('Too far');
  named.stack = 'RangeError: Too far\n    at walk';
  it.each([
    ['an error without message or stack', bare, '', ['Error name: Error', 'Message: (no message)'], '(not available)'],
    ['a thrown text', 'lost the project', '', ['Error name: Error', 'Message: lost the project'], '(not available)'],
    ['a thrown empty text', '', '', ['Error name: Error', 'Message: (no message)'], '(not available)'],
    ['a thrown number', 42, '  \n ', ['Error name: Error', 'Message: 42'], '(not available)'],
    ['a named error', named, '\n    at Stage\n', ['Error name: RangeError', 'Message: Too far'], 'at Stage'],
  ])('%s', (_name, error, componentStack, nameAndMessage, components) => {
    const lines = diagnosticText('Zelvik Quarrow', error, componentStack).split('\n');
    expect(lines.slice(2, 4)).toEqual(nameAndMessage);
    expect(lines.slice(-2)).toEqual(['Component stack:', components]);
    const stack = lines.slice(6, -3).join('\n');
    expect(stack).toBe(error === named ? named.stack : '(not available)');
  });
});
