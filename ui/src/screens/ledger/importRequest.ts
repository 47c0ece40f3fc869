// The import request a hand-described layout sends. The form is checked field by field in the
// order the panel shows them and the first problem is the one message reported: nothing is sent
// until the whole request reads.
import type { AmountMapping, ColumnMapping, ImportFileRequest, RowJoin, ScanReply } from '../../api/records';
import { readDate } from '../../lib/dates';
import type { MappingForm } from './mappingForm';
import { SCAN_FIRST } from './ledgerTexts';
import { type Checked, type RowDecisions, wholeNumberOf } from './rowDecisions';

/** Thrown inside the build and caught at its edge, so each check reads as one line. */
class Refusal {
  constructor(readonly message: string) {}
}

function columnRefused(label: string): Refusal {
  return new Refusal(`${label} column must be a whole number of at least 1.`);
}

/** A required column, 0-based. */
function column(text: string, label: string): number {
  const value = wholeNumberOf(text);
  if (value === null) throw columnRefused(label);
  return value - 1;
}

/** A column that may be left blank, 0-based, or null. */
function optionalColumn(text: string, label: string): number | null {
  return text.trim() === '' ? null : column(text, label);
}

/** Comma-separated items, trimmed, without empties. */
function items(text: string): string[] {
  return text
    .split(',')
    .map((item) => item.trim())
    .filter((item) => item !== '');
}

/** The items without repeats; the first of a repeat stays. */
function tokens(text: string): string[] {
  return [...new Set(items(text))];
}

/**
 * The thousands separator as typed: a mark around which the user left spaces is that mark; a space
 * (plain, no-break or narrow no-break, all read alike) is a space; nothing at all is none.
 */
function thousandsSeparatorOf(typed: string): string | null {
  const mark = typed.trim();
  if (mark !== '') return mark;
  return typed === '' ? null : ' ';
}

function amountOf(form: MappingForm): AmountMapping {
  switch (form.amountMode) {
    case 'signed': {
      const amountColumn = column(form.amountColumn, 'Signed amount');
      const opposite = tokens(form.oppositeSignAccounts);
      return {
        mode: 'signed',
        amountColumn,
        positiveIs: form.sign,
        ...(opposite.length === 0 ? {} : { oppositeSignAccounts: opposite }),
      };
    }
    case 'amount_and_indicator':
      return {
        mode: 'amount_and_indicator',
        amountColumn: column(form.amountColumn, 'Amount'),
        indicatorColumn: column(form.indicatorColumn, 'Debit/credit indicator'),
        debitIndicators: tokens(form.debitIndicators),
        creditIndicators: tokens(form.creditIndicators),
        sign: form.sign,
      };
    case 'debit_credit':
      return {
        mode: 'debit_credit',
        debitColumn: column(form.debitColumn, 'Debit'),
        creditColumn: column(form.creditColumn, 'Credit'),
        sign: form.sign,
      };
  }
}

/** "approval:11, channel:12" as a map from stable name to 0-based column. */
function customRiskColumnsOf(text: string): Record<string, number> {
  const columns: Record<string, number> = {};
  for (const item of items(text)) {
    const colon = item.lastIndexOf(':');
    if (colon <= 0 || colon === item.length - 1) {
      throw new Refusal(`Custom risk mapping '${item}' must use the format stable name:column number.`);
    }
    const name = item.slice(0, colon).trim();
    if (name === '') throw new Refusal('Every custom risk mapping requires a stable name.');
    if (Object.hasOwn(columns, name)) throw new Refusal(`Custom risk mapping name '${name}' is duplicated.`);
    columns[name] = column(item.slice(colon + 1), `Custom risk '${name}'`);
  }
  return columns;
}

function expectedDate(text: string, label: string): string | null {
  const trimmed = text.trim();
  if (trimmed === '') return null;
  if (readDate(trimmed) === null) throw new Refusal(`${label} must be a date written yyyy-mm-dd.`);
  return trimmed;
}

function continuationRowsOf(form: MappingForm): RowJoin | null {
  if (form.rowJoin !== 'continuation_rows') return null;
  const column = wholeNumberOf(form.continuationColumn);
  return column === null ? null : { mode: 'continuation_rows', continuationColumn: column - 1 };
}

