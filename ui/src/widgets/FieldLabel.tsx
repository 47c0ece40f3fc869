export interface FieldLabelProps {
  text: string;
  /** A badge such as "required" or "required · prefilled". */
  tag?: string;
  /** Shown as a tooltip on the "?" mark; the mark itself is left out for assistive technology. */
  help?: string;
}

export function FieldLabel({ text, tag, help }: FieldLabelProps) {
  return (
    <span className="field-label">
      {text}
      {tag ? <span className="field-required">{tag}</span> : null}
      {help ? (
        <span className="field-help" aria-hidden="true" data-help={help}>
          ?
        </span>
      ) : null}
    </span>
  );
}
