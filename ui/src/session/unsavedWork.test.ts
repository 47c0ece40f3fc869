import { describe, expect, it } from 'vitest';
import { projectFor, samplingPlanOf } from '../testing/engagements';
import {
  MUS_BASIS,
  STARTING_METHOD,
  STARTING_METHOD_FORM,
  methodFromProject,
  sameMethodEntries,
  withMethod,
  type MethodChoice,
} from './methodMemory';
import { leaveLabel, leavingText } from './unsavedWork';

describe('the sample-size basis when the method changes', () => {
  const form = (method: MethodChoice, sampleSizeBasis: string) => ({ ...STARTING_METHOD_FORM, method, sampleSizeBasis });
  it.each([
    ['the untouched prefill, to random', form('mus', MUS_BASIS), 'random', false, ''],
    ['the untouched prefill, to stratified', form('mus', MUS_BASIS), 'stratified', false, ''],
    ['an emptied field, back to MUS', form('random', ''), 'mus', false, MUS_BASIS],
    ['spaces only, back to MUS', form('random', '  '), 'mus', false, MUS_BASIS],
    ['a basis the user wrote, to MUS', form('random', 'Forty items, firm table 3.'), 'mus', false, 'Forty items, firm table 3.'],
    ['a basis the user wrote, to stratified', form('random', 'Forty items.'), 'stratified', false, 'Forty items.'],
    ['the prefill read from a stored project, to random', form('mus', MUS_BASIS), 'random', true, MUS_BASIS],
    ['an empty stored basis, to MUS', form('random', ''), 'mus', true, ''],
  ] as const)('%s', (_name, held, method, loaded, basis) => {
    expect(withMethod(held, method, loaded)).toEqual({ ...held, method, sampleSizeBasis: basis });
  });
});

describe('the question before unsaved entries go', () => {
  it.each([
    [
      { kind: 'close', sections: ['Revenue'] },
      'Revenue holds method entries (method, sizes, seed, narrative, rules, strata or manual additions) that no finalised run carries. They are kept only in this window; closing the window loses them.',
      'Close and lose them',
    ],
    [
      { kind: 'open', sections: ['Revenue', 'Repairs', 'Payroll'] },
      'Revenue, Repairs and Payroll hold method entries (method, sizes, seed, narrative, rules, strata or manual additions) that no finalised run carries. They are kept only in this window; opening another engagement loses them.',
      'Open another engagement and lose them',
    ],
  ] as const)('names the sections: %j', (question, text, leave) => {
    expect([leavingText(question), leaveLabel(question.kind)]).toEqual([text, leave]);
  });
});

describe('a stored paired run’s manual additions', () => {
  const added = (unitId: string) => ({ unitId, actor: 'JS', reason: 'Dispute', addedAt: '2026-03-01T10:00:00.000Z' });
  const planWith = (...unitIds: string[]) => ({ ...samplingPlanOf('e'.repeat(64)), manualAdditions: unitIds.map(added) });
  const snapshot = (pairId: string | null, ...unitIds: string[]) => ({ pairId, samplingPlan: planWith(...unitIds) });

  it.each([
    ['gathered from both sides of the latest pair', [snapshot('Q3', 'old'), snapshot('Q4', 'D-1'), snapshot('Q4', 'C-2')], ['D-1', 'C-2']],
    ['the plan’s own after a single run', [snapshot(null, 'C-2')], ['C-2']],
  ])('are %s', (_name, finalisedSnapshots, unitIds) => {
    const project = projectFor('acc-revenue', 3, { samplingPlan: planWith('C-2'), finalisedSnapshots });
    const loaded = methodFromProject(STARTING_METHOD, project);
    expect(loaded.manualAdditions.map((addition) => addition.unitId)).toEqual(unitIds);
    // Entered in another order, they are the same entries.
    const entered = { ...loaded, manualAdditions: [...loaded.manualAdditions].reverse() };
    expect(sameMethodEntries(entered, loaded)).toBe(true);
  });
});
