// How a failed command reaches the page: one Error whose message is the text the user sees, and,
// when the native side answered with its error object, that object's code and findings, so a
// screen can mark the inputs a finding names.

/** One finding of a failed check; `field` names the input it is about, when there is one. */
export interface DesktopIssue {
  readonly field: string | null;
  readonly code: string;
  readonly message: string;
}

/**
 * Turns whatever the bridge rejected with into one plain-text message, one line per
 * distinct problem, in the order the native side reported them.
 */
export function invokeErrorMessage(failure: unknown): string {
  if (typeof failure === 'string') return failure;
  if (failure !== null && typeof failure === 'object') {
    const record = failure as { message?: unknown; issues?: unknown };
    const parts: string[] = [record.message === undefined || record.message === null ? '' : String(record.message)];
    if (Array.isArray(record.issues)) {
      for (const issue of record.issues) {
        if (issue === null || issue === undefined) continue;
        const message = (issue as { message?: unknown }).message;
        if (message === undefined || message === null) continue;
        parts.push(String(message));
      }
    }
    const lines: string[] = [];
    for (const part of parts) {
      if (part !== '' && !lines.includes(part)) lines.push(part);
    }
    const joined = lines.join('\n');
    if (joined !== '') return joined;
  }
  return `Operation failed: ${String(failure)}`;
}

function textOrNull(value: unknown): string | null {
  return value === undefined || value === null ? null : String(value);
}

/** The findings of an error object, in its order; entries without a message carry nothing to show. */
function issuesOf(failure: unknown): DesktopIssue[] {
  if (failure === null || typeof failure !== 'object') return [];
  const issues = (failure as { issues?: unknown }).issues;
  if (!Array.isArray(issues)) return [];
  const found: DesktopIssue[] = [];
  for (const issue of issues) {
    if (issue === null || typeof issue !== 'object') continue;
    const { field, code, message } = issue as { field?: unknown; code?: unknown; message?: unknown };
    if (message === undefined || message === null) continue;
    found.push({ field: textOrNull(field), code: textOrNull(code) ?? '', message: String(message) });
  }
  return found;
}

function codeOf(failure: unknown): string | undefined {
  if (failure === null || typeof failure !== 'object') return undefined;
  const code = (failure as { code?: unknown }).code;
  return typeof code === 'string' && code !== '' ? code : undefined;
}

/** A failed desktop operation. */
export class DesktopError extends Error {
  /** The native side's error code; undefined when the failure carried none (plain text, browser mode). */
  readonly code: string | undefined;
  /** The native side's findings, in its order; empty when it sent none. */
  readonly issues: readonly DesktopIssue[];

  constructor(message: string, code?: string, issues: readonly DesktopIssue[] = []) {
    super(message);
    this.name = 'DesktopError';
    this.code = code;
    this.issues = issues;
  }

  /** The error for whatever the bridge rejected with; its message is `invokeErrorMessage(failure)`. */
  static fromFailure(failure: unknown): DesktopError {
    return new DesktopError(invokeErrorMessage(failure), codeOf(failure), issuesOf(failure));
  }
}
