import { describe, expect, it } from 'vitest';
import { missingFieldNote } from './ruleFields';

describe('the note under a rule on a field the ledger has no column for', () => {
  it.each<[string, string[], string | null]>([
    ['one field', ['Preparer'], 'Preparer'],
    ['each field it lacks', ['Source type', 'Counterparty'], 'Source type or Counterparty'],
    ['nothing when it lacks none', [], null],
  ])('says %s', (_, fields, said) => {
    expect(missingFieldNote(fields)).toBe(
      said === null
        ? null
        : `The ledger has no column mapped as ${said}: building the populations refuses this rule until one is ` +
            'mapped under Adjust the reading, or the rule is removed.',
    );
  });
});
