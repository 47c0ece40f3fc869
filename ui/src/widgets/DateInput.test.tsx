// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { DateInput } from './DateInput';

// Late on 28 February in Honolulu, already 1 March in UTC.
const NOW = new Date('2025-03-01T07:30:00Z');

/** A form that records what its change handler sees, owning the date as the screens do. */
function renderForm(initial: string) {
  const changes: [string, string][] = [];
  function Owner() {
    const [value, setValue] = useState(initial);
    return (
      <form
        onChange={(event) => {
          const target = event.target as HTMLInputElement;
          changes.push([target.name, target.value]);
          setValue(target.value);
        }}
      >
        <DateInput name="yearEnd" aria-label="Year end" value={value} />
      </form>
    );
  }
  render(<Owner />);
  return { field: screen.getByLabelText('Year end') as HTMLInputElement, changes };
}

function calendar() {
  return screen.queryByRole('dialog', { name: 'Choose a date' });
}

function dayButton(day: number) {
  return within(calendar()!).getByRole('button', { name: String(day) });
}

describe('DateInput', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(NOW);
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it('runs in a zone west of UTC', () => {
    expect(NOW.getTimezoneOffset()).toBeGreaterThan(0);
  });

  it('has a plain numeric text field whose typing reaches the form under its name', async () => {
    const user = userEvent.setup();
    const { field, changes } = renderForm('');
    expect(field.placeholder).toBe('yyyy-mm-dd');
    expect(field.inputMode).toBe('numeric');
    expect(field.autocomplete).toBe('off');
    expect(field.getAttribute('spellcheck')).toBe('false');
    await user.type(field, '2025');
    expect(changes.at(-1)).toEqual(['yearEnd', '2025']);
  });

  it('opens on the month of a leap day, with that day selected and Monday first', async () => {
    const user = userEvent.setup();
    renderForm('2024-02-29');
    await user.click(screen.getByRole('button', { name: 'Open calendar' }));
    const dialog = calendar()!;
    expect(within(dialog).getByText('February 2024')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Close calendar' })).toBeTruthy();
    expect([...dialog.querySelectorAll('.date-field__weekdays span')].map((s) => s.textContent)).toEqual([
      'Mo',
      'Tu',
      'We',
      'Th',
      'Fr',
      'Sa',
      'Su',
    ]);
    // 1 February 2024 was a Thursday.
    expect(dialog.querySelectorAll('.date-field__blank')).toHaveLength(3);
    expect(dialog.querySelectorAll('.date-field__day')).toHaveLength(29);
    const selected = dialog.querySelectorAll('.is-selected');
    expect(selected).toHaveLength(1);
    expect(selected[0]).toBe(dayButton(29));
    expect(dayButton(29).getAttribute('aria-current')).toBe('date');
  });

  it.each([
    ['a day that does not exist', '2023-02-29'],
    ['a year outside 1900 to 2100', '1899-12-31'],
    ['a text that is not a date', 'soon'],
  ])('opens %s on the current local month with nothing selected', async (_name, value) => {
    const user = userEvent.setup();
    renderForm(value);
    await user.click(screen.getByRole('button', { name: 'Open calendar' }));
    const dialog = calendar()!;
    expect(within(dialog).getByText('February 2025')).toBeTruthy();
    expect(dialog.querySelectorAll('.is-selected')).toHaveLength(0);
    expect([...dialog.querySelectorAll('.is-today')].map((b) => b.textContent)).toEqual(['28']);
  });

  it('writes a chosen day into the field as if typed, closes and focuses the field', async () => {
    const user = userEvent.setup();
    const { field, changes } = renderForm('2025-02-10');
    await user.click(screen.getByRole('button', { name: 'Open calendar' }));
    await user.click(dayButton(14));
    expect(field.value).toBe('2025-02-14');
    expect(changes).toEqual([['yearEnd', '2025-02-14']]);
    expect(calendar()).toBeNull();
    expect(document.activeElement).toBe(field);
  });

  it.each([
    ['Today', '2025-02-28'],
    ['Clear', ''],
  ])('writes %s through the form', async (button, written) => {
    const user = userEvent.setup();
    const { field, changes } = renderForm('2024-06-30');
    await user.click(screen.getByRole('button', { name: 'Open calendar' }));
    await user.click(within(calendar()!).getByRole('button', { name: button }));
    expect(field.value).toBe(written);
    expect(changes).toEqual([['yearEnd', written]]);
    expect(calendar()).toBeNull();
  });

  it('moves by month and by year, across the turn of the year', async () => {
    const user = userEvent.setup();
    renderForm('2025-01-15');
    await user.click(screen.getByRole('button', { name: 'Open calendar' }));
    const title = () => calendar()!.querySelector('[aria-live="polite"]')!.textContent;
    expect(title()).toBe('January 2025');
    const press = (name: string) => user.click(within(calendar()!).getByRole('button', { name }));
    await press('Previous month');
    expect(title()).toBe('December 2024');
    await press('Next year');
    expect(title()).toBe('December 2025');
    await press('Next month');
    expect(title()).toBe('January 2026');
    await press('Previous year');
    expect(title()).toBe('January 2025');
  });

  it('opens again on the month of the value it then holds', async () => {
    const user = userEvent.setup();
    const { field } = renderForm('2024-02-29');
    const toggle = screen.getByRole('button', { name: 'Open calendar' });
    await user.click(toggle);
    await user.click(within(calendar()!).getByRole('button', { name: 'Next year' }));
    await user.click(screen.getByRole('button', { name: 'Close calendar' }));
    await user.clear(field);
    await user.type(field, '2021-11-05');
    await user.click(screen.getByRole('button', { name: 'Open calendar' }));
    expect(within(calendar()!).getByText('November 2021')).toBeTruthy();
  });

  describe('placing the pop-up', () => {
    const fieldAt = (top: number, left: number) => {
      const wrapper = screen.getByLabelText('Year end').parentElement!;
      wrapper.getBoundingClientRect = () =>
        ({ top, bottom: top + 30, left, right: left + 200, width: 200, height: 30, x: left, y: top }) as DOMRect;
    };

    it.each([
      ['below the field when there is room', 100, 40, { top: '136px', left: '40px' }],
      ['above the field near the bottom edge', 700, 40, { top: '374px', left: '40px' }],
      ['kept 8 pixels inside the left edge', 100, 2, { top: '136px', left: '8px' }],
      ['kept 8 pixels inside the right edge', 100, 900, { top: '136px', left: `${1024 - 8 - 280}px` }],
    ])('%s', async (_name, top, left, expected) => {
      const user = userEvent.setup();
      renderForm('');
      fieldAt(top, left);
      await user.click(screen.getByRole('button', { name: 'Open calendar' }));
      const style = (calendar() as HTMLElement).style;
      expect({ top: style.top, left: style.left }).toEqual(expected);
    });

    it('stays below when there is no room above either', async () => {
      const user = userEvent.setup();
      renderForm('');
      fieldAt(300, 40);
      window.innerHeight = 500;
      try {
        await user.click(screen.getByRole('button', { name: 'Open calendar' }));
        expect((calendar() as HTMLElement).style.top).toBe('336px');
      } finally {
        window.innerHeight = 768;
      }
    });
  });

  it('closes on a press outside, not on one inside', async () => {
    const user = userEvent.setup();
    renderForm('2024-02-29');
    await user.click(screen.getByRole('button', { name: 'Open calendar' }));
    fireEvent.mouseDown(calendar()!.querySelector('.date-field__weekdays')!);
    expect(calendar()).not.toBeNull();
    fireEvent.mouseDown(document.body);
    expect(calendar()).toBeNull();
  });

  it('closes on Escape in the field, and from the pop-up returns the focus to the field', async () => {
    const user = userEvent.setup();
    const { field } = renderForm('2024-02-29');
    const toggle = screen.getByRole('button', { name: 'Open calendar' });
    await user.click(toggle);
    await user.click(field);
    await user.keyboard('{Escape}');
    expect(calendar()).toBeNull();

    await user.click(toggle);
    dayButton(3).focus();
    await user.keyboard('{Escape}');
    expect(calendar()).toBeNull();
    expect(document.activeElement).toBe(field);
  });
});
