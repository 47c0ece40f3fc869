// The ledger's fields as the screens name them: the adjust panel's and the rule form's words.
import type { MappedField } from '../api/records';

type NamedField = Exclude<MappedField, { custom_risk: string }>;

const FIELD_LABELS: Record<NamedField, string> = {
  transaction_date: 'Transaction date',
  posting_date: 'Posting date',
  document_date: 'Document date',
  journal_number: 'Journal number',
  document_number: 'Document number',
  batch_number: 'Batch number',
  description: 'Description',
  account_code: 'Account code',
  account_name: 'Account name',
  counterparty: 'Counterparty',
  counterparty_code: 'Counterparty code',
  preparer: 'Preparer',
  source_type: 'Source type',
  branch: 'Branch',
  cost_centre: 'Cost centre',
  currency: 'Currency',
  running_balance: 'Running balance',
  debit_amount: 'Debit amount',
  credit_amount: 'Credit amount',
  signed_amount: 'Signed amount',
  amount: 'Amount',
  debit_credit_indicator: 'Debit/credit indicator',
  custom_group_key: 'Custom group key',
};

export function fieldLabel(field: MappedField): string {
  return typeof field === 'string' ? FIELD_LABELS[field] : `Custom risk '${field.custom_risk}'`;
}

// The risk engine names an exact-set rule's field in its reason as the stored evidence spells it
// ("CounterpartyCode"); the screen says the field as the rule form offered it.
const EXACT_SET_REASON = /^Configured high-risk ([A-Za-z]+) exact value matched\.$/;

/** A rule's reason as a screen shows it; the stored words are left as they are everywhere else. */
export function shownRuleReason(reason: string): string {
  const found = EXACT_SET_REASON.exec(reason);
  if (found === null) return reason;
  const key = found[1].replace(/[A-Z]/g, (letter, at: number) => (at === 0 ? '' : '_') + letter.toLowerCase());
  if (!Object.hasOwn(FIELD_LABELS, key)) return reason;
  return `Configured high-risk ${FIELD_LABELS[key as NamedField]} exact value matched.`;
}
