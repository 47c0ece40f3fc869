// Money as the user types it and as the screens show it. Amounts stay decimal text throughout:
// nothing here goes through a binary floating-point number, so every digit typed survives.
// The rounding itself is the exact decimal module's.

import { centsOf } from './decimal';

export type MoneyParse = { kind: 'blank' } | { kind: 'invalid' } | { kind: 'value'; text: string };

const BLANK: MoneyParse = { kind: 'blank' };
const INVALID: MoneyParse = { kind: 'invalid' };

/** One or more digits, optionally a point and one or more digits, optionally a leading "-". */
const DECIMAL = /^-?\d+(\.\d+)?$/;

function isSign(c: string | undefined): boolean {
  return c === '+' || c === '-';
}

/** Commas and points as thousands separators or decimal point, by where they stand. */
function resolveSeparators(text: string): string {
  const lastComma = text.lastIndexOf(',');
  const lastPoint = text.lastIndexOf('.');
  if (lastComma >= 0 && lastPoint >= 0) {
    if (lastComma > lastPoint) return text.replaceAll('.', '').replace(',', '.');
    return text.replaceAll(',', '');
  }
  if (lastComma >= 0) {
    const after = text.slice(lastComma + 1);
    if (/^\d{1,2}$/.test(after)) return `${text.slice(0, lastComma).replaceAll(',', '')}.${after}`;
    return text.replaceAll(',', '');
  }
  if (lastPoint >= 0 && text.indexOf('.') !== lastPoint) {
    const after = text.slice(lastPoint + 1);
    if (/^\d{1,2}$/.test(after)) return `${text.slice(0, lastPoint).replaceAll('.', '')}.${after}`;
    return text.replaceAll('.', '');
  }
  return text;
}

/** Reads an amount as typed: "1 234,50", "(500)", "-R 12", "R1,234.56". Never fails. */
export function parseMoney(input: string): MoneyParse {
  let text = input.trim();
  if (text === '') return BLANK;
  text = text.replace(/[\s'’]/gu, '');

  let negative = false;
  if (text.length >= 2 && text.startsWith('(') && text.endsWith(')')) {
    negative = true;
    text = text.slice(1, -1);
  }

  let at = 0;
  let signs = 0;
  if (isSign(text[at])) {
    signs += 1;
    if (text[at] === '-') negative = !negative;
    at += 1;
  }
  if (text[at] === 'R' || text[at] === 'r') at += 1;
  if (isSign(text[at])) {
    signs += 1;
    if (text[at] === '-') negative = !negative;
    at += 1;
  }
  if (signs > 1) return INVALID;
  text = text.slice(at);
  if (text === '') return INVALID;

  text = resolveSeparators(text);
  if (!/^\d*\.?\d*$/.test(text) || !/\d/.test(text)) return INVALID;
  if (/^[0.]*$/.test(text)) return { kind: 'value', text };
  return { kind: 'value', text: negative ? `-${text}` : text };
}

/** What an owner keeps of a typed amount: the cleaned text when it reads, else the text trimmed. */
export function moneyForOwner(input: string): string {
  const parsed = parseMoney(input);
  return parsed.kind === 'value' ? parsed.text : input.trim();
}

interface Rounded {
  negative: boolean;
  /** Integer digits without leading zeros ("0" for none). */
  whole: string;
  /** Exactly two decimal digits. */
  cents: string;
}

/** A cleaned amount rounded to cents and split for display. */
function roundForDisplay(text: string): Rounded {
  const rounded = centsOf(text);
  if (!rounded) throw new Error(`Not a decimal: '${text}'`);
  const digits = rounded.cents.toString().padStart(3, '0');
  return { negative: rounded.negative, whole: digits.slice(0, -2), cents: digits.slice(-2) };
}

function group(whole: string, separator: string): string {
  return whole.replace(/\B(?=(\d{3})+$)/g, separator);
}

/** The form a MoneyInput shows while not focused: "R 1,234.50", "-R 1,234.50". */
export function formatMoneyField(cleaned: string): string {
  const rounded = roundForDisplay(cleaned);
  // Past twenty-one integer digits the field shows nothing rather than an unreadable figure.
  if (rounded.whole.length > 21) return '';
  return `${rounded.negative ? '-' : ''}R ${group(rounded.whole, ',')}.${rounded.cents}`;
}

/** The parsed amount without grouping, currency mark, leading or trailing zeros: what one edits. */
export function plainMoney(cleaned: string): string {
  const negative = cleaned.startsWith('-');
  const body = negative ? cleaned.slice(1) : cleaned;
  const point = body.indexOf('.');
  const whole = (point < 0 ? body : body.slice(0, point)).replace(/^0+(?=\d)/, '') || '0';
  const fraction = (point < 0 ? '' : body.slice(point + 1)).replace(/0+$/, '');
  return `${negative ? '-' : ''}${whole}${fraction === '' ? '' : `.${fraction}`}`;
}

/** The tables' form of an amount: "-1 234 567.89". A text that is not a decimal shows as it is. */
export function formatMoney(text: string): string {
  const trimmed = text.trim();
  if (!DECIMAL.test(trimmed)) return text;
  const rounded = roundForDisplay(trimmed);
  return `${rounded.negative ? '-' : ''}${group(rounded.whole, ' ')}.${rounded.cents}`;
}

/** A whole count grouped as the tables group amounts: "12 345", "1 234 567". Never the locale's form. */
export function formatCount(n: number): string {
  return group(String(n), ' ');
}
