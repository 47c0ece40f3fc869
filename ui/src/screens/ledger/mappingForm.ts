// The hand-described layout as the auditor types it, and how a layout proposal fills it. Column
// fields hold the visible spreadsheet position (A = 1) as text; the proposal counts from 0.
import type {
  AccountAssignment,
  AmountMapping,
  ColumnMapping,
  DateConvention,
  DateField,
  HeaderRole,
  ImportConventions,
  ImportRequirements,
  LayoutProposal,
  OutsideRangeAction,
  SamplingUnitKind,
  SignConvention,
  WorkbookScan,
} from '../../api/records';

export interface MappingForm {
  sheetName: string;
  headerRow: string;
  accountAssignment: AccountAssignment['mode'];
  rowJoin: string;
  /** The column that marks continuation rows, kept from a reading that joins them; not typed. */
  continuationColumn: string;
  runningBalanceColumn: string;
  amountMode: AmountMapping['mode'];
  debitColumn: string;
  creditColumn: string;
  amountColumn: string;
  indicatorColumn: string;
  debitIndicators: string;
  creditIndicators: string;
  sign: SignConvention;
  /** Accounts whose signed amounts are printed the other way round, as typed ("4000, 2100"). */
  oppositeSignAccounts: string;
  transactionDateColumn: string;
  postingDateColumn: string;
  documentDateColumn: string;
  journalColumn: string;
  documentColumn: string;
  descriptionColumn: string;
  accountColumn: string;
  accountNameColumn: string;
  counterpartyColumn: string;
  counterpartyCodeColumn: string;
  /** Each row is two postings: the account column's, and the counterparty code column's on the other side. */
  contraPostings: boolean;
  preparerColumn: string;
  sourceTypeColumn: string;
  customGroupColumn: string;
  customRiskColumns: string;
  dateConvention: DateConvention;
  requiredDateField: '' | DateField;
  dateFrom: string;
  dateTo: string;
  outsideDateRangeAction: OutsideRangeAction;
  decimalSeparator: '.' | ',';
  thousandsSeparator: string;
  currencies: string;
  samplingUnit: SamplingUnitKind;
  requireDescriptionOrReference: boolean;
}

export const STARTING_MAPPING_FORM: MappingForm = {
  sheetName: '',
  headerRow: '1',
  accountAssignment: 'columns',
  rowJoin: 'one_row_per_transaction',
  continuationColumn: '',
  runningBalanceColumn: '',
  amountMode: 'debit_credit',
  debitColumn: '',
  creditColumn: '',
  amountColumn: '',
  indicatorColumn: '',
  debitIndicators: 'D,Debit',
  creditIndicators: 'C,Credit',
  sign: 'debit_positive',
  oppositeSignAccounts: '',
  transactionDateColumn: '',
  postingDateColumn: '',
  documentDateColumn: '',
  journalColumn: '',
  documentColumn: '',
  descriptionColumn: '',
  accountColumn: '',
  accountNameColumn: '',
  counterpartyColumn: '',
  counterpartyCodeColumn: '',
  contraPostings: false,
  preparerColumn: '',
  sourceTypeColumn: '',
  customGroupColumn: '',
  customRiskColumns: '',
  dateConvention: 'auto_safe',
  requiredDateField: 'transaction',
  dateFrom: '',
  dateTo: '',
  outsideDateRangeAction: 'review',
  decimalSeparator: '.',
  thousandsSeparator: ',',
  currencies: 'ZAR,R',
  samplingUnit: 'line',
  requireDescriptionOrReference: true,
};

/** A 0-based column as the form shows it: one more, as text. */
function shown(column: number): string {
  return String(column + 1);
}

function columnOf(proposal: LayoutProposal, ...roles: HeaderRole[]): string {
  for (const role of roles) {
    const column = proposal.columns[role];
    if (column !== undefined) return shown(column);
  }
  return '';
}

/**
 * The form overlaid by a proposal. Fields the proposal cannot know (the counterparty code and
 * preparer columns have no header role, the other dates, the custom columns, the conventions)
 * keep what the form held, so a second proposal does not wipe what the auditor typed.
 */
export function fillFromProposal(form: MappingForm, proposal: LayoutProposal): MappingForm {
  const filled: MappingForm = {
    ...form,
    headerRow: proposal.headerRow === null ? form.headerRow : String(proposal.headerRow),
    accountAssignment: proposal.accountAssignment.mode,
    rowJoin: proposal.rowJoin.mode,
    continuationColumn: proposal.rowJoin.mode === 'continuation_rows' ? shown(proposal.rowJoin.continuationColumn) : '',
    transactionDateColumn: columnOf(proposal, 'date'),
    descriptionColumn: columnOf(proposal, 'description'),
    documentColumn: columnOf(proposal, 'reference', 'document_number'),
    journalColumn: columnOf(proposal, 'journal_number'),
    accountColumn: columnOf(proposal, 'account_code'),
    accountNameColumn: columnOf(proposal, 'account_name'),
    counterpartyColumn: columnOf(proposal, 'counterparty'),
    sourceTypeColumn: columnOf(proposal, 'source_type'),
    runningBalanceColumn: columnOf(proposal, 'running_balance'),
  };
  return proposal.amount === null ? filled : withAmount(filled, proposal.amount);
}

