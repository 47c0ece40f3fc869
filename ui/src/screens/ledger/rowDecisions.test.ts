import { describe, expect, it } from 'vitest';
import type { RowDecision } from '../../api/records';
import {
  type DecisionForm,
  NO_ROW_DECISIONS,
  type RowDecisions,
  STARTING_DECISION_FORM,
  addRowDecision,
  decisionLine,
  removeRowDecision,
} from './rowDecisions';

const AT = '2025-03-01T10:00:00Z';
const decision = (rowNumber: number, reason = 'Duplicate posting'): RowDecision => ({
  rowNumber,
  reason,
  actor: 'JS',
  decidedAt: AT,
});
const form = (change: Partial<DecisionForm>): DecisionForm => ({
  ...STARTING_DECISION_FORM,
  rowNumber: '12',
  reason: 'Duplicate posting',
  ...change,
});
const recorded: RowDecisions = {
  userExclusions: [decision(12), decision(15)],
  structuralInclusionOverrides: [decision(7)],
};

describe('adding a row decision', () => {
  it('appends an exclusion with its keys in order, the reason trimmed and the given actor', () => {
    const typed = form({ rowNumber: ' 12 ', reason: '  Duplicate posting ' });
    const added = addRowDecision(NO_ROW_DECISIONS, typed, 'JS', AT);
    expect(added.ok && JSON.stringify(added.value)).toBe(
      JSON.stringify({ userExclusions: [decision(12)], structuralInclusionOverrides: [] }),
    );
  });

  it('appends a restore to the overrides, after those already there', () => {
    const added = addRowDecision(recorded, form({ kind: 'restore', rowNumber: '9' }), 'JS', AT);
    expect(added).toEqual({
      ok: true,
      value: { userExclusions: recorded.userExclusions, structuralInclusionOverrides: [decision(7), decision(9)] },
    });
  });

  it('allows a row decided in the other list', () => {
    const added = addRowDecision(recorded, form({ kind: 'restore', rowNumber: '12' }), 'JS', AT);
    expect(added.ok && added.value.structuralInclusionOverrides.map((d) => d.rowNumber)).toEqual([7, 12]);
  });

  it.each<[string, Partial<DecisionForm>, string]>([
    ['row zero', { rowNumber: '0' }, 'Source row must be a whole number of at least 1.'],
    ['a word for a row', { rowNumber: 'x' }, 'Source row must be a whole number of at least 1.'],
    ['a fractional row', { rowNumber: '2.5' }, 'Source row must be a whole number of at least 1.'],
    ['a blank row', { rowNumber: '  ' }, 'Source row must be a whole number of at least 1.'],
    ['a reason of spaces', { reason: '   ' }, 'A row-decision reason is required.'],
    ['a row already excluded', { rowNumber: '15' }, 'Row 15 already has a decision in this list.'],
    ['a row already restored', { kind: 'restore', rowNumber: '7' }, 'Row 7 already has a decision in this list.'],
    [
      'the row is checked before the reason',
      { rowNumber: 'x', reason: '' },
      'Source row must be a whole number of at least 1.',
    ],
  ])('refuses %s', (_name, change, message) => {
    expect(addRowDecision(recorded, form(change), 'JS', AT)).toEqual({ ok: false, message });
  });
});

describe('removing a row decision', () => {
  const three: RowDecisions = { ...recorded, userExclusions: [decision(3), decision(4), decision(5)] };

  it.each<[string, 'exclude' | 'restore', number, RowDecisions]>([
    ['the middle exclusion', 'exclude', 1, { ...three, userExclusions: [decision(3), decision(5)] }],
    ['the first exclusion', 'exclude', 0, { ...three, userExclusions: [decision(4), decision(5)] }],
    ['the only override', 'restore', 0, { ...three, structuralInclusionOverrides: [] }],
    ['an index past the end changes nothing', 'exclude', 3, three],
  ])('%s, the rest in order', (_name, kind, index, expected) => {
    expect(removeRowDecision(three, kind, index)).toEqual(expected);
  });
});

it('shows a decision as its row, reason and actor', () => {
  expect(decisionLine(decision(12))).toBe('Row 12: Duplicate posting · JS');
});
