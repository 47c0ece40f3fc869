import { describe, expect, it } from 'vitest';
import type { LayoutProposal, WorkbookScan } from '../../api/records';
import { type MappingForm, STARTING_MAPPING_FORM, fillFromProposal, likelyHeaderRow } from './mappingForm';

const proposal = (change: Partial<LayoutProposal> = {}): LayoutProposal => ({
  sheetName: 'GL',
  headerRow: 3,
  accountAssignment: { mode: 'columns' },
  rowJoin: { mode: 'one_row_per_transaction' },
  amount: { mode: 'debit_credit', debitColumn: 5, creditColumn: 6, sign: 'credit_positive' },
  columns: { date: 0, description: 1, account_code: 2, reference: 3, running_balance: 7 },
  confidence: 'high',
  observations: [],
  unresolved: [],
  ...change,
});

/** A form as the auditor left it: every field the fill may touch holds a value of its own. */
const typed: MappingForm = {
  ...STARTING_MAPPING_FORM,
  headerRow: '9',
  accountAssignment: 'section_headers',
  runningBalanceColumn: '20',
  amountMode: 'signed',
  debitColumn: '11',
  creditColumn: '12',
  amountColumn: '13',
  indicatorColumn: '14',
  transactionDateColumn: '15',
  postingDateColumn: '16',
  documentDateColumn: '17',
  journalColumn: '18',
  documentColumn: '19',
  descriptionColumn: '21',
  accountColumn: '22',
  counterpartyColumn: '23',
  counterpartyCodeColumn: '24',
  preparerColumn: '25',
  sourceTypeColumn: '26',
  customGroupColumn: '27',
  customRiskColumns: 'approval:28',
};

describe('filling the form from a proposal', () => {
  it.each<[string, Partial<LayoutProposal>, Partial<MappingForm>]>([
    [
      'debit and credit columns shown one higher, with the sign',
      {},
      { amountMode: 'debit_credit', debitColumn: '6', creditColumn: '7', sign: 'credit_positive' },
    ],
    ['the heading row as text', {}, { headerRow: '3' }],
    [
      'the columns the proposal found, one higher',
      {},
      { transactionDateColumn: '1', descriptionColumn: '2', accountColumn: '3', documentColumn: '4' },
    ],
    ['the running balance column', {}, { runningBalanceColumn: '8' }],
    ['a column the proposal lacks is emptied', { columns: { date: 0 } }, { descriptionColumn: '', accountColumn: '' }],
    ['the journal from journal_number', { columns: { journal_number: 4 } }, { journalColumn: '5' }],
    [
      'the document from document_number without a reference',
      { columns: { document_number: 8 } },
      { documentColumn: '9' },
    ],
    [
      'a reference wins over a document number',
      { columns: { reference: 2, document_number: 8 } },
      { documentColumn: '3' },
    ],
    [
      'the counterparty and source type',
      { columns: { counterparty: 9, source_type: 10 } },
      { counterpartyColumn: '10', sourceTypeColumn: '11' },
    ],
    [
      'the account assignment and row join modes',
      { accountAssignment: { mode: 'section_headers' }, rowJoin: { mode: 'continuation_rows', continuationColumn: 2 } },
      { accountAssignment: 'section_headers', rowJoin: 'continuation_rows' },
    ],
    [
      'a signed amount with its positive side',
      { amount: { mode: 'signed', amountColumn: 4, positiveIs: 'credit_positive' } },
      { amountMode: 'signed', amountColumn: '5', sign: 'credit_positive', debitColumn: '11', creditColumn: '12' },
    ],
    [
      'an amount and its indicator',
      {
        amount: {
          mode: 'amount_and_indicator',
          amountColumn: 4,
          indicatorColumn: 5,
          debitIndicators: ['Dr'],
          creditIndicators: ['Cr'],
          sign: 'credit_positive',
        },
      },
      {
        amountMode: 'amount_and_indicator',
        amountColumn: '5',
        indicatorColumn: '6',
        sign: 'credit_positive',
        debitColumn: '11',
        debitIndicators: 'D,Debit',
        creditIndicators: 'C,Credit',
      },
    ],
    [
      'a null amount leaves every amount field',
      { amount: null },
      {
        amountMode: 'signed',
        debitColumn: '11',
        creditColumn: '12',
        amountColumn: '13',
        indicatorColumn: '14',
        sign: 'debit_positive',
      },
    ],
    ['a null heading row leaves the heading row', { headerRow: null }, { headerRow: '9' }],
    [
      'fields without a header role keep what was typed',
      {},
      {
        counterpartyCodeColumn: '24',
        preparerColumn: '25',
        postingDateColumn: '16',
        documentDateColumn: '17',
        customGroupColumn: '27',
        customRiskColumns: 'approval:28',
      },
    ],
  ])('%s', (_name, change, expected) => {
    expect(fillFromProposal(typed, proposal(change))).toMatchObject(expected);
  });

  it('leaves the form it was given as it was', () => {
    const before = { ...typed };
    fillFromProposal(typed, proposal());
    expect(typed).toEqual(before);
  });
});

describe('the likely heading row of a sheet', () => {
  const header = (rowNumber: number) => ({ rowNumber, score: 1, recognizedFields: [], nonEmptyCells: 4 });
  const sheet = (name: string, likelyHeaders: ReturnType<typeof header>[]) => ({
    name,
    visibility: 'visible' as const,
    rowCount: 10,
    columnCount: 4,
    likelyHeaders,
    preview: [],
  });
  const scan: WorkbookScan = {
    fileName: 'gl.xlsx',
    fileFingerprint: 'f',
    sheets: [sheet('GL', [header(4), header(2)]), sheet('Notes', [])],
    capabilities: { sheetVisibility: true, mergedCells: false, filteredRows: false },
    warnings: [],
  };

  it.each([
    ['the first candidate of a known sheet', 'GL', '4'],
    ['a sheet without candidates', 'Notes', null],
    ['a sheet the scan does not know', 'Other', null],
  ])('%s', (_name, sheetName, expected) => {
    expect(likelyHeaderRow(scan, sheetName)).toBe(expected);
  });
});
