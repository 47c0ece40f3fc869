import { describe, expect, it } from 'vitest';
import type { BuiltUnit } from '../../section/sectionMemory';
import { FINDER_LIMIT, findBuiltUnits, unitLabel } from './unitFinder';

const unit = (unitId: string, rows: number[], reference: string | null, amount: string): BuiltUnit => ({
  unitId,
  side: amount.startsWith('-') ? 'credits' : 'debits',
  rows,
  reference,
  description: null,
  amount,
});

const UNITS = [
  unit('A', [12], 'INV-12', '1200.00'),
  unit('B', [120, 121], 'JNL-7', '-1200.50'),
  unit('C', [7], null, '12.00'),
];

describe('finding a unit of the last build', () => {
  it.each([
    ['a GL row', '12', ['A', 'C']], // row 12, and the amount 12
    ['a GL row named as such', 'Row 121', ['B']],
    ['a row of a grouped unit', '#120', ['B']],
    ['part of a reference, any case', 'inv-1', ['A']],
    ['an amount, grouped and signed otherwise', '1 200', ['A']],
    ['an amount with its cents', '-1,200.50', ['B']],
    ['nothing typed', '   ', []],
    ['nothing that matches', 'zzz', []],
  ])('by %s', (_name, query, ids) => {
    expect(findBuiltUnits(UNITS, query).matches.map((found) => found.unitId)).toEqual(ids);
  });

  it.each([
    ['an exact GL row ahead of references holding its digits', '102', ['R', 'X', 'E', 'Y']],
    ['an exact reference, any case, ahead of longer ones', 'inv-102', ['E', 'X', 'Y']],
    ['the rest in build order when nothing matches exactly', 'inv-10', ['X', 'E', 'Y']],
  ])('puts %s', (_name, query, ids) => {
    const units = [
      unit('X', [5], 'INV-1020', '1.00'),
      unit('E', [6], 'INV-102', '2.00'),
      unit('Y', [7], 'INV-1021', '3.00'),
      unit('R', [101, 102], 'JNL-9', '4.00'),
    ];
    expect(findBuiltUnits(units, query).matches.map((match) => match.unitId)).toEqual(ids);
  });

  it('keeps an exact row first even when the earlier matches fill the list', () => {
    const many = Array.from({ length: FINDER_LIMIT + 5 }, (_, at) => unit(`U-${at}`, [at + 1], `INV-102${at}`, '1.00'));
    const found = findBuiltUnits([...many, unit('ROW', [102], 'JNL-1', '9.00')], '102');
    expect(found.total).toBe(FINDER_LIMIT + 6);
    expect(found.matches[0]!.unitId).toBe('ROW');
    expect(found.matches).toHaveLength(FINDER_LIMIT);
  });

  it('lists only the first units but counts them all', () => {
    const many = Array.from({ length: FINDER_LIMIT + 5 }, (_, at) => unit(`U-${at}`, [at + 1], `REF-${at}`, '1.00'));
    const found = findBuiltUnits(many, 'ref-');
    expect(found.total).toBe(FINDER_LIMIT + 5);
    expect(found.matches).toHaveLength(FINDER_LIMIT);
  });

  it('labels a unit by its rows, reference, amount and side', () => {
    expect(unitLabel(UNITS[1]!)).toBe('Rows 120, 121 · JNL-7 · -1 200.50 · credits');
    expect(unitLabel(UNITS[2]!)).toBe('Row 7 · no reference · 12.00 · debits');
  });

  it('labels a unit by its date too when its line has one', () => {
    expect(unitLabel({ ...UNITS[0]!, date: '2026-02-03', description: 'Sale' })).toBe(
      'Row 12 · 2026-02-03 · INV-12 · 1 200.00 · debits · Sale',
    );
  });
});
