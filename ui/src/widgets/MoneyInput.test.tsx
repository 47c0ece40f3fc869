// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState, type FormEvent } from 'react';
import { MoneyInput } from './MoneyInput';

/** An owner holding the amount inside a form whose change and submit handlers are watched. */
function renderOwner(initial: string) {
  const sent: string[] = [];
  const formChanges: string[] = [];
  const submit = vi.fn((event: FormEvent) => event.preventDefault());
  function Owner() {
    const [value, setValue] = useState(initial);
    return (
      <form
        onSubmit={submit}
        onChange={(event) => formChanges.push((event.target as HTMLInputElement).name)}
      >
        <MoneyInput
          name="materiality"
          aria-label="Materiality"
          value={value}
          onValue={(text) => {
            sent.push(text);
            setValue(text);
          }}
        />
        <input name="other" aria-label="Other" />
        <button type="submit">Save</button>
      </form>
    );
  }
  render(<Owner />);
  return { field: screen.getByLabelText('Materiality') as HTMLInputElement, sent, formChanges, submit };
}

describe('MoneyInput', () => {
  afterEach(cleanup);

  it('shows the display form at rest and the plain amount while focused', async () => {
    const user = userEvent.setup();
    const { field } = renderOwner('1234.5');
    expect(field.value).toBe('R 1,234.50');
    expect(field.inputMode).toBe('decimal');
    await user.click(field);
    expect(field.value).toBe('1234.5');
    await user.tab();
    expect(field.value).toBe('R 1,234.50');
  });

  it('passes each keystroke raw to the owner, not to the form, and commits the cleaned text on leaving', async () => {
    const user = userEvent.setup();
    const { field, sent, formChanges } = renderOwner('');
    await user.click(field);
    await user.type(field, '2 000');
    expect(sent).toEqual(['2', '2 ', '2 0', '2 00', '2 000']);
    await user.tab();
    expect(sent.at(-1)).toBe('2000');
    expect(field.value).toBe('R 2,000.00');
    expect(formChanges).toEqual([]);
    // The form's own fields still reach its handler: only the money field keeps out.
    await user.type(screen.getByLabelText('Other'), 'x');
    expect(formChanges).toEqual(['other']);
  });

  it('commits on Enter, leaves the field and does not submit the form', async () => {
    const user = userEvent.setup();
    const { field, sent, submit } = renderOwner('');
    await user.click(field);
    await user.type(field, '(1.234,5){Enter}');
    expect(sent.at(-1)).toBe('-1234.5');
    expect(document.activeElement).not.toBe(field);
    expect(field.value).toBe('-R 1,234.50');
    expect(submit).not.toHaveBeenCalled();
  });

  it('keeps every digit while editing; only the display at rest rounds', async () => {
    const user = userEvent.setup();
    const { field, sent } = renderOwner('0.125000');
    expect(field.value).toBe('R 0.13');
    await user.click(field);
    expect(field.value).toBe('0.125');
    await user.tab();
    expect(sent).toEqual(['0.125']);
  });

  it('shows an amount that does not read unchanged, and sends it trimmed on leaving', async () => {
    const user = userEvent.setup();
    const { field, sent } = renderOwner(' 12 apples ');
    expect(field.value).toBe(' 12 apples ');
    await user.click(field);
    expect(field.value).toBe(' 12 apples ');
    await user.tab();
    expect(sent).toEqual(['12 apples']);
    expect(field.value).toBe('12 apples');
  });
});
