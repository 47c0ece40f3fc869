// What the general-ledger section says: the ledger card's lines, the notices its actions leave,
// its fixed texts and busy labels. Counts are grouped as the tables group amounts.
import type { BlockedRowNote, ImportIssueCode, LayoutProposal, LedgerView, SetAsideKind } from '../../api/records';
import { formatCount } from '../../lib/money';
import type { MappingForm } from './mappingForm';

export const GL_SELECTION_CANCELLED = 'GL selection cancelled; nothing was imported.';
export const TEMPLATE_SAVE_CANCELLED = 'Template save cancelled.';
export const LEDGER_REMOVED = 'Ledger reference removed. The evidence file stays on disk beside the engagement.';
export const SAVE_ENGAGEMENT_FIRST = 'Save the engagement first — the ledger is kept next to its file.';
export const LEDGER_INTRO =
  'Import the client’s GL once. Every section then pulls its own accounts from it — you never import per section.';
export const LEDGER_HINT =
  'Most ledgers import directly; the program reads the layout itself. If Clarvo already cleaned the file, import ' +
  'the interchange JSON it wrote beside the template. If the client’s file is a mess, paste its lines into the ' +
  'template. A template import can never fail.';
export const SCAN_FIRST = 'Read the workbook before describing its layout.';

export const DESCRIBE_BY_HAND = 'Describe the layout by hand';
export const DESCRIBE_INTRO =
  'Column numbers below are the visible Excel column positions: A = 1, B = 2. The form starts from the reader’s ' +
  'best effort.';
export const ADJUST_READING = 'Adjust the reading';
export const CHANGE_THE_LAYOUT =
  'No answer here settles this: change the layout above, or the workbook, then import again.';
export const BACK_TO_THE_LAYOUT = 'Back to the layout';
export const ADJUST_INTRO =
  'The form holds the reading in force: every mapped column, the conventions and the account level. Correct what ' +
  'is wrong, or map the columns your rules need (preparer, posting and document dates, counterparty code, custom ' +
  'risk columns as name:column), then import with this mapping. Column numbers are the visible Excel column ' +
  'positions: A = 1, B = 2.';

/** Said when the file chosen to adjust a stored ledger's reading is not the one it was read from. */
export function anotherSourceNotice(chosen: string, stored: string): string {
  return (
    `${chosen} is not the file the stored ledger was read from (${stored}); importing with this mapping ` +
    'replaces the ledger with it.'
  );
}

export const READING_LEDGER = 'Reading the ledger…';
export const READING_WORKBOOK = 'Reading the workbook…';
export const IMPORTING_LEDGER = 'Importing the ledger…';
export const REMOVING_LEDGER = 'Removing the ledger reference…';
export const SAVING_TEMPLATE = 'Saving the GL template…';

/** What an import adds when files of another document stood at the names it wrote: null for none. */
export function keptAsideText(names: readonly string[]): string | null {
  if (names.length === 0) return null;
  const kept = names.join(', ');
  return `Files holding another document stood where the import writes; each was kept aside whole, as ${kept}.`;
}

/** What an import adds when earlier versions it held aside while writing could not be let go: null for none. */
export function leftHeldText(names: readonly string[]): string | null {
  if (names.length === 0) return null;
  return (
    'The import held earlier versions aside while it wrote and could not remove them afterwards; they stay whole ' +
    `beside the engagement as ${names.join(', ')}.`
  );
}

export function templateSavedNotice(path: string): string {
  return `Template saved to ${path}. Paste the ledger into it — a template import can never fail.`;
}

function rows(n: number): string {
  return n === 1 ? 'row' : 'rows';
}

