// What the section's ledger moved, account by account, straight from the accepted import's
// postings: every posting as imported, those excluded by decision included, because the trial
// balance carries them too; the sheet's own headings, balances and totals are no postings and
// would count the postings twice. A posting's side is the side the import stored it on, whatever
// sign the ledger's column printed it with. Sums are exact decimal sums, so the net at the foot is
// the figure the leadsheet shows.
import type { AuditProject, ImportedRow, NormalizedAmount } from '../../api/records';
import { ExactSum, subtractDecimals, sumDecimals } from '../../lib/decimal';
import { incompleteFiguresNote } from '../../section/figuresNote';

export interface MovementLine {
  /** The account code; empty for rows without one. */
  readonly code: string;
  /** The first non-empty account name met, or null. */
  readonly name: string | null;
  readonly debitRows: number;
  readonly creditRows: number;
  readonly zeroRows: number;
  readonly debitTotal: string;
  readonly creditTotal: string;
  readonly netMovement: string;
  /** Rows of the account that could not be read; an amount among what failed is in no figure here. */
  readonly blockedRows: number;
}

export interface SectionMovement {
  /** In natural order of their codes. */
  readonly accounts: readonly MovementLine[];
  /** The counts added up and the accounts' sums summed; its code and name are empty. */
  readonly totals: MovementLine;
  /** Postings without a normalised amount, left out of everything above. */
  readonly withoutAmount: number;
}

const ZERO = /^-?(?:0+(?:\.0*)?|\.0+)$/;

/** Whether a signed amount is zero, with or without a sign and decimal zeros ("-0.00"). */
export function isZeroAmount(signed: string): boolean {
  return ZERO.test(signed.trim());
}

const isDigit = (code: number) => code >= 48 && code <= 57;

/** Splits a text into runs of digits and runs of anything else. */
function runsOf(text: string): string[] {
  const runs: string[] = [];
  let start = 0;
  for (let at = 1; at <= text.length; at += 1) {
    if (at === text.length || isDigit(text.charCodeAt(at)) !== isDigit(text.charCodeAt(start))) {
      runs.push(text.slice(start, at));
      start = at;
    }
  }
  return runs;
}

function compareDigits(left: string, right: string): number {
  const a = left.replace(/^0+(?=\d)/, '');
  const b = right.replace(/^0+(?=\d)/, '');
  if (a.length !== b.length) return a.length - b.length;
  return a < b ? -1 : a > b ? 1 : 0;
}

/**
 * Natural order of account codes: runs of digits compare as numbers ("2" before "10"), other runs
 * as text ("10" before "A1"). Codes equal as numbers ("02", "2") fall back to plain text order,
 * so the order never depends on the order met.
 */
export function compareNatural(left: string, right: string): number {
  const a = runsOf(left);
  const b = runsOf(right);
  for (let at = 0; at < Math.min(a.length, b.length); at += 1) {
    const x = a[at]!;
    const y = b[at]!;
    const bothDigits = isDigit(x.charCodeAt(0)) && isDigit(y.charCodeAt(0));
    const order = bothDigits ? compareDigits(x, y) : x < y ? -1 : x > y ? 1 : 0;
    if (order !== 0) return order;
  }
  if (a.length !== b.length) return a.length - b.length;
  return left < right ? -1 : left > right ? 1 : 0;
}

type Side = 'debit' | 'credit' | 'zero';

/** The side the import stored an amount on: by its debit and credit, never by its signed text. */
export function sideOf(amount: NormalizedAmount): Side {
  const debit = !isZeroAmount(amount.debit);
  const credit = !isZeroAmount(amount.credit);
  if (debit !== credit) return debit ? 'debit' : 'credit';
  if (!debit) return 'zero';
  // Both sides at once is no form the import writes; the larger one decides.
  const net = subtractDecimals(amount.debit, amount.credit);
  return isZeroAmount(net) ? 'zero' : net.startsWith('-') ? 'credit' : 'debit';
}

