// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { ErrorPanel, type ErrorPanelProps } from './ErrorPanel';

/** A form beside the panel, as a screen has it: a named input, a widget known by data-field, a bystander. */
function Form(props: ErrorPanelProps) {
  return (
    <>
      <ErrorPanel {...props} />
      <form>
        <input name="riskLevel" aria-label="Risk level" />
        <div data-field="samplingPlan.seed" aria-label="Seed" />
        <input name="actor" aria-label="Actor" />
        <input name="yearEnd" aria-label="Year end" aria-invalid="true" />
      </form>
    </>
  );
}

const invalid = (label: string) => screen.getByLabelText(label).getAttribute('aria-invalid');

afterEach(cleanup);

describe('ErrorPanel', () => {
  const failure: ErrorPanelProps = {
    lines: ['The project could not be saved.', 'Choose a risk level.', 'The seed must be 64 hex digits.'],
    issues: [
      { field: 'riskLevel', message: 'Choose a risk level.' },
      { field: 'samplingPlan.seed', message: 'The seed must be 64 hex digits.' },
      { field: null, message: 'The project could not be saved.' },
    ],
  };

  it('shows nothing and marks nothing without lines', () => {
    render(<Form lines={[]} issues={failure.issues} />);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(invalid('Risk level')).toBeNull();
  });

  it('shows its heading and every line in order, and marks the inputs its findings name, by name or data-field', () => {
    render(<Form {...failure} />);
    const panel = screen.getByRole('alert');
    expect(panel.querySelector('.error-panel__title')?.textContent).toBe('Resolve before continuing');
    expect([...panel.querySelectorAll('li')].map((item) => item.textContent)).toEqual(failure.lines);
    expect(invalid('Risk level')).toBe('true');
    expect(invalid('Seed')).toBe('true');
    expect(invalid('Actor')).toBeNull();
  });

  it('clears its marks when it clears, leaving a mark it did not set', () => {
    const { rerender } = render(<Form {...failure} issues={[...failure.issues!, { field: 'yearEnd', message: 'x' }]} />);
    rerender(<Form lines={[]} />);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(invalid('Risk level')).toBeNull();
    expect(invalid('Seed')).toBeNull();
    expect(invalid('Year end')).toBe('true');
  });

  it('moves its marks to the fields of the next failure', () => {
    const { rerender } = render(<Form {...failure} />);
    rerender(<Form lines={['Name the actor.']} issues={[{ field: 'actor', message: 'Name the actor.' }]} />);
    expect(invalid('Risk level')).toBeNull();
    expect(invalid('Actor')).toBe('true');
  });

  it('offers a way to dismiss it when it is given one', async () => {
    const onDismiss = vi.fn();
    render(<Form {...failure} onDismiss={onDismiss} />);
    await userEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(onDismiss).toHaveBeenCalledOnce();
  });
});
