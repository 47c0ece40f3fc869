import { describe, expect, it } from 'vitest';
import type { ImportedRow } from '../../api/records';
import { importedRow } from '../../testing/fixtures';
import {
  compareNatural,
  isZeroAmount,
  movementAccountText,
  movementBlockedNote,
  movementNote,
  projectMovement,
  sectionMovement,
  sideOf,
} from './movement';
import { projectFor } from '../../testing/engagements';

/** An imported row of one account; the fixture's own name is replaced, a missing one included. */
function row(account: string | null, amount: string | null, accountName: string | null = null): ImportedRow {
  const imported = importedRow({ row: 2, account, amount });
  return { ...imported, normalized: { ...imported.normalized, accountName } };
}

describe('natural order of account codes', () => {
  it.each([
    ['2', '10'],
    ['10', 'A1'],
    ['2', 'A1'],
    ['1010/2', '1010/10'],
    ['A2', 'A10'],
    ['', '1000'],
    ['A', 'A1'],
    ['02', '2'],
    ['4000', '4000-1'],
  ])('%j comes before %j', (first, second) => {
    expect(compareNatural(first, second)).toBeLessThan(0);
    expect(compareNatural(second, first)).toBeGreaterThan(0);
  });

  it('sorts a whole list', () => {
    expect(['A1', '10', '2', '1', 'B', '100'].sort(compareNatural)).toEqual(['1', '2', '10', '100', 'A1', 'B']);
  });
});

describe('what counts as a zero row', () => {
  it.each([
    ['0', true],
    ['-0.00', true],
    [' 0.000 ', true],
    ['-0', true],
    ['0.01', false],
    ['-0.001', false],
    ['10', false],
  ])('%j is zero: %s', (signed, zero) => {
    expect(isZeroAmount(signed)).toBe(zero);
  });
});