function withAmount(filled: MappingForm, amount: AmountMapping): MappingForm {
  switch (amount.mode) {
    case 'debit_credit':
      return {
        ...filled,
        amountMode: amount.mode,
        debitColumn: shown(amount.debitColumn),
        creditColumn: shown(amount.creditColumn),
        sign: amount.sign,
      };
    case 'signed':
      return {
        ...filled,
        amountMode: amount.mode,
        amountColumn: shown(amount.amountColumn),
        sign: amount.positiveIs,
        oppositeSignAccounts: (amount.oppositeSignAccounts ?? []).join(', '),
      };
    case 'amount_and_indicator':
      return {
        ...filled,
        amountMode: amount.mode,
        amountColumn: shown(amount.amountColumn),
        indicatorColumn: shown(amount.indicatorColumn),
        sign: amount.sign,
      };
  }
}

/** A reading: the sheet, heading row, mapping (null when none was settled), conventions and requirements. */
export interface Reading {
  sheetName: string;
  headerRow: number;
  mapping: ColumnMapping | null;
  conventions: ImportConventions;
  requirements: ImportRequirements;
}

function shownOrBlank(column: number | null): string {
  return column === null ? '' : shown(column);
}

/**
 * The form holding a reading in force: every column it maps, its account level, its row join, its
 * conventions and its requirements, so that correcting one field loses none of the others. A
 * reading without a mapping leaves the column fields as they were.
 */
export function fillFromReading(form: MappingForm, reading: Reading): MappingForm {
  const { conventions, requirements, mapping } = reading;
  const filled: MappingForm = {
    ...form,
    sheetName: reading.sheetName,
    headerRow: String(reading.headerRow),
    dateConvention: conventions.dates.convention,
    requiredDateField: conventions.dates.requiredField ?? '',
    dateFrom: conventions.dates.expectedFrom ?? '',
    dateTo: conventions.dates.expectedTo ?? '',
    outsideDateRangeAction: conventions.dates.outsideRangeAction,
    decimalSeparator: conventions.decimal.decimalSeparator === ',' ? ',' : '.',
    thousandsSeparator: conventions.decimal.thousandsSeparator ?? '',
    currencies: conventions.acceptedCurrencyTokens.join(','),
    samplingUnit: requirements.samplingUnit,
    requireDescriptionOrReference: requirements.requireDescriptionOrReference,
  };
  if (mapping === null) return filled;
  const rowJoin = mapping.rowJoin ?? { mode: 'one_row_per_transaction' };
  const { amount } = mapping;
  // A proposal leaves the indicators to the form; a reading has settled them.
  const indicators =
    amount.mode === 'amount_and_indicator'
      ? { debitIndicators: amount.debitIndicators.join(','), creditIndicators: amount.creditIndicators.join(',') }
      : {};
  return withAmount(
    {
      ...filled,
      accountAssignment: mapping.accountAssignment?.mode ?? 'columns',
      rowJoin: rowJoin.mode,
      continuationColumn: rowJoin.mode === 'continuation_rows' ? shown(rowJoin.continuationColumn) : '',
      transactionDateColumn: shownOrBlank(mapping.transactionDate),
      postingDateColumn: shownOrBlank(mapping.postingDate),
      documentDateColumn: shownOrBlank(mapping.documentDate),
      journalColumn: shownOrBlank(mapping.journalNumber),
      documentColumn: shownOrBlank(mapping.documentNumber),
      descriptionColumn: shownOrBlank(mapping.description),
      accountColumn: shownOrBlank(mapping.accountCode),
      accountNameColumn: shownOrBlank(mapping.accountName),
      counterpartyColumn: shownOrBlank(mapping.counterparty),
      counterpartyCodeColumn: shownOrBlank(mapping.counterpartyCode),
      contraPostings: mapping.contraPostings ?? false,
      preparerColumn: shownOrBlank(mapping.preparer),
      sourceTypeColumn: shownOrBlank(mapping.sourceType),
      runningBalanceColumn: shownOrBlank(mapping.runningBalance),
      customGroupColumn: shownOrBlank(mapping.customGroupKey),
      customRiskColumns: Object.entries(mapping.customRiskColumns)
        .map(([name, column]) => `${name}:${shown(column)}`)
        .join(', '),
      ...indicators,
    },
    amount,
  );
}

/** The heading row the scan expects on a sheet, as text, or null when it has none for it. */
export function likelyHeaderRow(scan: WorkbookScan, sheetName: string): string | null {
  const sheet = scan.sheets.find((candidate) => candidate.name === sheetName);
  const first = sheet?.likelyHeaders[0];
  return first === undefined ? null : String(first.rowNumber);
}
