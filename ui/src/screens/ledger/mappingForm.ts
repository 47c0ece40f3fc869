// The hand-described layout as the auditor types it, and how a layout proposal fills it. Column
// fields hold the visible spreadsheet position (A = 1) as text; the proposal counts from 0.
import type {
  AccountAssignment,
  AmountMapping,
  DateConvention,
  DateField,
  HeaderRole,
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
  runningBalanceColumn: string;
  amountMode: AmountMapping['mode'];
  debitColumn: string;
  creditColumn: string;
  amountColumn: string;
  indicatorColumn: string;
  debitIndicators: string;
  creditIndicators: string;
  sign: SignConvention;
  transactionDateColumn: string;
  postingDateColumn: string;
  documentDateColumn: string;
  journalColumn: string;
  documentColumn: string;
  descriptionColumn: string;
  accountColumn: string;
  counterpartyColumn: string;
  counterpartyCodeColumn: string;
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
  runningBalanceColumn: '',
  amountMode: 'debit_credit',
  debitColumn: '',
  creditColumn: '',
  amountColumn: '',
  indicatorColumn: '',
  debitIndicators: 'D,Debit',
  creditIndicators: 'C,Credit',
  sign: 'debit_positive',
  transactionDateColumn: '',
  postingDateColumn: '',
  documentDateColumn: '',
  journalColumn: '',
  documentColumn: '',
  descriptionColumn: '',
  accountColumn: '',
  counterpartyColumn: '',
  counterpartyCodeColumn: '',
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
    transactionDateColumn: columnOf(proposal, 'date'),
    descriptionColumn: columnOf(proposal, 'description'),
    documentColumn: columnOf(proposal, 'reference', 'document_number'),
    journalColumn: columnOf(proposal, 'journal_number'),
    accountColumn: columnOf(proposal, 'account_code'),
    counterpartyColumn: columnOf(proposal, 'counterparty'),
    sourceTypeColumn: columnOf(proposal, 'source_type'),
    runningBalanceColumn: columnOf(proposal, 'running_balance'),
  };
  const amount = proposal.amount;
  if (amount === null) return filled;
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
      return { ...filled, amountMode: amount.mode, amountColumn: shown(amount.amountColumn), sign: amount.positiveIs };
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

/** The heading row the scan expects on a sheet, as text, or null when it has none for it. */
export function likelyHeaderRow(scan: WorkbookScan, sheetName: string): string | null {
  const sheet = scan.sheets.find((candidate) => candidate.name === sheetName);
  const first = sheet?.likelyHeaders[0];
  return first === undefined ? null : String(first.rowNumber);
}
