// The cell rules every sheet of the working paper follows: what a value becomes when it is
// handed to the XLSX writer. A rule that cannot hold throws, and no workbook comes out.

import { parseCanonical } from '../lib/decimal';

export type CellValue = string | number | Date | null;

export class WorkbookError extends Error {}

const FORMULA_START = /^\s*[=+\-@]/;

/** Client, user and derived texts: empty stays empty, a formula-like start gets an apostrophe. */
export function textCell(value: unknown): CellValue {
  if (value === null || value === undefined || value === '') return null;
  const text = String(value);
  return FORMULA_START.test(text) ? `'${text}` : text;
}

/**
 * A text as the file stores it: a reader turns "_xHHHH_" into the character HHHH, so an underscore
 * that starts such a sequence is itself stored as "_x005F_", and every reader reads the text as given.
 */
export function storedText(text: string): string {
  return text.replace(/_(?=x[0-9A-Fa-f]{4}_)/g, '_x005F_');
}

/** A cell value as the file stores it: texts escaped as storedText does, anything else as it is. */
export function storedValue<T>(value: T): T | string {
  return typeof value === 'string' ? storedText(value) : value;
}

export function startsLikeFormula(text: string): boolean {
  return FORMULA_START.test(text);
}

const MAX_EXACT_CENTS = 9007199254740991n;

/** Money: a number of whole cents where a double holds it exactly, else the text itself. */
export function moneyCell(amount: string | null | undefined): CellValue {
  if (amount === null || amount === undefined) return null;
  const parsed = parseCanonical(amount);
  if (!parsed) throw new WorkbookError(`Invalid canonical decimal string: ${amount}`);
  if (parsed.scale > 2) return amount;
  const cents = parsed.value * 10n ** BigInt(2 - parsed.scale);
  if (cents > MAX_EXACT_CENTS || cents < -MAX_EXACT_CENTS) return amount;
  return Number(cents) / 100;
}

function formatDate(date: Date): string {
  const year = String(date.getUTCFullYear()).padStart(4, '0');
  const month = String(date.getUTCMonth() + 1).padStart(2, '0');
  const day = String(date.getUTCDate()).padStart(2, '0');
  return `${year}-${month}-${day}`;
}

/** A calendar date at midnight UTC. */
export function parseIsoDate(text: string, label: string): Date {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!match) throw new WorkbookError(`${label} must be an ISO date (yyyy-mm-dd): ${text}`);
  const date = new Date(0);
  date.setUTCFullYear(Number(match[1]), Number(match[2]) - 1, Number(match[3]));
  if (formatDate(date) !== text) throw new WorkbookError(`${label} is not a valid date: ${text}`);
  return date;
}

export function dateCell(text: string | null | undefined, label: string): CellValue {
  if (text === null || text === undefined || text === '') return null;
  return parseIsoDate(text, label);
}

const DATE_TIME = /^(\d{4})-(\d{2})-(\d{2})[Tt](\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?(?:([Zz])|([+-])(\d{2}):(\d{2}))$/;

/** An RFC 3339 instant (as the native side writes it), to the millisecond. */
export function parseDateTime(text: string, label: string): Date {
  const match = DATE_TIME.exec(text);
  const failure = () => new WorkbookError(`${label} must be an ISO date-time: ${text}`);
  if (!match) throw failure();
  const [year, month, day, hour, minute, second] = match.slice(1, 7).map(Number) as [
    number,
    number,
    number,
    number,
    number,
    number,
  ];
  const day0 = new Date(0);
  day0.setUTCFullYear(year, month - 1, day);
  if (formatDate(day0) !== `${match[1]}-${match[2]}-${match[3]}`) throw failure();
  if (hour > 23 || minute > 59 || second > 59) throw failure();
  let offsetMinutes = 0;
  if (match[9]) {
    const offsetHours = Number(match[10]);
    const offsetRest = Number(match[11]);
    if (offsetHours > 23 || offsetRest > 59) throw failure();
    offsetMinutes = (match[9] === '-' ? -1 : 1) * (offsetHours * 60 + offsetRest);
  }
  const millis = Number((match[7] ?? '').padEnd(3, '0').slice(0, 3));
  return new Date(day0.getTime() + ((hour * 60 + minute - offsetMinutes) * 60 + second) * 1000 + millis);
}

export function dateTimeCell(text: string, label: string): CellValue {
  return parseDateTime(text, label);
}

export function listCell(items: readonly string[]): CellValue {
  return items.length === 0 ? null : textCell(items.join('; '));
}

export interface SourceReference {
  workbookName: string;
  worksheetName: string;
  rowNumber: number;
  sourceRowId: string;
}

export function sourceCells(source: SourceReference | null): CellValue[] {
  if (!source) return [null, null, null, null];
  if (!Number.isInteger(source.rowNumber) || source.rowNumber < 1) {
    throw new WorkbookError(`Source row must be a positive integer: ${String(source.rowNumber)}`);
  }
  return [textCell(source.workbookName), textCell(source.worksheetName), source.rowNumber, textCell(source.sourceRowId)];
}

/** "individually_significant" reads "Individually significant". */
export function humanise(code: string): string {
  const spaced = code.replaceAll('_', ' ');
  return spaced.charAt(0).toUpperCase() + spaced.slice(1);
}
