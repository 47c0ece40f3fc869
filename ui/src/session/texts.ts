// The shell's own texts of a value: the error panel's lines of a failure, and a status read aloud.
import type { EngagementOpenResult, EngagementSaveResult } from '../api/records';

/** Notices shown as one: the given ones that are not empty, in order, a space between. */
export function joinNotices(...notices: readonly (string | null | undefined)[]): string {
  return notices.filter((notice): notice is string => notice !== null && notice !== undefined && notice !== '').join(' ');
}

/**
 * What a reply adds whose files are in place but were not confirmed to have reached the disk: the
 * folder holding them could not be flushed, so a power cut could still take the change back.
 */
export function notConfirmedOnDisk(done: string, reason: string): string {
  return (
    `${done}, but the system could not confirm that it reached the disk (${reason}). ` +
    'Until a later save is confirmed, a power cut could lose it.'
  );
}

/** The same for a saved engagement's reply, whichever step saved it; null when the disk confirmed it. */
export function saveNotConfirmed(reply: EngagementSaveResult): string | null {
  if (reply.notConfirmedOnDisk === null) return null;
  return notConfirmedOnDisk('The engagement was saved', reply.notConfirmedOnDisk);
}

/** What a saved engagement's reply adds when the file it replaced was damaged and kept aside; null otherwise. */
export function damagedFileKept(reply: EngagementSaveResult): string | null {
  if (reply.corruptActivePreservedAs === null) return null;
  const kept = reply.corruptActivePreservedAs;
  return `The engagement file it replaced could not be read as an engagement; it is kept as ${kept}.`;
}

/** The same for an opened engagement's reply; null when nothing was left unconfirmed. */
export function openNotConfirmed(reply: EngagementOpenResult): string | null {
  if (reply.notConfirmedOnDisk === null) return null;
  const done = reply.recoveredFromBackup
    ? 'The engagement file was restored from its backup'
    : 'The engagement file was written';
  return notConfirmedOnDisk(done, reply.notConfirmedOnDisk);
}

/** What a failed save of a project step leaves: the section's change held by this window only. */
export function projectNotSaved(section: string): string {
  return `This change to ${section} was not saved to the engagement file; this window still holds it.`;
}

/** The lines the error panel shows for a failure: trimmed, blank ones dropped. */
export function errorLines(value: unknown): string[] {
  let text: string;
  if (typeof value === 'string') text = value;
  else if (value !== null && typeof value === 'object' && 'message' in value) {
    text = String((value as { message: unknown }).message);
  } else text = `Operation failed: ${String(value)}`;
  return text
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line !== '');
}

/** A status code as words: "in_progress" reads "In progress". */
export function statusLabel(value: string): string {
  const spaced = value.replaceAll('_', ' ');
  return spaced.charAt(0).toUpperCase() + spaced.slice(1);
}

// A sheet of account codes, as the engagement screen and the scope stage read it.
export const READING_CODES = 'Reading the code sheet…';
export const CODES_CANCELLED = 'Code-list selection cancelled; nothing was changed.';

/** What a code sheet's notice adds for rows read as numbers: the count and the first ten; "" for none. */
export function skippedRowsSuffix(skippedRows: readonly number[]): string {
  const k = skippedRows.length;
  if (k === 0) return '';
  const rows = skippedRows.slice(0, 10).join(', ') + (k > 10 ? ', …' : '');
  return ` ${k} ${k === 1 ? 'row' : 'rows'} read as numbers, not codes, and ${k === 1 ? 'was' : 'were'} skipped: ${rows}.`;
}
