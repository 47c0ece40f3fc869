// The manual-addition finder: a unit of the last build found the way the user knows a line (its
// GL row, its reference, its amount), so its unit id is picked, never typed. What may be added
// is still decided when the item is added.
import { formatMoney } from '../../lib/money';
import type { BuiltUnit } from '../../section/sectionMemory';

/** At most this many units are listed; the count says how many more match. */
export const FINDER_LIMIT = 20;

/** An amount as a bare magnitude ("1200", "12.5") whatever its sign, grouping or zeros; null when it is none. */
function magnitude(text: string): string | null {
  const bare = text.replace(/[\s,]/g, '').replace(/^[-+]?R?/, '');
  const match = /^(\d+)(?:\.(\d*))?$/.exec(bare);
  if (match === null) return null;
  const whole = match[1]!.replace(/^0+(?=\d)/, '');
  const fraction = (match[2] ?? '').replace(/0+$/, '');
  return fraction === '' ? whole : `${whole}.${fraction}`;
}

export interface FoundUnits {
  readonly matches: readonly BuiltUnit[];
  /** Every unit that matches, listed or not. */
  readonly total: number;
}

/**
 * The units whose GL row is the number typed ("12", "row 12"), whose reference holds the text, or
 * whose amount is the amount typed (sign and grouping aside). A unit holding exactly that row, or
 * whose reference is exactly the text, comes first: searching "102" is most often for row 102, not
 * for "INV-1020". Otherwise build order.
 */
export function findBuiltUnits(units: readonly BuiltUnit[], query: string): FoundUnits {
  const text = query.trim().toLowerCase();
  if (text === '') return { matches: [], total: 0 };
  const rowMatch = /^(?:row\s*)?#?(\d+)$/.exec(text);
  const row = rowMatch === null ? null : Number(rowMatch[1]);
  const amount = magnitude(text);
  const exact: BuiltUnit[] = [];
  const rest: BuiltUnit[] = [];
  for (const unit of units) {
    const reference = unit.reference?.toLowerCase() ?? null;
    if ((row !== null && unit.rows.includes(row)) || reference === text) exact.push(unit);
    else if ((reference !== null && reference.includes(text)) || (amount !== null && magnitude(unit.amount) === amount))
      rest.push(unit);
  }
  return { matches: [...exact, ...rest].slice(0, FINDER_LIMIT), total: exact.length + rest.length };
}

/** The unit of the last build with this id, if it is one. */
export function builtUnitOf(units: readonly BuiltUnit[], unitId: string): BuiltUnit | undefined {
  const id = unitId.trim();
  return units.find((unit) => unit.unitId === id);
}

/** A unit as the finder lists it: "Row 12 · 2026-02-03 · INV-2 · 1 200.00 · debits · Sale to Acme". */
export function unitLabel(unit: BuiltUnit): string {
  const rows = unit.rows.length === 1 ? `Row ${unit.rows[0]}` : `Rows ${unit.rows.join(', ')}`;
  return [rows, unit.date ?? null, unit.reference ?? 'no reference', formatMoney(unit.amount), unit.side, unit.description]
    .filter((part) => part !== null && part !== '')
    .join(' · ');
}
