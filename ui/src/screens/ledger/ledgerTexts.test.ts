import { describe, expect, it } from 'vitest';
import type { BlockedRowNote, LayoutProposal, LedgerView } from '../../api/records';
import { ledgerRefOf, ledgerViewOf } from '../../testing/engagements';
import {
  blockedLine,
  blockedMoreText,
  blockedText,
  headline,
  importedNotice,
  mappingSummary,
  proposalLine,
  setAsideText,
  usableText,
} from './ledgerTexts';
import { STARTING_MAPPING_FORM } from './mappingForm';

// A ledger whose counts run into thousands, so the headline groups them.
const LEDGER = {
  ...ledgerRefOf('lf', 'Acme GL FY25.xlsx'),
  importedBy: 'J. Smith',
  accountCount: 1204,
  rowCount: 12345,
};
const view = (change: Partial<LedgerView> = {}) => ledgerViewOf('lf', { ledger: LEDGER, ...change });

const notes = (count: number, message = 'Amount is not a number.'): BlockedRowNote[] =>
  Array.from({ length: count }, (_, at) => ({ rowNumber: at + 2, message }));

describe('the ledger summary texts', () => {
  it.each<[string, Partial<LedgerView>, string | null]>([
    ['none set aside', { setAsideRows: 0 }, null],
    [
      'one set aside',
      { setAsideRows: 1, setAside: [{ kind: 'balance_brought_forward', rows: 1 }] },
      '1 balance brought forward was set aside — they are labels, not transactions.',
    ],
    [
      'four balances brought forward, named so',
      { setAsideRows: 4, setAside: [{ kind: 'balance_brought_forward', rows: 4 }] },
      '4 balances brought forward were set aside — they are labels, not transactions.',
    ],
    [
      'many set aside, each kind named in its order, grouped',
      {
        setAsideRows: 1510,
        setAside: [
          { kind: 'heading', rows: 500 },
          { kind: 'total', rows: 1000 },
          { kind: 'balance_brought_forward', rows: 4 },
          { kind: 'closing_balance', rows: 1 },
          { kind: 'blank', rows: 2 },
          { kind: 'outside_dates', rows: 3 },
        ],
      },
      '4 balances brought forward, 1 000 totals, 1 closing balance, 500 headings, 2 blank rows and 3 rows outside ' +
        'the dates chosen were set aside — they are labels, not transactions.',
    ],
    [
      'not said what they are',
      { setAsideRows: 3 },
      '3 rows were set aside — they are labels, not transactions.',
    ],
  ])('set aside: %s', (_name, change, expected) => {
    expect(setAsideText(view(change))).toBe(expected);
  });

  it.each<[string, Partial<LedgerView>, string]>([
    ['one ready, none flagged', { readyRows: 1 }, '1 transaction row ready.'],
    ['many ready, none flagged', { readyRows: 12345 }, '12 345 transaction rows ready.'],
    ['nothing at all', {}, '0 transaction rows ready.'],
    [
      'only one flagged',
      { reviewRows: 1 },
      '1 row can be sampled (1 flagged for review — they still go into the sample).',
    ],
    [
      'ready and flagged',
      { readyRows: 1999, reviewRows: 1 },
      '2 000 rows can be sampled (1 999 clean; 1 flagged for review — they still go into the sample).',
    ],
  ])('usable: %s', (_name, change, expected) => {
    expect(usableText(view(change))).toBe(expected);
  });

  it.each<[string, Partial<LedgerView>, string | null]>([
    ['none blocked', { blockedRows: 0 }, null],
    ['one blocked, its cause untold', { blockedRows: 1, blocked: notes(1) }, '1 row could not be read and will not be sampled.'],
    [
      'a listed message naming a date is no cause',
      { blockedRows: 3, blocked: [...notes(2), { rowNumber: 9, message: 'DATE is ambiguous.' }] },
      '3 rows could not be read and will not be sampled.',
    ],
    [
      'many blocked without a cause',
      { blockedRows: 1200, blocked: notes(50) },
      '1 200 rows could not be read and will not be sampled.',
    ],
    [
      'dates alone, the causes that read alike joined',
      {
        blockedRows: 3,
        blockedCauses: [
          { code: 'invalid_date', rows: 2 },
          { code: 'ambiguous_date', rows: 1 },
        ],
      },
      '3 rows have dates that could not be read and are left out of the sample.',
    ],
    [
      'one row with no amount',
      { blockedRows: 1, blockedCauses: [{ code: 'missing_amount', rows: 1 }] },
      '1 row has no amount and is left out of the sample.',
    ],
    [
      'each cause named, most rows first',
      {
        blockedRows: 214,
        blockedCauses: [
          { code: 'invalid_date', rows: 30 },
          { code: 'missing_amount', rows: 180 },
          { code: 'unconfirmed_currency_token', rows: 3 },
          { code: 'ambiguous_amount_format', rows: 1 },
        ],
      },
      '214 rows could not be read and will not be sampled: 180 have no amount, 30 have dates that could not be read, ' +
        '4 have amounts that could not be read.',
    ],
    [
      'rows whose amounts and dates both fail: each cause named over the same rows',
      {
        blockedRows: 3,
        blockedCauses: [
          { code: 'invalid_amount', rows: 3 },
          { code: 'invalid_date', rows: 3 },
        ],
      },
      '3 rows could not be read and will not be sampled: 3 have amounts that could not be read, ' +
        '3 have dates that could not be read.',
    ],
    [
      'a cause without words of its own',
      {
        blockedRows: 2,
        blockedCauses: [
          { code: 'missing_amount', rows: 1 },
          { code: 'blank_row', rows: 1 },
        ],
      },
      '2 rows could not be read and will not be sampled: 1 has no amount, 1 could not be read.',
    ],
  ])('blocked: %s', (_name, change, expected) => {
    expect(blockedText(view(change))).toBe(expected);
  });

  it.each<[string, Partial<LedgerView>, string | null]>([
    [
      '30 blocked, 20 listed',
      { blockedRows: 30, blocked: notes(20) },
      '…and 10 more, listed in full on the export’s exclusions sheet.',
    ],
    ['every blocked row listed', { blockedRows: 20, blocked: notes(20) }, null],
    [
      'a large remainder, grouped',
      { blockedRows: 1050, blocked: notes(50) },
      '…and 1 000 more, listed in full on the export’s exclusions sheet.',
    ],
  ])('the rest of the blocked rows: %s', (_name, change, expected) => {
    expect(blockedMoreText(view(change))).toBe(expected);
  });

  it('lists a blocked row by its number and message', () => {
    expect(blockedLine({ rowNumber: 1234, message: 'Date could not be read.' })).toBe(
      'Row 1234: Date could not be read.',
    );
  });

  it('names the sheet of a blocked row in a ledger joined from several sheets', () => {
    expect(blockedLine({ rowNumber: 7, message: 'Date could not be read.', sheetName: 'GL Sep-Feb' })).toBe(
      "Row 7 of 'GL Sep-Feb': Date could not be read.",
    );
  });
});

