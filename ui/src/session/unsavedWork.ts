// Work that this window holds and no file does: a section's method entries, which stay in the
// window until a finalised run carries them (no stored field may hold a plan before its
// population exists), and the engagement itself when its file does not hold what the window
// does (never saved, its save cancelled or failed, or a step failing after it changed the
// engagement), and the method saved for a reopened revision that the engagement does not carry
// yet (the build stores it). Closing the window or opening another engagement asks first, names
// what goes and offers to save what a save keeps.
import type { HeldFact } from '../api/desktopApi';
import type { Engagement, EngagementAccount, WorkingMethod } from '../api/records';
import { namesInProse } from '../lib/prose';

/** Why the window asks before it lets go of the work: it is closing, or another engagement is opening. */
export type LeavingKind = 'close' | 'open';

/** The engagement held when its file does not hold it as the window does. */
export interface EngagementLoss {
  /** The engagement's entity name. */
  readonly name: string;
  /** True when no file has held it at all. */
  readonly neverStored: boolean;
  /**
   * What would be lost: the sections of a never-saved engagement, or the parts that differ from
   * its file ("its details", a section's name, "the removal of" a section).
   */
  readonly parts: readonly string[];
}

/** The question on screen while the user decides. */
export interface LeavingQuestion {
  readonly kind: LeavingKind;
  readonly sections: readonly string[];
  readonly engagement: EngagementLoss | null;
  /** The sections whose method, saved for a reopened revision, no file holds yet; absent when none. */
  readonly methods?: readonly string[];
}

export const LEAVING_HEADING = 'Method entries not yet finalised';
export const ENGAGEMENT_LEAVING_HEADING = 'Engagement not saved';
export const WORK_LEAVING_HEADING = 'Work not yet saved';
export const STAY = 'Stay';

/** How many sections hold a method saved for a reopened revision that no file holds yet. */
const savedMethodCount = (question: LeavingQuestion) => question.methods?.length ?? 0;

/** What is about to let the work go, to open a sentence: "Closing the window". */
const leavingBy = (kind: LeavingKind) => (kind === 'close' ? 'Closing the window' : 'Opening another engagement');

export function leavingHeading(question: LeavingQuestion): string {
  const methods = savedMethodCount(question);
  if (question.engagement === null && methods === 0) return LEAVING_HEADING;
  return question.sections.length === 0 && methods === 0 ? ENGAGEMENT_LEAVING_HEADING : WORK_LEAVING_HEADING;
}

/** The question's paragraphs: the engagement first, then the saved methods, then the method entries. */
export function leavingText(question: LeavingQuestion): string[] {
  const lines: string[] = [];
  if (question.engagement !== null) lines.push(engagementLossText(question.engagement, question.kind));
  if (savedMethodCount(question) > 0) lines.push(savedMethodsText(question));
  if (question.sections.length > 0) lines.push(methodEntriesText(question));
  return lines;
}

/** True when saving the engagement keeps some of what the question names. */
export function saveKeeps(question: LeavingQuestion): boolean {
  return question.engagement !== null || savedMethodCount(question) > 0;
}

function engagementLossText(loss: EngagementLoss, kind: LeavingKind): string {
  const then = leavingBy(kind);
  if (loss.neverStored) {
    const what =
      loss.parts.length === 0
        ? 'the engagement and its details'
        : `the engagement, its details and its section${loss.parts.length === 1 ? '' : 's'} ${namesInProse(loss.parts)}`;
    return `${loss.name} has never been saved to a file; it is kept only in this window. ${then} loses ${what}.`;
  }
  return (
    `The file of ${loss.name} does not hold ${namesInProse(loss.parts)} as this window does: the last save ` +
    `was cancelled or failed, or a later step failed. ${then} loses what the file does not hold.`
  );
}

function methodEntriesText(question: LeavingQuestion): string {
  const verb = question.sections.length === 1 ? 'holds' : 'hold';
  const then = leavingBy(question.kind).toLowerCase();
  return (
    `${namesInProse(question.sections)} ${verb} method entries (method, sizes, seed, narrative, rules, strata or ` +
    `manual additions) that no finalised run carries. They are kept only in this window; ${then} ` +
    'loses them.'
  );
}

