// The fields an exact-value rule may match, as the rule form offers them; a stored reason is shown
// in the same words.
import type { ExactSetField } from '../api/records';

/** The rule form's choices of field, in the order it lists them. */
export const EXACT_SET_FIELDS: readonly (readonly [ExactSetField, string])[] = [
  ['preparer', 'Preparer'],
  ['account_code', 'Account code'],
  ['account_name', 'Account name'],
  ['counterparty', 'Counterparty'],
  ['counterparty_code', 'Counterparty code'],
  ['source_type', 'Source type'],
  ['journal_number', 'Journal number'],
];

const EXACT_SET_LABELS: ReadonlyMap<string, string> = new Map(EXACT_SET_FIELDS);

// The risk engine names an exact-set rule's field in its reason as the stored evidence spells it
// ("CounterpartyCode"); the screen says the field as the rule form offered it.
const EXACT_SET_REASON = /^Configured high-risk ([A-Za-z]+) exact value matched\.$/;

/** A rule's reason as a screen shows it; the stored words are left as they are everywhere else. */
export function shownRuleReason(reason: string): string {
  const found = EXACT_SET_REASON.exec(reason);
  if (found === null) return reason;
  const key = found[1].replace(/[A-Z]/g, (letter, at: number) => (at === 0 ? '' : '_') + letter.toLowerCase());
  const label = EXACT_SET_LABELS.get(key);
  return label === undefined ? reason : `Configured high-risk ${label} exact value matched.`;
}
