import { useEffect } from 'react';

/** One finding the panel is given; `field` names the input it is about, when there is one. */
export interface ErrorPanelIssue {
  readonly field: string | null;
  readonly message: string;
}

export interface ErrorPanelProps {
  /** The lines to show, in order; the panel shows nothing when there are none. */
  lines: readonly string[];
  /** The findings behind the lines; the inputs they name are marked invalid while the panel shows. */
  issues?: readonly ErrorPanelIssue[];
  onDismiss?: () => void;
}

const NO_ISSUES: readonly ErrorPanelIssue[] = [];

/**
 * The failure of the last action under its heading, one list item per problem. The inputs its findings name (by `name`
 * or `data-field`) carry `aria-invalid` until the panel clears, so the form shows where to look.
 */
export function ErrorPanel({ lines, issues = NO_ISSUES, onDismiss }: ErrorPanelProps) {
  const showing = lines.length > 0;
  useEffect(() => {
    if (!showing) return undefined;
    return markFields(new Set(issues.flatMap((issue) => (issue.field ? [issue.field] : []))));
  }, [showing, issues]);

  if (!showing) return null;
  return (
    <div className="error-panel" role="alert">
      <p className="error-panel__title">Resolve before continuing</p>
      <ul>
        {lines.map((line, index) => (
          <li key={index}>{line}</li>
        ))}
      </ul>
      {onDismiss ? (
        <button type="button" className="button" onClick={onDismiss}>
          Dismiss
        </button>
      ) : null}
    </div>
  );
}

/** Marks the named inputs and returns what unmarks exactly those it marked. */
function markFields(fields: ReadonlySet<string>): () => void {
  if (fields.size === 0) return () => undefined;
  const marked: Element[] = [];
  // Compared as attribute values rather than put into a selector, so no field name needs escaping.
  for (const element of document.querySelectorAll('[name], [data-field]')) {
    const named = element.getAttribute('name');
    const field = element.getAttribute('data-field');
    if ((named !== null && fields.has(named)) || (field !== null && fields.has(field))) {
      if (element.getAttribute('aria-invalid') === 'true') continue;
      element.setAttribute('aria-invalid', 'true');
      marked.push(element);
    }
  }
  return () => {
    for (const element of marked) element.removeAttribute('aria-invalid');
  };
}
