import { describe, expect, it } from 'vitest';
import { projectFor, samplingPlanOf } from '../testing/engagements';
import { STARTING_METHOD, methodFromProject, sameMethodEntries } from './methodEntries';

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
