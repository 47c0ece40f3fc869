// Work that this window holds and no file does. A section's method entries stay in the window
// until a finalised run carries them (no stored field may hold a plan before its population
// exists), so closing the window or opening another engagement asks first and names the sections.
import type { Engagement } from '../api/records';
import { sameMethodEntries, storedMethod, type MethodEntries } from './methodMemory';

/** The key of one section's held method entries: the engagement and the section, so no client sees another's. */
export function methodKey(engagementId: string, accountId: string): string {
  return `${engagementId}\u0000${accountId}`;
}

/** What the check reads: the engagement, the section open in the workspace with its entries, and those held for the rest. */
export interface HeldWork {
  readonly engagement: Engagement | null;
  readonly openSection: string | null;
  readonly openMethod: MethodEntries;
  readonly heldMethods: ReadonlyMap<string, MethodEntries>;
}

/** The names of the sections whose method entries differ from what their stored project carries, in engagement order. */
export function unsavedMethodSections(work: HeldWork): string[] {
  const { engagement } = work;
  if (engagement === null) return [];
  return engagement.accounts
    .filter((account) => {
      const entries =
        account.accountId === work.openSection
          ? work.openMethod
          : work.heldMethods.get(methodKey(engagement.engagementId, account.accountId));
      return entries !== undefined && !sameMethodEntries(entries, storedMethod(account.project));
    })
    .map((account) => account.accountName);
}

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
