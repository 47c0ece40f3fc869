import type { ReactNode } from 'react';
import { FieldLabel } from './FieldLabel';

/**
 * The change handler of a controlled control whose changes its form reports: the form's own
 * handler reads every field by name, but React wants a handler on each controlled control.
 */
export const reportedByForm = () => undefined;

/** A refusal of what a field holds, and the id its control names in `aria-describedby`. */
export interface FieldMessage {
  id: string;
  text: string;
}

export interface FieldProps {
  label: string;
  /** Tags the label "required"; a `tag` of its own says more and takes its place. */
  required?: boolean;
  /** A badge such as "required · prefilled". */
  tag?: string;
  /** A tooltip on the label's "?" mark. */
  help?: string;
  /** Shown under the control while its value is refused. */
  message?: FieldMessage;
  children: ReactNode;
}

/** A labelled control: the label's text, tag and help, the control, and any refusal of it. */
export function Field({ label, required = false, tag, help, message, children }: FieldProps) {
  return (
    <label>
      <FieldLabel text={label} tag={tag ?? (required ? 'required' : undefined)} help={help} />
      {children}
      {message !== undefined ? (
        <span className="field-message" id={message.id}>
          {message.text}
        </span>
      ) : null}
    </label>
  );
}

/** What a control carries while its field is refused: marked invalid and described by the refusal. */
export function describedBy(message: FieldMessage | undefined) {
  if (message === undefined) return {};
  return { 'aria-invalid': true as const, 'aria-describedby': message.id };
}