describe('the card headline and the import notice', () => {
  // Both count alike: the postings imported, with the rows set aside and those not read apart,
  // never every source row (the ledger's rowCount, 12 345 here, counts those too).
  it.each<[string, Partial<LedgerView>, string]>([
    ['grouped postings alone', { readyRows: 12000, reviewRows: 345 }, '12 345 rows across 1 204 accounts'],
    [
      'postings and rows set aside',
      {
        readyRows: 2800,
        reviewRows: 3,
        setAsideRows: 133,
        setAside: [
          { kind: 'balance_brought_forward', rows: 4 },
          { kind: 'total', rows: 129 },
        ],
      },
      '2 803 rows across 1 204 accounts; 4 balances brought forward and 129 totals set aside',
    ],
    [
      'one of each, and rows not read',
      { readyRows: 1, setAsideRows: 1, setAside: [{ kind: 'heading', rows: 1 }], blockedRows: 2 },
      '1 row across 1 204 accounts; 1 heading set aside; 2 rows could not be read',
    ],
  ])('counts %s', (_name, change, counts) => {
    expect(importedNotice(view(change))).toBe(`Imported Acme GL FY25.xlsx: ${counts}.`);
    expect(headline(view(change))).toEqual({
      fileName: 'Acme GL FY25.xlsx',
      rest: ` — ${counts} · imported by J. Smith`,
    });
  });
});

describe('the hand-layout panel texts', () => {
  const proposal = (mode: 'columns' | 'section_headers'): LayoutProposal => ({
    sheetName: 'GL',
    headerRow: 3,
    accountAssignment: { mode },
    rowJoin: { mode: 'one_row_per_transaction' },
    amount: null,
    columns: {},
    confidence: 'low',
    observations: [],
    unresolved: [],
  });

  it.each([
    ['columns', 'Read as low confidence — a flat ledger, account read from a column'],
    ['section_headers', 'Read as low confidence — a sectioned ledger, account taken from each section heading'],
  ] as const)('reads the proposal for %s', (mode, expected) => {
    expect(proposalLine(proposal(mode))).toBe(expected);
  });

  it.each([
    ['columns', 'Ledger · heading row 4 · account from a column — adjust mapping'],
    ['section_headers', 'Ledger · heading row 4 · account from section headings — adjust mapping'],
  ] as const)('sums up a mapping of %s from the form', (accountAssignment, expected) => {
    const form = { ...STARTING_MAPPING_FORM, sheetName: 'Ledger', headerRow: '4', accountAssignment };
    expect(mappingSummary(form, proposal('columns'))).toBe(expected);
  });

  it('names the mapping plainly without a proposal', () => {
    expect(mappingSummary(STARTING_MAPPING_FORM, null)).toBe('Mapping');
  });
});
