import { describe, expect, it } from 'vitest';
import type { ImportFileRequest, ScanReply } from '../../api/records';
import { buildImportRequest } from './importRequest';
import { type MappingForm, STARTING_MAPPING_FORM } from './mappingForm';
import { NO_ROW_DECISIONS, type RowDecisions } from './rowDecisions';

const scanned: ScanReply = {
  path: '/clients/acme/gl.xlsx',
  scan: {
    fileName: 'gl.xlsx',
    fileFingerprint: 'sha256:abc',
    sheets: [],
    capabilities: { sheetVisibility: true, mergedCells: false, filteredRows: false },
    warnings: [],
  },
};

const form = (change: Partial<MappingForm> = {}): MappingForm => ({
  ...STARTING_MAPPING_FORM,
  sheetName: 'GL',
  debitColumn: '6',
  creditColumn: '7',
  ...change,
});

const build = (change: Partial<MappingForm> = {}, decisions: RowDecisions = NO_ROW_DECISIONS) =>
  buildImportRequest(scanned, form(change), decisions);

/** The value of a build that must succeed. */
function built(change: Partial<MappingForm> = {}): ImportFileRequest {
  const result = build(change);
  if (!result.ok) throw new Error(result.message);
  return result.value;
}

const refused = (message: string) => ({ ok: false, message });

/** The optional columns in the order they are checked, with the label each refusal names. */
const COLUMNS: [keyof MappingForm, string][] = [
  ['transactionDateColumn', 'Transaction date'],
  ['postingDateColumn', 'Posting date'],
  ['documentDateColumn', 'Document date'],
  ['journalColumn', 'Journal number'],
  ['documentColumn', 'Document number'],
  ['descriptionColumn', 'Description'],
  ['accountColumn', 'Account code'],
  ['counterpartyColumn', 'Counterparty'],
  ['counterpartyCodeColumn', 'Counterparty code'],
  ['preparerColumn', 'Preparer'],
  ['sourceTypeColumn', 'Source type'],
  ['runningBalanceColumn', 'Running balance'],
  ['customGroupColumn', 'Custom group'],
];

/** Every problem the form can hold at once; a table row keeps those from one point on. */
const EVERY_PROBLEM: Partial<MappingForm> = {
  ...Object.fromEntries(COLUMNS.map(([field]) => [field, '0'])),
  debitColumn: '',
  creditColumn: 'x',
  customRiskColumns: 'approval',
  dateFrom: '2025-02-30',
  dateTo: 'soon',
  thousandsSeparator: '.',
};
function problemsFrom(field: keyof MappingForm): Partial<MappingForm> {
  const order = Object.keys(EVERY_PROBLEM) as (keyof MappingForm)[];
  return Object.fromEntries(order.slice(order.indexOf(field)).map((key) => [key, EVERY_PROBLEM[key]]));
}

