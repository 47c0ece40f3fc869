// Work that this window holds and no file does. A section's method entries stay in the window
// until a finalised run carries them (no stored field may hold a plan before its population
// exists), so closing the window or opening another engagement asks first and names the sections.

/** Why the window asks before it lets go of the work: it is closing, or another engagement is opening. */
export type LeavingKind = 'close' | 'open';

/** The question on screen while the user decides. */
export interface LeavingQuestion {
  readonly kind: LeavingKind;
  readonly sections: readonly string[];
}

/** "Revenue", "Revenue and Repairs", "Revenue, Repairs and Payroll". */
export function namesInProse(names: readonly string[]): string {
  if (names.length <= 1) return names.join('');
  return `${names.slice(0, -1).join(', ')} and ${names[names.length - 1]}`;
}

export const LEAVING_HEADING = 'Method entries not yet finalised';
export const STAY = 'Stay';

export function leavingText(question: LeavingQuestion): string {
  const verb = question.sections.length === 1 ? 'holds' : 'hold';
  const then = question.kind === 'close' ? 'closing the window' : 'opening another engagement';
  return (
    `${namesInProse(question.sections)} ${verb} method entries (method, sizes, seed, narrative, rules, strata or ` +
    `manual additions) that no finalised run carries. They are kept only in this window; ${then} ` +
    'loses them.'
  );
}

export function leaveLabel(kind: LeavingKind): string {
  return kind === 'close' ? 'Close and lose them' : 'Open another engagement and lose them';
}
