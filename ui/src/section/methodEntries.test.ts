import { describe, expect, it } from 'vitest';
import { projectFor, riskConfigOf, samplingPlanOf, sectionOf } from '../testing/engagements';
import {
  STARTING_METHOD,
  methodFromProject,
  sameMethodEntries,
  unsavedMethod,
  type MethodEntries,
  type MethodForm,
} from './methodEntries';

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

describe('entries a stored run carries, typed another way', () => {
  // A finalised random run: what the section's file holds.
  const methodology = { ...riskConfigOf('stored').methodology, expectedMisstatement: '10000.00', sampleSizeBasis: 'Forty items.' };
  const project = projectFor('acc-revenue', 3, {
    riskConfig: { ...riskConfigOf('stored'), methodology },
    samplingPlan: { ...samplingPlanOf('e'.repeat(64)), riskScoreTargetThreshold: 5 },
  });
  const account = sectionOf('Revenue', { project });
  const stored = methodFromProject(STARTING_METHOD, project);
  const typed = (change: Partial<MethodForm>): MethodEntries => ({ ...stored, form: { ...stored.form, ...change } });

  it.each<[string, Partial<MethodForm>, boolean]>([
    ['as loaded', {}, false],
    ['an amount with spaces between the thousands', { expectedMisstatement: '10 000.00' }, false],
    ['an amount without decimals', { expectedMisstatement: '10000' }, false],
    ['a trailing space in a narrative', { sampleSizeBasis: 'Forty items. ', assessedRiskLevel: ' stored level' }, false],
    ['a size and threshold with spaces around them', { sampleSize: ' 25 ', riskScoreTargetThreshold: '5 ' }, false],
    ['the seed with a trailing line break', { seed: `${'e'.repeat(64)}\n` }, false],
    ['an unused stratified size under random', { unassignedSampleSize: '7' }, false],
    ['another amount', { expectedMisstatement: '10 000.01' }, true],
    ['another size', { sampleSize: '26' }, true],
    ['another narrative', { sampleSizeBasis: 'Forty-one items.' }, true],
    ['a size no build takes', { sampleSize: 'twenty' }, true],
  ])('%s: unsaved %s', (_name, change, unsaved) => {
    expect(unsavedMethod(typed(change), account)).toBe(unsaved);
  });
});