describe('refusals, the first one winning', () => {
  it('refuses without a scan', () => {
    expect(buildImportRequest(null, form({ headerRow: 'x' }), NO_ROW_DECISIONS)).toEqual(
      refused('Read the workbook before describing its layout.'),
    );
  });

  it.each(['0', '1.5', 'x', '', '-1'])('refuses the heading row %j before any column', (headerRow) => {
    expect(build({ ...EVERY_PROBLEM, headerRow })).toEqual(
      refused('Heading row must be a whole number of at least 1.'),
    );
  });

  it('reads a heading row with spaces around it', () => {
    expect(built({ headerRow: ' 2 ' }).headerRow).toBe(2);
  });

  it.each(COLUMNS)('refuses %s with its label before every later problem', (field, label) => {
    expect(build(problemsFrom(field))).toEqual(refused(`${label} column must be a whole number of at least 1.`));
  });

  it.each<[string, Partial<MappingForm>, string]>([
    ['a blank debit column', problemsFrom('debitColumn'), 'Debit'],
    ['a credit column that is a word', problemsFrom('creditColumn'), 'Credit'],
    [
      'a blank signed amount column',
      { amountMode: 'signed', amountColumn: ' ', customRiskColumns: 'x' },
      'Signed amount',
    ],
    [
      'a blank amount beside an indicator',
      { amountMode: 'amount_and_indicator', amountColumn: '', indicatorColumn: '', customRiskColumns: 'x' },
      'Amount',
    ],
    [
      'a blank indicator column',
      { amountMode: 'amount_and_indicator', amountColumn: '4', indicatorColumn: '', customRiskColumns: 'x' },
      'Debit/credit indicator',
    ],
    ['an amount column of zero', { amountMode: 'signed', amountColumn: '0' }, 'Signed amount'],
  ])('refuses %s', (_name, change, label) => {
    expect(build(change)).toEqual(refused(`${label} column must be a whole number of at least 1.`));
  });

  it.each([
    [
      'a name without a colon',
      'approval',
      "Custom risk mapping 'approval' must use the format stable name:column number.",
    ],
    ['a colon first', 'a:1, :3', "Custom risk mapping ':3' must use the format stable name:column number."],
    ['a colon last', 'a:', "Custom risk mapping 'a:' must use the format stable name:column number."],
    [
      'a space before a leading colon',
      ' :3',
      "Custom risk mapping ':3' must use the format stable name:column number.",
    ],
    ['a name given twice', 'approval:11, approval :12', "Custom risk mapping name 'approval' is duplicated."],
    ['column zero', 'x:0', "Custom risk 'x' column must be a whole number of at least 1."],
    ['a column that is a word', 'x:B', "Custom risk 'x' column must be a whole number of at least 1."],
  ])('refuses custom risk columns with %s', (_name, customRiskColumns, message) => {
    expect(build({ ...problemsFrom('dateFrom'), customRiskColumns })).toEqual(refused(message));
  });

  it.each<[string, Partial<MappingForm>, string]>([
    ['an expected start that is no day', problemsFrom('dateFrom'), 'Expected from must be a date written yyyy-mm-dd.'],
    ['an expected end that is a word', problemsFrom('dateTo'), 'Expected to must be a date written yyyy-mm-dd.'],
    ['a point for both separators', { thousandsSeparator: '.' }, 'The decimal and thousands separators must differ.'],
    [
      'a comma for both separators, with spaces',
      { decimalSeparator: ',', thousandsSeparator: ' , ' },
      'The decimal and thousands separators must differ.',
    ],
  ])('refuses %s', (_name, change, message) => {
    expect(build(change)).toEqual(refused(message));
  });
});

