import { describe, expect, it } from 'vitest';
import type { AuditProject, FinalisedSelectionSnapshot } from '../api/records';
import { monetaryUnitProject, pairedStratifiedProject, projectOf } from '../testing/fixtures';
import { skippedSidesOf, workingPaperModels } from './workingPaper';

const clock = () => new Date('2025-03-05T12:00:00.000Z');
const NO_CREDITS =
  'No Credits population: No eligible row carries a movement on the credits only side for these accounts. ' +
  'An empty population would sample nothing and read as a clean result.';
const NO_DEBITS =
  'No Debits population: No eligible row carries a movement on the debits only side for these accounts. ' +
  'An empty population would sample nothing and read as a clean result.';

/** The debit side of the fixture pair, taken to the other side or into another finalisation. */
function debitSide(
  change: { signScope?: 'debits' | 'credits'; finalisedAt?: string; runId?: string } = {},
): FinalisedSelectionSnapshot {
  const snapshot = pairedStratifiedProject().project.finalisedSnapshots[0]!;
  return {
    ...snapshot,
    populationDefinition: { ...snapshot.populationDefinition, signScope: change.signScope ?? 'debits' },
    sampleRun: {
      ...snapshot.sampleRun,
      runId: change.runId ?? snapshot.sampleRun.runId,
      finalisedAt: change.finalisedAt ?? snapshot.sampleRun.finalisedAt,
    },
  };
}

describe('the sides a finalised pair did not sample, read from the stored project', () => {
  const LATER = '2025-04-01T08:00:00Z';
  it.each<[string, () => AuditProject, { side: string; reason: string }[]]>([
    ['a single run', () => monetaryUnitProject(), []],
    ['a pair without snapshots', () => ({ ...projectOf([debitSide()]), finalisedSnapshots: [] }), []],
    ['a pair of both sides', () => projectOf([debitSide(), debitSide({ signScope: 'credits' })]), []],
    ['a pair of its debit side only', () => pairedStratifiedProject().project, [{ side: 'Credits', reason: NO_CREDITS }]],
    ['a pair of its credit side only', () => projectOf([debitSide({ signScope: 'credits' })]), [{ side: 'Debits', reason: NO_DEBITS }]],
    [
      // The earlier finalisation's credit side shares the pair id but is not this run's.
      'a pair id used again by a finalisation of the debit side only',
      () => projectOf([debitSide(), debitSide({ signScope: 'credits' }), debitSide({ finalisedAt: LATER, runId: 'RUN-DR-8' })]),
      [{ side: 'Credits', reason: NO_CREDITS }],
    ],
  ])('for %s', (_, project, expected) => {
    expect(skippedSidesOf(project())).toEqual(expected);
  });

  it('gives the reason the paired finalisation reported, and hands it to the paper', () => {
    const { project, skippedSides } = pairedStratifiedProject();
    expect(skippedSidesOf(project)).toEqual(skippedSides);
    expect(workingPaperModels(project, clock).skippedSides).toEqual(skippedSides);
  });
});
