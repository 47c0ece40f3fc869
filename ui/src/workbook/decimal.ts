// Exact decimal texts for the working paper: amounts are added as scaled integers, never as
// doubles, so a total reads the same as the native side's.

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

/** Compares two canonical texts by value (10.5 equals 10.50); null when either is not one. */
export function sameDecimal(left: string, right: string): boolean | null {
  const a = parseCanonical(left);
  const b = parseCanonical(right);
  if (!a || !b) return null;
  const scale = Math.max(a.scale, b.scale);
  return rescale(a, scale) === rescale(b, scale);
}

/**
 * Rounds a plain decimal text to two places, half away from zero; a text that is not a plain
 * decimal comes back as it is.
 */
export function roundToCents(text: string): string {
  const match = /^(-?)(\d+)(?:\.(\d+))?$/.exec(text);
  if (!match) return text;
  const fraction = (match[3] ?? '').padEnd(3, '0');
  let cents = BigInt(match[2] + fraction.slice(0, 2));
  if (fraction.charCodeAt(2) >= 53) cents += 1n;
  return formatScaled(match[1] === '-' && cents !== 0n ? -cents : cents, 2);
}
