// Exact decimal texts, the page's one home for decimal arithmetic: amounts are added and rounded
// as scaled integers, never as doubles, so a total reads the same as the native side's.

const PLAIN = /^(-?)(0|[1-9]\d*)(?:\.(\d+))?$/;

export interface Scaled {
  value: bigint;
  scale: number;
}

/** Reads a canonical decimal text, or null when it is not one. */
export function parseCanonical(text: string): Scaled | null {
  const match = PLAIN.exec(text);
  if (!match) return null;
  const fraction = match[3] ?? '';
  const magnitude = BigInt(match[2] + fraction);
  return { value: match[1] === '-' ? -magnitude : magnitude, scale: fraction.length };
}

/**
 * A plain decimal text as the native side writes it: no trailing fraction zeros and no minus on
 * zero ("10000.00" gives "10000", "-0.50" gives "-0.5"); the native engines refuse any other form
 * of an amount they are given. A text that is no plain decimal is answered as it is.
 */
export function canonicalDecimal(text: string): string {
  const amount = parseCanonical(text);
  if (amount === null) return text;
  let { value, scale } = amount;
  while (scale > 0 && value % 10n === 0n) {
    value /= 10n;
    scale -= 1;
  }
  return formatScaled(value, scale);
}

function rescale(amount: Scaled, scale: number): bigint {
  return amount.value * 10n ** BigInt(scale - amount.scale);
}

export function formatScaled(value: bigint, scale: number): string {
  const negative = value < 0n;
  const digits = (negative ? -value : value).toString().padStart(scale + 1, '0');
  const whole = digits.slice(0, digits.length - scale);
  const fraction = digits.slice(digits.length - scale);
  return `${negative ? '-' : ''}${whole}${scale > 0 ? `.${fraction}` : ''}`;
}

function sum(texts: readonly string[], minimumScale: number): Scaled {
  const parsed = texts.map((text) => {
    const amount = parseCanonical(text);
    if (!amount) throw new Error(`Invalid canonical decimal string in finalised evidence: ${text}`);
    return amount;
  });
  const scale = parsed.reduce((largest, amount) => Math.max(largest, amount.scale), minimumScale);
  let total = 0n;
  for (const amount of parsed) total += rescale(amount, scale);
  return { value: total, scale };
}

/** The total of the selected rows: at the largest scale of its inputs, trailing zeros removed. */
export function selectedRowTotal(texts: readonly string[]): string {
  if (texts.length === 0) return '0';
  const total = sum(texts, 0);
  let { value, scale } = total;
  while (scale > 0 && value % 10n === 0n) {
    value /= 10n;
    scale -= 1;
  }
  return formatScaled(value, scale);
}

/** A summary total: at least two fraction digits. */
export function summaryTotal(texts: readonly string[]): string {
  if (texts.length === 0) return '0.00';
  const total = sum(texts, 2);
  return formatScaled(total.value, total.scale);
}

/** Orders two exact decimals by value (10.5 equals 10.50): negative, zero or positive. */
export function compareScaled(left: Scaled, right: Scaled): number {
  const scale = Math.max(left.scale, right.scale);
  const a = rescale(left, scale);
  const b = rescale(right, scale);
  return a < b ? -1 : a > b ? 1 : 0;
}

/** Compares two canonical texts by value (10.5 equals 10.50); null when either is not one. */
export function sameDecimal(left: string, right: string): boolean | null {
  const a = parseCanonical(left);
  const b = parseCanonical(right);
  if (!a || !b) return null;
  return compareScaled(a, b) === 0;
}

/** A decimal rounded to whole cents: its sign and its magnitude in cents. */
export interface Cents {
  negative: boolean;
  cents: bigint;
}

const LOOSE = /^(-?)(\d*)(?:\.(\d*))?$/;

/**
 * Rounds a decimal text to whole cents, half away from zero, on the digits themselves. The text
 * is an optional "-" and digits with at most one point, the point possibly first or last; null
 * for anything else. A result of zero carries no sign.
 */