describe('what the request carries', () => {
  it.each<[string, Partial<MappingForm>, (request: ImportFileRequest) => unknown, unknown]>([
    [
      'custom risk columns as names to columns counted from zero',
      { customRiskColumns: 'approval:11, channel:12' },
      (r) => r.mapping.customRiskColumns,
      { approval: 10, channel: 11 },
    ],
    ['no custom risk columns as an empty map', { customRiskColumns: ' , ' }, (r) => r.mapping.customRiskColumns, {}],
    [
      'currency tokens trimmed, without repeats',
      { currencies: 'ZAR, R, ZAR' },
      (r) => r.conventions.acceptedCurrencyTokens,
      ['ZAR', 'R'],
    ],
    [
      'an empty thousands separator as null',
      { thousandsSeparator: '' },
      (r) => r.conventions.decimal.thousandsSeparator,
      null,
    ],
    ['a space as the thousands separator', { thousandsSeparator: ' ' }, (r) => r.conventions.decimal.thousandsSeparator, ' '],
    [
      'a no-break space as a space',
      { decimalSeparator: ',', thousandsSeparator: '\u00A0' },
      (r) => r.conventions.decimal,
      { decimalSeparator: ',', thousandsSeparator: ' ' },
    ],
    [
      'a narrow no-break space as a space',
      { decimalSeparator: ',', thousandsSeparator: '\u202F' },
      (r) => r.conventions.decimal,
      { decimalSeparator: ',', thousandsSeparator: ' ' },
    ],
    [
      'continuation rows still sent as one row per transaction',
      { rowJoin: 'continuation_rows' },
      (r) => r.mapping.rowJoin,
      { mode: 'one_row_per_transaction' },
    ],
    ['no required date field as null', { requiredDateField: '' }, (r) => r.conventions.dates.requiredField, null],
    [
      'expected dates trimmed',
      { dateFrom: ' 2024-03-01 ', dateTo: '2025-02-28' },
      (r) => [r.conventions.dates.expectedFrom, r.conventions.dates.expectedTo],
      ['2024-03-01', '2025-02-28'],
    ],
    ['blank expected dates as null', { dateFrom: '  ' }, (r) => r.conventions.dates.expectedFrom, null],
    ['blank optional columns as null', { transactionDateColumn: ' ' }, (r) => r.mapping.transactionDate, null],
    [
      'a signed amount',
      { amountMode: 'signed', amountColumn: ' 5 ', sign: 'credit_positive' },
      (r) => JSON.stringify(r.mapping.amount),
      JSON.stringify({ mode: 'signed', amountColumn: 4, positiveIs: 'credit_positive' }),
    ],
    [
      'a signed amount with accounts printed the other way round',
      { amountMode: 'signed', amountColumn: '5', oppositeSignAccounts: ' 4000, ,2100, 4000' },
      (r) => JSON.stringify(r.mapping.amount),
      JSON.stringify({
        mode: 'signed',
        amountColumn: 4,
        positiveIs: 'debit_positive',
        oppositeSignAccounts: ['4000', '2100'],
      }),
    ],
    [
      'an amount and indicator with its tokens cleaned',
      {
        amountMode: 'amount_and_indicator',
        amountColumn: '5',
        indicatorColumn: '6',
        debitIndicators: 'Dr, ,D, Dr',
        creditIndicators: 'Cr,',
      },
      (r) => JSON.stringify(r.mapping.amount),
      JSON.stringify({
        mode: 'amount_and_indicator',
        amountColumn: 4,
        indicatorColumn: 5,
        debitIndicators: ['Dr', 'D'],
        creditIndicators: ['Cr'],
        sign: 'debit_positive',
      }),
    ],
    [
      'each row as two postings, the counterparty code column on the other side',
      { accountColumn: '3', counterpartyCodeColumn: '4', contraPostings: true },
      (r) => [r.mapping.accountCode, r.mapping.counterpartyCode, r.mapping.contraPostings],
      [2, 3, true],
    ],
    ['one posting a row, left out of the mapping', { accountColumn: '3' }, (r) => 'contraPostings' in r.mapping, false],
  ])('%s', (_name, change, read, expected) => {
    expect(read(built(change))).toEqual(expected);
  });

  it.each<[string, Partial<MappingForm>]>([
    ['no counterparty code column', { accountColumn: '3', contraPostings: true }],
    ['no account column', { counterpartyCodeColumn: '4', contraPostings: true }],
    ['the same column twice', { accountColumn: '3', counterpartyCodeColumn: '3', contraPostings: true }],
  ])('refuses two postings a row with %s', (_name, change) => {
    expect(build(change)).toEqual(
      refused(
        'Each row as two postings needs an account code column and a different counterparty code column: the account on the other side.',
      ),
    );
  });

  it('sends the whole request with its keys in order', () => {
    const decisions: RowDecisions = {
      userExclusions: [{ rowNumber: 14, reason: 'Test posting', actor: 'JS', decidedAt: '2025-03-01T10:00:00Z' }],
      structuralInclusionOverrides: [],
    };
    const result = build(
      {
        accountAssignment: 'section_headers',
        headerRow: '3',
        transactionDateColumn: '1',
        journalColumn: '2',
        documentColumn: '3',
        descriptionColumn: '4',
        counterpartyCodeColumn: '8',
        preparerColumn: '9',
        runningBalanceColumn: '10',
        customGroupColumn: '11',
        customRiskColumns: 'approval:12',
        dateConvention: 'day_month_year',
        requiredDateField: 'posting',
        dateTo: '2025-02-28',
        outsideDateRangeAction: 'structural_exclude',
        samplingUnit: 'custom',
        requireDescriptionOrReference: false,
      },
      decisions,
    );
    const expected: ImportFileRequest = {
      path: '/clients/acme/gl.xlsx',
      expectedWorkbookFingerprint: 'sha256:abc',
      sheetName: 'GL',
      headerRow: 3,
      mapping: {
        accountAssignment: { mode: 'section_headers' },
        rowJoin: { mode: 'one_row_per_transaction' },
        transactionDate: 0,
        postingDate: null,
        documentDate: null,
        journalNumber: 1,
        documentNumber: 2,
        batchNumber: null,
        description: 3,
        accountCode: null,
        accountName: null,
        counterparty: null,
        counterpartyCode: 7,
        preparer: 8,
        sourceType: null,
        branch: null,
        costCentre: null,
        currency: null,
        runningBalance: 9,
        customGroupKey: 10,
        customRiskColumns: { approval: 11 },
        amount: { mode: 'debit_credit', debitColumn: 5, creditColumn: 6, sign: 'debit_positive' },
      },
      conventions: {
        decimal: { decimalSeparator: '.', thousandsSeparator: ',' },
        acceptedCurrencyTokens: ['ZAR', 'R'],
        dates: {
          convention: 'day_month_year',
          requiredField: 'posting',
          expectedFrom: null,
          expectedTo: '2025-02-28',
          outsideRangeAction: 'structural_exclude',
        },
      },
      requirements: { samplingUnit: 'custom', requireDescriptionOrReference: false },
      decisions,
    };
    expect(result.ok && JSON.stringify(result.value)).toBe(JSON.stringify(expected));
  });
});