describe('the section movement', () => {
  it('counts rows per side, sums them exactly per account in natural order, and totals the accounts', () => {
    const movement = sectionMovement([
      row('A1', '5.5', 'Alpha'),
      row('10', '-0.10', null),
      row('10', '0.20', 'Ten'),
      row('10', '-0.00'),
      row('2', '1000000000000000000.01', 'Two'),
      row('2', '0.09', 'Other name'),
      row('2', null, 'Unread'),
      row(null, '-3'),
    ]);
    expect(movement.accounts.map((line) => [line.code, line.name, line.debitRows, line.creditRows, line.zeroRows])).toEqual([
      ['', null, 0, 1, 0],
      ['2', 'Two', 2, 0, 0],
      ['10', 'Ten', 1, 1, 1],
      ['A1', 'Alpha', 1, 0, 0],
    ]);
    const ten = movement.accounts[2]!;
    expect([ten.debitTotal, ten.creditTotal, ten.netMovement]).toEqual(['0.20', '0.10', '0.10']);
    expect(movement.accounts[1]!.debitTotal).toBe('1000000000000000000.10');
    expect(movement.totals).toMatchObject({
      debitRows: 4,
      creditRows: 2,
      zeroRows: 1,
      debitTotal: '1000000000000000005.80',
      creditTotal: '3.10',
      netMovement: '1000000000000000002.70',
    });
    expect(movement.withoutAmount).toBe(1);
  });

  it('counts each posting on the side the import stored it on, on a ledger whose positive amounts are credits', () => {
    // Read credits-positive: a debit's signed text is negative, its stored side a debit all the same.
    const asCredits = (account: string, amount: string): ImportedRow => {
      const imported = row(account, amount);
      const stored = imported.normalized.amount!;
      const signed = stored.signed.startsWith('-') ? stored.signed.slice(1) : `-${stored.signed}`;
      return { ...imported, normalized: { ...imported.normalized, amount: { ...stored, signConvention: 'credit_positive', signed } } };
    };
    const movement = sectionMovement([asCredits('1100', '25643.68'), asCredits('1100', '100.50'), asCredits('1100', '-20'), asCredits('1100', '0')]);
    expect(movement.accounts[0]).toMatchObject({
      debitRows: 2,
      creditRows: 1,
      zeroRows: 1,
      debitTotal: '25744.18',
      creditTotal: '20',
      netMovement: '25724.18',
    });
    expect(sideOf({ signConvention: 'credit_positive', signed: '-5', absolute: '5', debit: '5', credit: '0' })).toBe('debit');
    expect(sideOf({ signConvention: 'debit_positive', signed: '0', absolute: '0', debit: '0.00', credit: '0' })).toBe('zero');
  });

  it('adds only postings: the sheet\'s own balances and totals carrying the account code are left out', () => {
    const asStructure = (amount: string): ImportedRow => ({ ...row('1100', amount), classification: 'structural_excluded' });
    const excluded: ImportedRow = { ...row('1100', '-40'), classification: 'user_excluded' };
    // Postings 176 840.16, an opening balance of 184 250 and the account's Total row of 361 090.16.
    const movement = sectionMovement([asStructure('184250'), row('1100', '176880.16'), excluded, asStructure('361090.16')]);
    expect(movement.accounts.map((line) => [line.code, line.debitRows + line.creditRows, line.netMovement])).toEqual([
      ['1100', 2, '176840.16'],
    ]);
    expect(movementNote(sectionMovement([{ ...row('1100', null), classification: 'structural_excluded' }]))).toBeNull();
  });

  it('leaves a row without an amount out of every account and sum, even its name', () => {
    const movement = sectionMovement([row('4000', null, 'Sales'), row('4000', '10', null)]);
    expect(movement.accounts).toEqual([
      {
        code: '4000',
        name: null,
        debitRows: 1,
        creditRows: 0,
        zeroRows: 0,
        debitTotal: '10',
        creditTotal: '0',
        netMovement: '10',
        blockedRows: 0,
      },
    ]);
    expect(movement.withoutAmount).toBe(1);
  });

  it('counts an account\'s blocked rows beside its figures, an account of blocked rows alone included', () => {
    const blocked = (account: string, amount: string | null): ImportedRow => ({
      ...row(account, amount),
      classification: 'blocked',
    });
    const movement = sectionMovement([row('4000', '10'), blocked('4000', null), blocked('4000', '5'), blocked('5000', null)]);
    expect(movement.accounts.map((line) => [line.code, line.debitRows, line.debitTotal, line.blockedRows])).toEqual([
      ['4000', 2, '15', 2],
      ['5000', 0, '0', 1],
    ]);
    expect(movement.totals.blockedRows).toBe(3);
    expect(movementBlockedNote(movement.accounts[0]!)).toBe('2 rows could not be read — these figures may be incomplete');
    expect(movementBlockedNote(movement.accounts[1]!)).toBe('1 row could not be read — these figures may be incomplete');
    expect(movementBlockedNote(sectionMovement([row('4000', '10')]).accounts[0]!)).toBeNull();
  });

  it('gives no accounts and zero totals for an import without rows, and none for a project without an import', () => {
    const movement = sectionMovement([]);
    expect(movement.accounts).toEqual([]);
    expect([movement.totals.debitTotal, movement.totals.netMovement, movement.withoutAmount]).toEqual(['0', '0', 0]);
    expect(projectMovement(projectFor('acc-revenue', 1))).toBeNull();
    expect(projectMovement(null)).toBeNull();
  });

  it.each([
    [{ code: '', name: null }, '(no account code)'],
    [{ code: '', name: 'Suspense' }, '(no account code) · Suspense'],
    [{ code: '4000', name: 'Sales' }, '4000 · Sales'],
    [{ code: '4000', name: null }, '4000'],
  ])('shows the account %j as %j', (line, text) => {
    expect(movementAccountText({ ...sectionMovement([]).totals, ...line })).toBe(text);
  });

  it.each([
    [[], null],
    [[row('4000', '0')], '1 zero-amount row count toward neither side.'],
    [[row('4000', '0'), row('4000', '-0.00')], '2 zero-amount rows count toward neither side.'],
    [[row('4000', null)], '1 row carry no readable amount and are not totalled.'],
    [
      [row('4000', '0'), row('4000', null), row('4100', null)],
      '1 zero-amount row count toward neither side. 2 rows carry no readable amount and are not totalled.',
    ],
  ])('notes the rows left out (%#)', (rows, note) => {
    expect(movementNote(sectionMovement(rows))).toBe(note);
  });
});
