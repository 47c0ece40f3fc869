// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { describedBy, Field, reportedByForm, type FieldMessage, type FieldProps } from './Field';

afterEach(cleanup);

function renderField(props: Omit<FieldProps, 'children'>) {
  render(
    <Field {...props}>
      <input name="reviewer" {...describedBy(props.message)} />
    </Field>,
  );
  return screen.getByRole('textbox');
}

describe('Field', () => {
  // The badge is read with the label; the "?" mark is a tooltip only and stays out of the name.
  it.each([
    ['a plain label', {}, 'Reviewer', null],
    ['a required field', { required: true }, 'Reviewerrequired', 'required'],
    [
      'a tag of its own over "required"',
      { required: true, tag: 'required · prefilled' },
      'Reviewerrequired · prefilled',
      'required · prefilled',
    ],
    ['a help mark', { help: 'Who signs the review.' }, 'Reviewer', null],
  ])('names its control by %s', (_case, props: Partial<FieldProps>, name, badge) => {
    renderField({ label: 'Reviewer', ...props });
    expect(screen.getByRole('textbox', { name })).toBeTruthy();
    expect(document.querySelector('.field-required')?.textContent ?? null).toBe(badge);
    expect(document.querySelector('.field-help')?.getAttribute('data-help') ?? null).toBe(props.help ?? null);
  });

  it('shows a refusal under the control, which is marked invalid and described by it', () => {
    const message: FieldMessage = { id: 'details-reviewer-message', text: 'Reviewer must differ from the preparer.' };
    const control = renderField({ label: 'Reviewer', message });
    expect(control.getAttribute('aria-invalid')).toBe('true');
    const described = document.getElementById(control.getAttribute('aria-describedby') ?? '');
    expect(described?.textContent).toBe(message.text);
    expect(described?.className).toBe('field-message');
    // After the control, inside the label.
    expect(control.compareDocumentPosition(described!) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    expect(control.closest('label')?.contains(described)).toBe(true);
  });

  it('shows nothing and describes nothing while the field is not refused', () => {
    const control = renderField({ label: 'Reviewer' });
    expect(control.hasAttribute('aria-invalid')).toBe(false);
    expect(control.hasAttribute('aria-describedby')).toBe(false);
    expect(document.querySelector('.field-message')).toBeNull();
  });
});

describe('reportedByForm', () => {
  it('lets a controlled control follow what is typed through its form, with no warning from React', async () => {
    const warn = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    function Owner() {
      const [text, setText] = useState('');
      return (
        <form onChange={(event) => setText((event.target as HTMLInputElement).value)}>
          <input aria-label="Reviewer" value={text} onChange={reportedByForm} />
        </form>
      );
    }
    render(<Owner />);
    await userEvent.type(screen.getByLabelText('Reviewer'), 'JS');
    expect((screen.getByLabelText('Reviewer') as HTMLInputElement).value).toBe('JS');
    expect(warn).not.toHaveBeenCalled();
    warn.mockRestore();
  });
});
