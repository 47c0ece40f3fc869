import { describe, expect, it } from 'vitest';
import { shownRuleReason } from './fieldLabels';

describe('a rule reason as shown', () => {
  it.each([
    ['Configured high-risk CounterpartyCode exact value matched.', 'Configured high-risk Counterparty code exact value matched.'],
    ['Configured high-risk AccountCode exact value matched.', 'Configured high-risk Account code exact value matched.'],
    ['Configured high-risk Preparer exact value matched.', 'Configured high-risk Preparer exact value matched.'],
    // Words it does not know stay as stored.
    ['Configured high-risk Constructor exact value matched.', 'Configured high-risk Constructor exact value matched.'],
    ['Configured keyword matched a selected text field.', 'Configured keyword matched a selected text field.'],
    ['Configured high-risk CounterpartyCode exact value matched. ', 'Configured high-risk CounterpartyCode exact value matched. '],
  ])('%s', (stored, shown) => {
    expect(shownRuleReason(stored)).toBe(shown);
  });
});