export function centsOf(text: string): Cents | null {
  const match = LOOSE.exec(text);
  if (!match) return null;
  const whole = match[2] === '' ? '0' : match[2];
  const fraction = (match[3] ?? '').padEnd(3, '0');
  let cents = BigInt(whole + fraction.slice(0, 2));
  if (fraction[2] >= '5') cents += 1n;
  return { negative: match[1] === '-' && cents !== 0n, cents };
}

/**
 * Rounds a plain decimal text to two places, half away from zero; a text that is not a plain
 * decimal comes back as it is.
 */
export function roundToCents(text: string): string {
  if (!/^-?\d+(?:\.\d+)?$/.test(text)) return text;
  const { negative, cents } = centsOf(text)!;
  return formatScaled(negative ? -cents : cents, 2);
}

/** A decimal as typed or shown: leading zeros and surrounding blanks allowed. */
const LENIENT = /^-?\d+(\.\d+)?$/;

/**
 * Adds decimal texts exactly, at the largest number of decimal places among them, keeping
 * trailing zeros ("1.50" and "2.5" give "4.00"). Throws on a text that is not a decimal.
 */
export function sumDecimals(texts: readonly string[]): string {
  const parts = texts.map((text) => {
    const trimmed = text.trim();
    if (!LENIENT.test(trimmed)) throw new Error(`Not a canonical decimal: '${text}'`);
    const negative = trimmed.startsWith('-');
    const [whole, fraction = ''] = (negative ? trimmed.slice(1) : trimmed).split('.');
    const magnitude = BigInt(whole + fraction);
    return { value: negative ? -magnitude : magnitude, scale: fraction.length };
  });
  const scale = parts.reduce((widest, part) => Math.max(widest, part.scale), 0);
  let total = 0n;
  for (const part of parts) total += rescale(part, scale);
  return formatScaled(total, scale);
}

/**
 * The exact difference of two decimal texts, at the larger number of decimal places of the two
 * ("10.50" less "0" gives "10.50"). Throws on a text that is not a decimal.
 */
export function subtractDecimals(left: string, right: string): string {
  const trimmed = right.trim();
  return sumDecimals([left, trimmed.startsWith('-') ? trimmed.slice(1) : `-${trimmed}`]);
}

const PLAIN_DECIMAL = /^-?\d+(?:\.\d+)?$/;
/** Past this a running total of small parts moves into its exact part before it could lose a digit. */
const SPILL = Number.MAX_SAFE_INTEGER - 1e15;

/**
 * An exact running sum of decimal texts, the same as `sumDecimals` of them all, at a fraction of
 * its cost on a large import: each text's digits go into a total for its number of decimal
 * places, as a plain number while that stays exact, and `sumDecimals` adds the few totals.
 */
export class ExactSum {
  private readonly byScale = new Map<number, { small: number; big: bigint }>();

  add(text: string): void {
    const trimmed = text.trim();
    // The same refusal as the sum itself, word for word.
    if (!PLAIN_DECIMAL.test(trimmed)) sumDecimals([text]);
    const negative = trimmed.charCodeAt(0) === 45;
    const body = negative ? trimmed.slice(1) : trimmed;
    const point = body.indexOf('.');
    const scale = point < 0 ? 0 : body.length - point - 1;
    const digits = point < 0 ? body : body.slice(0, point) + body.slice(point + 1);
    let part = this.byScale.get(scale);
    if (part === undefined) {
      part = { small: 0, big: 0n };
      this.byScale.set(scale, part);
    }
    if (digits.length <= 15) {
      part.small += negative ? -Number(digits) : Number(digits);
      if (Math.abs(part.small) > SPILL) {
        part.big += BigInt(part.small);
        part.small = 0;
      }
    } else {
      part.big += negative ? -BigInt(digits) : BigInt(digits);
    }
  }

  total(): string {
    return sumDecimals([...this.byScale].map(([scale, part]) => formatScaled(part.big + BigInt(part.small), scale)));
  }
}
