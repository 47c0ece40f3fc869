import { describe, expect, it } from 'vitest';
import { searchItems, searchTextOf, type SearchedItem } from './sampleSearch';

function item(sampleReference: string, change: Partial<SearchedItem> = {}): SearchedItem {
  return {
    sampleReference,
    populationItemId: 'U-1',
    account: '4000',
    description: 'Sale to Müller',
    reference: 'INV-2',
    amount: '1200.00',
    transactionDate: '2025-01-15',
    selectionMethod: 'monetary_unit',
    selectionReasons: [],
    ...change,
  };
}

const ITEMS: SearchedItem[] = [
  item('RUN-7-001', { selectionReasons: ['Amount 1200.00 at or above 1000', ''] }),
  item('RUN-7-002', { populationItemId: 'U-2', reference: 'INV-31', amount: '300.5', description: null }),
  item('RUN-7-003', {
    populationItemId: 'U-3',
    account: null,
    reference: null,
    description: '',
    amount: '0',
    transactionDate: null,
    selectionMethod: 'manual',
    selectionReasons: ['Manual addition by Ana: Largest customer'],
  }),
];

describe('the text an item is searched by', () => {
  it('joins its fields and then its reasons by spaces, in lower case, leaving out empty ones', () => {
    expect(ITEMS.map(searchTextOf)).toEqual([
      'run-7-001 u-1 4000 sale to müller inv-2 1200.00 2025-01-15 monetary_unit amount 1200.00 at or above 1000',
      'run-7-002 u-2 4000 inv-31 300.5 2025-01-15 monetary_unit',
      'run-7-003 u-3 0 manual manual addition by ana: largest customer',
    ]);
  });
});

describe('searching the selected items', () => {
  it.each([
    ['an empty search', '', ['RUN-7-001', 'RUN-7-002', 'RUN-7-003']],
    ['a search of blanks', '   ', ['RUN-7-001', 'RUN-7-002', 'RUN-7-003']],
    ['part of one reference', 'nv-3', ['RUN-7-002']],
    ['a search in another case, trimmed', '  RUN-7-003 ', ['RUN-7-003']],
    ['a reason', 'largest CUSTOMER', ['RUN-7-003']],
    ['the selection method', 'monetary_unit', ['RUN-7-001', 'RUN-7-002']],
    ['an amount as stored', '300.5', ['RUN-7-002']],
    ['a date', '2025-01', ['RUN-7-001', 'RUN-7-002']],
    ['across two neighbouring fields', 'u-2 4000', ['RUN-7-002']],
    ['an absent field, which is not the word null', 'null', []],
    ['what no item holds', 'INV-4', []],
  ])('%s', (_case, search, expected) => {
    expect(searchItems(ITEMS, search).map((found) => found.sampleReference)).toEqual(expected);
  });
});