function savedMethodsText(question: LeavingQuestion): string {
  const names = question.methods ?? [];
  const one = names.length === 1;
  const it = one ? 'it' : 'them';
  const then = leavingBy(question.kind);
  return (
    `${namesInProse(names)} ${one ? 'holds a method' : 'hold methods'} saved for ${one ? 'its' : 'their'} ` +
    `reopened revision that the engagement file does not hold yet; building both sides stores ${it}. ` +
    `${then} without saving loses ${it}.`
  );
}

/** A saved method in brief, as the window names it once the page has gone: "random, 12". */
export function methodInBrief(method: WorkingMethod): string {
  const plan = method.samplingPlan.method;
  switch (plan.method) {
    case 'random':
      return `random, ${plan.requestedSize}`;
    case 'stratified':
      return `stratified, ${plan.strata.length} ${plan.strata.length === 1 ? 'stratum' : 'strata'}`;
    default:
      return 'monetary-unit sampling';
  }
}

/**
 * What the question names, as the facts the window words once the page has gone: it can no
 * longer say, as the question does, that the page holds them. `methods` gives each section's
 * saved method, in the question's order.
 */
export function heldFacts(question: LeavingQuestion, methods: readonly WorkingMethod[]): HeldFact[] {
  const facts: HeldFact[] = [];
  const loss = question.engagement;
  if (loss !== null) facts.push(['engagement', loss.name, loss.neverStored ? '' : namesInProse(loss.parts)]);
  (question.methods ?? []).forEach((name, index) => {
    const method = methods[index];
    if (method !== undefined) facts.push(['saved_method', name, methodInBrief(method)]);
  });
  for (const name of question.sections) facts.push(['method_entries', name, '']);
  return facts;
}

export function saveLabel(kind: LeavingKind): string {
  return kind === 'close' ? 'Save and close' : 'Save and open another engagement';
}

export function leaveLabel(kind: LeavingKind): string {
  return kind === 'close' ? 'Close and lose them' : 'Open another engagement and lose them';
}

/** A section as compared with its file: everything but its project, which counts by its revision. */
function accountShape(account: EngagementAccount): string {
  const { project, ...rest } = account;
  return `${JSON.stringify(rest)}#${project?.revision ?? ''}#${project?.finalisedSnapshots?.length ?? 0}`;
}

/**
 * What `held` carries that `stored` (its file, as this window last saw it) does not, named for
 * the user. Only the small parts are compared: a section's project counts by its revision, since
 * a large ledger section runs to hundreds of megabytes.
 */
export function engagementChanges(stored: Engagement, held: Engagement): string[] {
  const parts: string[] = [];
  if (JSON.stringify(stored.details) !== JSON.stringify(held.details)) parts.push('its details');
  if (stored.ledger?.ledgerFingerprint !== held.ledger?.ledgerFingerprint) parts.push('its general ledger');
  const before = new Map(stored.accounts.map((account) => [account.accountId, account]));
  for (const account of held.accounts) {
    const was = before.get(account.accountId);
    if (was === undefined || accountShape(was) !== accountShape(account)) parts.push(account.accountName);
    before.delete(account.accountId);
  }
  for (const gone of before.values()) parts.push(`the removal of ${gone.accountName}`);
  return parts.length === 0 ? ['its latest changes'] : parts;
}

/** The engagement held when its file does not hold it as held; null when it does, or none is held. */
export function engagementLoss(stored: Engagement | null, held: Engagement | null): EngagementLoss | null {
  if (held === null || held === stored) return null;
  // Every change raises the revision and recomputes the fingerprint: the same pair is the same document.
  if (stored !== null && held.revision === stored.revision && held.fingerprint === stored.fingerprint) return null;
  const name = held.details.entityName;
  if (stored === null) return { name, neverStored: true, parts: held.accounts.map((account) => account.accountName) };
  return { name, neverStored: false, parts: engagementChanges(stored, held) };
}