/** Each kind of row set aside, as one and as several, in the order they are named. */
const SET_ASIDE_WORDS: Record<SetAsideKind, readonly [string, string]> = {
  balance_brought_forward: ['balance brought forward', 'balances brought forward'],
  total: ['total', 'totals'],
  closing_balance: ['closing balance', 'closing balances'],
  heading: ['heading', 'headings'],
  blank: ['blank row', 'blank rows'],
  outside_dates: ['row outside the dates chosen', 'rows outside the dates chosen'],
};
const SET_ASIDE_ORDER = Object.keys(SET_ASIDE_WORDS) as SetAsideKind[];

/**
 * The rows set aside as the ledger's structure, each named by what it is ("4 balances brought
 * forward and 2 totals"); rows only, where the view does not say what they are.
 */
function setAsideWords(view: LedgerView): string {
  const n = view.setAsideRows;
  const kinds = view.setAside ?? [];
  if (kinds.reduce((sum, kind) => sum + kind.rows, 0) !== n) return `${formatCount(n)} ${rows(n)}`;
  const named = SET_ASIDE_ORDER.flatMap((kind) => kinds.filter((k) => k.kind === kind && k.rows > 0)).map(
    (k) => `${formatCount(k.rows)} ${SET_ASIDE_WORDS[k.kind][k.rows === 1 ? 0 : 1]}`,
  );
  return named.length > 1 ? `${named.slice(0, -1).join(', ')} and ${named.at(-1)}` : named.join('');
}

export function setAsideText(view: LedgerView): string | null {
  const n = view.setAsideRows;
  if (n <= 0) return null;
  const verb = n === 1 ? 'was' : 'were';
  return `${setAsideWords(view)} ${verb} set aside — they are labels, not transactions.`;
}

export function usableText(view: LedgerView): string {
  const { readyRows: ready, reviewRows: review } = view;
  const usable = ready + review;
  if (review === 0) return `${formatCount(ready)} transaction ${rows(ready)} ready.`;
  const flagged = `${formatCount(review)} flagged for review — they still go into the sample`;
  if (ready === 0) return `${formatCount(usable)} ${rows(usable)} can be sampled (${flagged}).`;
  return `${formatCount(usable)} ${rows(usable)} can be sampled (${formatCount(ready)} clean; ${flagged}).`;
}

/** What a row blocked for an issue lacks, as one row and as several; the causes that read alike share one. */
const BLOCKED_CAUSE_WORDS: Partial<Record<ImportIssueCode, readonly [string, string]>> = {
  missing_amount: ['has no amount', 'have no amount'],
  invalid_amount: ['has an amount that could not be read', 'have amounts that could not be read'],
  ambiguous_amount_format: ['has an amount that could not be read', 'have amounts that could not be read'],
  unconfirmed_currency_token: ['has an amount that could not be read', 'have amounts that could not be read'],
  conflicting_debit_and_credit: ['has both a debit and a credit', 'have both a debit and a credit'],
  negative_debit_or_credit: ['has a negative debit or credit', 'have a negative debit or credit'],
  unknown_debit_credit_indicator: ['has an unknown debit/credit marker', 'have an unknown debit/credit marker'],
  missing_date: ['has no date', 'have no date'],
  invalid_date: ['has a date that could not be read', 'have dates that could not be read'],
  ambiguous_date: ['has a date that could not be read', 'have dates that could not be read'],
  generic_numeric_date_not_allowed: ['has a date that could not be read', 'have dates that could not be read'],
  missing_account_section: ['stands under no account heading', 'stand under no account heading'],
  formula_error: ['has a formula without a usable value', 'have formulas without a usable value'],
  formula_result_missing: ['has a formula without a usable value', 'have formulas without a usable value'],
  missing_sampling_unit_identifier: ['lacks its sampling unit', 'lack their sampling unit'],
};

/** The blocked rows' causes, their counts joined where the words agree, most rows first. */
function blockedCauses(view: LedgerView): { words: readonly [string, string]; rows: number }[] {
  const causes: { words: readonly [string, string]; rows: number }[] = [];
  for (const cause of view.blockedCauses ?? []) {
    const words = BLOCKED_CAUSE_WORDS[cause.code] ?? ['could not be read', 'could not be read'];
    const same = causes.find((held) => held.words[1] === words[1]);
    if (same === undefined) causes.push({ words, rows: cause.rows });
    else same.rows += cause.rows;
  }
  return causes.sort((a, b) => b.rows - a.rows);
}

