import { describe, expect, it } from 'vitest';
import type { MappedField, RiskRuleConfig, RiskRuleDefinition } from '../../api/records';
import { missingFieldNote } from './ruleFields';

// A ledger read with its account column kept as the counterparty code: no counterparty name,
// preparer, posting date, document number or source type.
const LEDGER: MappedField[] = [
  'transaction_date',
  'description',
  'counterparty_code',
  'debit_amount',
  'credit_amount',
  { custom_risk: 'Flag' },
];

const rule = (definition: RiskRuleDefinition, active = true): RiskRuleConfig => ({
  control: {
    ruleId: 'R4',
    version: '1',
    name: 'Rule',
    purpose: 'Purpose',
    active,
    points: 10,
    priority: 1,
    selectionBehavior: 'risk_targeted',
    changedBy: 'JS',
    changedAt: '2026-03-02T09:30:00.000Z',
  },
  definition,
});

const note = (fields: string) =>
  `The ledger has no column mapped as ${fields}: building the populations refuses this rule until one is mapped ` +
  'under Adjust the reading, or the rule is removed.';

describe('a rule on a field the ledger has no column for', () => {
  it.each<[string, RiskRuleDefinition, string]>([
    ['an exact set on the counterparty name', { kind: 'exact_set', field: 'counterparty', values: ['C001'], caseSensitive: false }, 'Counterparty'],
    ['an exact set on the preparer', { kind: 'exact_set', field: 'preparer', values: ['JS'], caseSensitive: false }, 'Preparer'],
    [
      'keywords, naming every field it lacks once',
      { kind: 'keywords', fields: ['description', 'source_type', 'counterparty'], keywords: ['x'], caseSensitive: false },
      'Source type or Counterparty',
    ],
    ['a weekend on posting dates', { kind: 'weekend', dateField: 'posting' }, 'Posting date'],
    ['duplicate references', { kind: 'duplicate_references' }, 'Document number'],
    ['a custom column the ledger lacks', { kind: 'custom_column', column: 'Risk', predicate: { predicate: 'is_blank' } }, "Custom risk 'Risk'"],
    [
      'a reversal pair on the same account and document',
      { kind: 'reversal_pair', dateField: 'transaction', from: '2026-03-01', to: '2026-03-31', requireSameAccount: true, requireSameDocumentReference: true },
      'Account code or Document number',
    ],
    ['a rare counterparty by name', { kind: 'rare_counterparty', field: 'name', maximumPopulationOccurrences: 1, caseSensitive: false }, 'Counterparty'],
  ])('is noted: %s', (_, definition, fields) => {
    expect(missingFieldNote(rule(definition), LEDGER)).toBe(note(fields));
  });

  it.each<[string, RiskRuleConfig, readonly MappedField[] | null]>([
    ['on the field the column was mapped as', rule({ kind: 'exact_set', field: 'counterparty_code', values: ['C001'], caseSensitive: false }), LEDGER],
    ['on a custom column the ledger has', rule({ kind: 'custom_column', column: 'Flag', predicate: { predicate: 'is_blank' } }), LEDGER],
    ['that reads no ledger text', rule({ kind: 'unusual_sign', expectedSign: 'debit', includeZero: false }), LEDGER],
    ['inactive, as the build does not check it', rule({ kind: 'weekend', dateField: 'posting' }, false), LEDGER],
    ['when the ledger is not known', rule({ kind: 'weekend', dateField: 'posting' }), null],
  ])('is not noted %s', (_, config, fields) => {
    expect(missingFieldNote(config, fields)).toBeNull();
  });
});
