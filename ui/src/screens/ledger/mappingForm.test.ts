import { describe, expect, it } from 'vitest';
import type { ColumnMapping, LayoutProposal, ScanReply, WorkbookScan } from '../../api/records';
import { buildImportRequest } from './importRequest';
import {
  type MappingForm,
  type Reading,
  STARTING_MAPPING_FORM,
  fillFromProposal,
  fillFromReading,
  likelyHeaderRow,
} from './mappingForm';
import { NO_ROW_DECISIONS } from './rowDecisions';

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
      { accountAssignment: 'section_headers', rowJoin: 'continuation_rows', continuationColumn: '3' },
    ],
    ['the account name column', { columns: { account_name: 5 } }, { accountNameColumn: '6' }],
    [
      'a signed amount with its positive side',
      { amount: { mode: 'signed', amountColumn: 4, positiveIs: 'credit_positive' } },
      { amountMode: 'signed', amountColumn: '5', sign: 'credit_positive', debitColumn: '11', creditColumn: '12' },
    ],
    [
      'a signed amount with accounts printed the other way round',
      {
        amount: {
          mode: 'signed',
          amountColumn: 4,
          positiveIs: 'debit_positive',
          oppositeSignAccounts: ['2100', '4000'],
        },
      },
      {
        amountMode: 'signed',
        amountColumn: '5',
        sign: 'debit_positive',
        oppositeSignAccounts: '2100, 4000',
        debitColumn: '11',
        creditColumn: '12',
      },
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

describe('filling the form from a reading in force', () => {
  const mapping = (change: Partial<ColumnMapping>): ColumnMapping => ({
    accountAssignment: { mode: 'columns' },
    rowJoin: { mode: 'one_row_per_transaction' },
    transactionDate: null,
    postingDate: null,
    documentDate: null,
    journalNumber: null,
    documentNumber: null,
    batchNumber: null,
    description: null,
    accountCode: null,
    accountName: null,
    counterparty: null,
    counterpartyCode: null,
    preparer: null,
    sourceType: null,
    branch: null,
    costCentre: null,
    currency: null,
    runningBalance: null,
    customGroupKey: null,
    customRiskColumns: {},
    amount: { mode: 'debit_credit', debitColumn: 4, creditColumn: 5, sign: 'debit_positive' },
    ...change,
  });
  const reading = (change: Partial<Reading> = {}): Reading => ({
    sheetName: 'GL Mar-Aug',
    headerRow: 4,
    mapping: mapping({}),
    conventions: {
      decimal: { decimalSeparator: '.', thousandsSeparator: ',' },
      acceptedCurrencyTokens: ['R', 'ZAR'],
      dates: {
        convention: 'day_month_year',
        requiredField: 'transaction',
        expectedFrom: null,
        expectedTo: null,
        outsideRangeAction: 'review',
      },
    },
    requirements: { samplingUnit: 'line', requireDescriptionOrReference: true },
    ...change,
  });
  const scanned = { path: '/client/gl.xlsx', scan: { fileFingerprint: 'wb-1' } } as ScanReply;

  // The reading sent back unchanged is the reading in force: nothing it mapped is lost on the way
  // through the form, which is what adjusting one column relies on.
  it.each<[string, Reading]>([
    [
      'every column field, the account name and the custom risk columns',
      reading({
        mapping: mapping({
          transactionDate: 0,
          postingDate: 1,
          documentDate: 2,
          journalNumber: 3,
          documentNumber: 6,
          description: 7,
          accountCode: 8,
          accountName: 9,
          counterparty: 10,
          counterpartyCode: 11,
          preparer: 12,
          sourceType: 13,
          runningBalance: 14,
          customRiskColumns: { region: 15, approval: 16 },
        }),
      }),
    ],
    [
      'a sectioned ledger joining continuation rows, with a signed amount and a custom group',
      reading({
        mapping: mapping({
          accountAssignment: { mode: 'section_headers' },
          rowJoin: { mode: 'continuation_rows', continuationColumn: 2 },
          accountCode: 1,
          customGroupKey: 3,
          amount: { mode: 'signed', amountColumn: 5, positiveIs: 'credit_positive' },
        }),
        requirements: { samplingUnit: 'custom', requireDescriptionOrReference: false },
      }),
    ],
    [
      'an amount with its indicator, a comma decimal, no thousands mark and a stated period',
      reading({
        mapping: mapping({
          accountCode: 0,
          amount: {
            mode: 'amount_and_indicator',
            amountColumn: 3,
            indicatorColumn: 4,
            debitIndicators: ['Dt'],
            creditIndicators: ['Kt'],
            sign: 'debit_positive',
          },
        }),
        conventions: {
          decimal: { decimalSeparator: ',', thousandsSeparator: null },
          acceptedCurrencyTokens: [],
          dates: {
            convention: 'month_day_year',
            requiredField: null,
            expectedFrom: '2024-03-01',
            expectedTo: '2025-02-28',
            outsideRangeAction: 'structural_exclude',
          },
        },
      }),
    ],
    [
      'a space as the thousands mark',
      reading({
        conventions: { ...reading().conventions, decimal: { decimalSeparator: ',', thousandsSeparator: ' ' } },
      }),
    ],
  ])('%s', (_name, held) => {
    const form = fillFromReading(STARTING_MAPPING_FORM, held);
    const sent = buildImportRequest(scanned, form, NO_ROW_DECISIONS);
    if (!sent.ok) throw new Error(sent.message);
    expect(sent.value).toMatchObject({
      sheetName: held.sheetName,
      headerRow: held.headerRow,
      mapping: held.mapping!,
      conventions: held.conventions,
      requirements: held.requirements,
    });
  });

  it('shows the columns as the spreadsheet counts them', () => {
    const form = fillFromReading(
      STARTING_MAPPING_FORM,
      reading({ mapping: mapping({ preparer: 6, customRiskColumns: { region: 7 } }) }),
    );
    expect(form).toMatchObject({ preparerColumn: '7', customRiskColumns: 'region:8', debitColumn: '5' });
  });

  it('keeps the typed columns of a reading without a mapping, taking its conventions', () => {
    const form = fillFromReading(typed, reading({ mapping: null }));
    expect(form).toMatchObject({
      preparerColumn: '25',
      accountColumn: '22',
      amountMode: 'signed',
      sheetName: 'GL Mar-Aug',
      headerRow: '4',
      dateConvention: 'day_month_year',
      currencies: 'R,ZAR',
    });
  });
});