export function blockedText(view: LedgerView): string | null {
  const n = view.blockedRows;
  if (n <= 0) return null;
  const causes = blockedCauses(view);
  const only = causes.length === 1 ? causes[0]! : null;
  if (only !== null && only.rows === n && only.words[1] !== 'could not be read') {
    return `${formatCount(n)} ${rows(n)} ${only.words[n === 1 ? 0 : 1]} and ${n === 1 ? 'is' : 'are'} left out of the sample.`;
  }
  const each = causes.map((cause) => `${formatCount(cause.rows)} ${cause.words[cause.rows === 1 ? 0 : 1]}`);
  const verb = n === 1 ? 'row could' : 'rows could';
  return causes.length > 1
    ? `${formatCount(n)} ${verb} not be read and will not be sampled: ${each.join(', ')}.`
    : `${formatCount(n)} ${verb} not be read and will not be sampled.`;
}

/** The card lists only some blocked rows; this names the rest. */
export function blockedMoreText(view: LedgerView): string | null {
  const more = view.blockedRows - view.blocked.length;
  if (more <= 0) return null;
  return `…and ${formatCount(more)} more, listed in full on the export’s exclusions sheet.`;
}

/** A blocked row by its number, and in a ledger joined from several sheets by its sheet too. */
export function blockedLine(note: BlockedRowNote): string {
  const sheet = note.sheetName != null && note.sheetName !== '' ? ` of '${note.sheetName}'` : '';
  return `Row ${note.rowNumber}${sheet}: ${note.message}`;
}

/**
 * What the ledger holds, in the words of both the card and the import notice: the postings imported,
 * then the rows set aside, each named by what it is, and the rows that could not be read, each apart.
 */
function importCounts(view: LedgerView): string {
  const postings = view.readyRows + view.reviewRows;
  let counts = `${formatCount(postings)} ${rows(postings)} across ${formatCount(view.ledger.accountCount)} accounts`;
  const setAside = view.setAsideRows;
  if (setAside > 0) counts += `; ${setAsideWords(view)} set aside`;
  const blocked = view.blockedRows;
  if (blocked > 0) counts += `; ${formatCount(blocked)} ${rows(blocked)} could not be read`;
  return counts;
}

/** The period the postings cover, or null when none carries a date. */
export function periodText(view: LedgerView): string | null {
  if (view.periodFrom == null || view.periodTo == null) return null;
  return `Postings dated ${view.periodFrom} to ${view.periodTo}.`;
}

/** The card's headline: the file name shown in bold, then the rest. */
export function headline(view: LedgerView): { fileName: string; rest: string } {
  return {
    fileName: view.ledger.sourceFileName,
    rest: ` — ${importCounts(view)} · imported by ${view.ledger.importedBy}`,
  };
}

export function importedNotice(view: LedgerView): string {
  return `Imported ${view.ledger.sourceFileName}: ${importCounts(view)}.`;
}

export function proposalLine(proposal: LayoutProposal): string {
  const layout =
    proposal.accountAssignment.mode === 'section_headers'
      ? ' — a sectioned ledger, account taken from each section heading'
      : ' — a flat ledger, account read from a column';
  return `Read as ${proposal.confidence} confidence${layout}`;
}

/** The summary line of the panel's mapping collapsible. */
export function mappingSummary(form: MappingForm, proposal: LayoutProposal | null): string {
  if (proposal === null) return 'Mapping';
  const account =
    form.accountAssignment === 'section_headers' ? 'account from section headings' : 'account from a column';
  return `${form.sheetName} · heading row ${form.headerRow} · ${account} — adjust mapping`;
}