interface Gathering {
  name: string | null;
  debitRows: number;
  creditRows: number;
  zeroRows: number;
  debits: ExactSum;
  credits: ExactSum;
  blockedRows: number;
}

export function sectionMovement(rows: readonly ImportedRow[]): SectionMovement {
  const byCode = new Map<string, Gathering>();
  let withoutAmount = 0;
  const heldFor = (code: string): Gathering => {
    let held = byCode.get(code);
    if (held === undefined) {
      held = {
        name: null,
        debitRows: 0,
        creditRows: 0,
        zeroRows: 0,
        debits: new ExactSum(),
        credits: new ExactSum(),
        blockedRows: 0,
      };
      byCode.set(code, held);
    }
    return held;
  };
  for (const row of rows) {
    if (row.classification === 'structural_excluded') continue;
    const amount = row.normalized.amount;
    const code = row.normalized.accountCode ?? '';
    if (row.classification === 'blocked') heldFor(code).blockedRows += 1;
    if (amount === null || amount === undefined) {
      withoutAmount += 1;
      continue;
    }
    const held = heldFor(code);
    const name = row.normalized.accountName;
    if (held.name === null && name !== null && name !== undefined && name.trim() !== '') held.name = name;
    const side = sideOf(amount);
    if (side === 'zero') held.zeroRows += 1;
    else if (side === 'credit') held.creditRows += 1;
    else held.debitRows += 1;
    held.debits.add(amount.debit);
    held.credits.add(amount.credit);
  }

  const accounts: MovementLine[] = [...byCode.entries()]
    .sort(([a], [b]) => compareNatural(a, b))
    .map(([code, held]) => {
      const debitTotal = held.debits.total();
      const creditTotal = held.credits.total();
      return {
        code,
        name: held.name,
        debitRows: held.debitRows,
        creditRows: held.creditRows,
        zeroRows: held.zeroRows,
        debitTotal,
        creditTotal,
        netMovement: subtractDecimals(debitTotal, creditTotal),
        blockedRows: held.blockedRows,
      };
    });

  const count = (pick: (line: MovementLine) => number) => accounts.reduce((total, line) => total + pick(line), 0);
  const totals: MovementLine = {
    code: '',
    name: null,
    debitRows: count((line) => line.debitRows),
    creditRows: count((line) => line.creditRows),
    zeroRows: count((line) => line.zeroRows),
    debitTotal: sumDecimals(accounts.map((line) => line.debitTotal)),
    creditTotal: sumDecimals(accounts.map((line) => line.creditTotal)),
    netMovement: sumDecimals(accounts.map((line) => line.netMovement)),
    blockedRows: count((line) => line.blockedRows),
  };
  return { accounts, totals, withoutAmount };
}

/** The movement of a project's accepted import; null without one. */
export function projectMovement(project: AuditProject | null): SectionMovement | null {
  const rows = project?.acceptedImport?.import?.rows;
  return rows === undefined ? null : sectionMovement(rows);
}

/** The account as its row shows it: the code, or "(no account code)", with " · " and the name. */
export function movementAccountText(line: MovementLine): string {
  const code = line.code === '' ? '(no account code)' : line.code;
  return line.name === null ? code : `${code} · ${line.name}`;
}

const rowsWord = (count: number) => (count === 1 ? 'row' : 'rows');

/** Beside an account's figures when some of its rows could not be read; null when none did. */
export function movementBlockedNote(line: MovementLine): string | null {
  return incompleteFiguresNote(line.blockedRows);
}

/** The note under the table on rows left out of the sides or the sums; null when there are none. */
export function movementNote(movement: SectionMovement): string | null {
  const zero = movement.totals.zeroRows;
  const missing = movement.withoutAmount;
  let note = '';
  if (zero > 0) note += `${zero} zero-amount ${rowsWord(zero)} count toward neither side. `;
  if (missing > 0) note += `${missing} ${rowsWord(missing)} carry no readable amount and are not totalled.`;
  return note === '' ? null : note.trimEnd();
}
