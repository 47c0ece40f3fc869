// The pieces every form of the method stage is made of. Each form reports its fields' changes
// through one handler by field name, as the date field's typed text reaches only its form.
import type { ChangeEvent, ReactNode } from 'react';
import { reportedByForm } from '../../widgets/Field';
import type { FieldValue } from './useMethodStage';

/** A form's change handler: the field's name and its text, or a check box's state. */
export function fieldChange(set: (name: string, value: FieldValue) => void) {
  return (event: ChangeEvent<HTMLFormElement>) => {
    const target = event.target as unknown as HTMLInputElement;
    if (!target.name) return;
    set(target.name, target.type === 'checkbox' ? target.checked : target.value);
  };
}

/** Focuses the named control of a form, such as the one a refusal is about. */
export function focusField(form: HTMLFormElement | null, name: string | null) {
  if (form === null || name === null) return;
  const control = form.elements.namedItem(name);
  if (!(control instanceof HTMLElement)) return;
  // Centred, so that the refusal shown above the form stays in sight beside the field.
  control.focus({ preventScroll: true });
  control.scrollIntoView?.({ block: 'center' });
}

export function Check({ name, checked, children }: { name: string; checked: boolean; children: ReactNode }) {
  return (
    <label className="inline-check">
      <input type="checkbox" name={name} checked={checked} onChange={reportedByForm} />
      {children}
    </label>
  );
}

/** A select of fixed options, each a wire value and its label. */
export function Choice<T extends string>({
  name,
  value,
  options,
}: {
  name: string;
  value: T;
  options: readonly (readonly [T, string])[];
}) {
  return (
    <select name={name} value={value} onChange={reportedByForm}>
      {options.map(([option, label]) => (
        <option key={option} value={option}>
          {label}
        </option>
      ))}
    </select>
  );
}

/** A refusal repeated just above the form that met it; nothing when there is none. */
export function FormRefusal({ text }: { text: string | null }) {
  if (text === null) return null;
  return <p className="field-message">{text}</p>;
}