function requestOf(scanned: ScanReply, form: MappingForm, decisions: RowDecisions): ImportFileRequest {
  const headerRow = wholeNumberOf(form.headerRow);
  if (headerRow === null) throw new Refusal('Heading row must be a whole number of at least 1.');

  // Read in the panel's order, so the first bad field is the one reported.
  const transactionDate = optionalColumn(form.transactionDateColumn, 'Transaction date');
  const postingDate = optionalColumn(form.postingDateColumn, 'Posting date');
  const documentDate = optionalColumn(form.documentDateColumn, 'Document date');
  const journalNumber = optionalColumn(form.journalColumn, 'Journal number');
  const documentNumber = optionalColumn(form.documentColumn, 'Document number');
  const description = optionalColumn(form.descriptionColumn, 'Description');
  const accountCode = optionalColumn(form.accountColumn, 'Account code');
  const accountName = optionalColumn(form.accountNameColumn, 'Account name');
  const counterparty = optionalColumn(form.counterpartyColumn, 'Counterparty');
  const counterpartyCode = optionalColumn(form.counterpartyCodeColumn, 'Counterparty code');
  if (form.contraPostings && (accountCode === null || counterpartyCode === null || counterpartyCode === accountCode)) {
    throw new Refusal(
      'Each row as two postings needs an account code column and a different counterparty code column: the account on the other side.',
    );
  }
  const preparer = optionalColumn(form.preparerColumn, 'Preparer');
  const sourceType = optionalColumn(form.sourceTypeColumn, 'Source type');
  const runningBalance = optionalColumn(form.runningBalanceColumn, 'Running balance');
  const customGroupKey = optionalColumn(form.customGroupColumn, 'Custom group');
  const amount = amountOf(form);
  const customRiskColumns = customRiskColumnsOf(form.customRiskColumns);

  const expectedFrom = expectedDate(form.dateFrom, 'Expected from');
  const expectedTo = expectedDate(form.dateTo, 'Expected to');
  const thousandsSeparator = thousandsSeparatorOf(form.thousandsSeparator);
  if (thousandsSeparator === form.decimalSeparator) {
    throw new Refusal('The decimal and thousands separators must differ.');
  }

  const mapping: ColumnMapping = {
    accountAssignment: { mode: form.accountAssignment === 'section_headers' ? 'section_headers' : 'columns' },
    // Continuation rows cannot be described on the panel; a reading that joins them keeps its join.
    rowJoin: continuationRowsOf(form) ?? { mode: 'one_row_per_transaction' },
    transactionDate,
    postingDate,
    documentDate,
    journalNumber,
    documentNumber,
    batchNumber: null,
    description,
    accountCode,
    accountName,
    counterparty,
    counterpartyCode,
    preparer,
    sourceType,
    branch: null,
    costCentre: null,
    currency: null,
    runningBalance,
    customGroupKey,
    customRiskColumns,
    amount,
    // Left out unless set, as the native side writes it.
    ...(form.contraPostings ? { contraPostings: true } : {}),
  };
  return {
    path: scanned.path,
    expectedWorkbookFingerprint: scanned.scan.fileFingerprint,
    sheetName: form.sheetName,
    headerRow,
    mapping,
    conventions: {
      decimal: {
        decimalSeparator: form.decimalSeparator,
        thousandsSeparator,
      },
      acceptedCurrencyTokens: tokens(form.currencies),
      dates: {
        convention: form.dateConvention,
        requiredField: form.requiredDateField === '' ? null : form.requiredDateField,
        expectedFrom,
        expectedTo,
        outsideRangeAction: form.outsideDateRangeAction,
      },
    },
    requirements: {
      samplingUnit: form.samplingUnit,
      requireDescriptionOrReference: form.requireDescriptionOrReference,
    },
    decisions: {
      userExclusions: [...decisions.userExclusions],
      structuralInclusionOverrides: [...decisions.structuralInclusionOverrides],
    },
  };
}

/** The request the form describes, or the first thing it gets wrong. */
export function buildImportRequest(
  scanned: ScanReply | null,
  form: MappingForm,
  decisions: RowDecisions,
): Checked<ImportFileRequest> {
  if (scanned === null) return { ok: false, message: SCAN_FIRST };
  try {
    return { ok: true, value: requestOf(scanned, form, decisions) };
  } catch (problem) {
    if (problem instanceof Refusal) return { ok: false, message: problem.message };
    throw problem;
  }
}
