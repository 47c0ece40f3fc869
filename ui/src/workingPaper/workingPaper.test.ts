import { describe, expect, it } from 'vitest';
import type { FinalisedSelectionSnapshot, WorkingPaperFigures } from '../api/records';
import { fixtureFigures, pairedStratifiedProject, paperFiguresOf, projectOf } from '../testing/fixtures';
import { buildWorkingPaper, workingPaperModels, type FiguresSource } from './workingPaper';

const clock = () => new Date('2025-03-05T12:00:00.000Z');

/** The debit side of the fixture pair, taken to the other side or into another finalisation. */
function debitSide(change: { signScope?: 'debits' | 'credits'; finalisedAt?: string; runId?: string } = {}): FinalisedSelectionSnapshot {
  const snapshot = pairedStratifiedProject().project.finalisedSnapshots[0]!;
  const runId = change.runId ?? snapshot.sampleRun.runId;
  return {
    ...snapshot,
    snapshotId: `audit-snapshot:${runId}`,
    populationDefinition: { ...snapshot.populationDefinition, signScope: change.signScope ?? 'debits' },
    sampleRun: { ...snapshot.sampleRun, runId, finalisedAt: change.finalisedAt ?? snapshot.sampleRun.finalisedAt },
  };
}

describe('the paper of a pair, laid out from the figures the native side derived', () => {
  it('prints the sides the figures say the pair skipped, in their words', () => {
    const { project, skippedSides } = pairedStratifiedProject();
    const skipped = [{ side: 'Debits', reason: 'As the native side says it.' }, ...skippedSides];
    const models = workingPaperModels(project, { ...paperFiguresOf(project), skippedSides: skipped }, clock);
    expect(models.skippedSides).toEqual(skipped);
    expect(models.sides.map(({ side, model }) => [side, model.selectionMemo.runId])).toEqual([['Debits', 'RUN-DR-7']]);
  });

  it('gives each side the figures of its own snapshot, whatever order they come in', () => {
    const project = projectOf([debitSide(), debitSide({ signScope: 'credits', runId: 'RUN-CR-7' })]);
    const figures = paperFiguresOf(project);
    const [debits, credits] = figures.sides;
    credits!.overall = { ...credits!.overall, eligibleItems: 1 };
    const models = workingPaperModels(project, { ...figures, sides: [credits!, debits!] }, clock);
    expect(models.sides.map(({ side, model }) => [side, model.populationSummary[0]!.eligibleItems])).toEqual([
      ['Debits', 2],
      ['Credits', 1],
    ]);
  });

  it('refuses a side the figures do not cover', () => {
    const project = projectOf([debitSide(), debitSide({ signScope: 'credits', runId: 'RUN-CR-7' })]);
    const figures = paperFiguresOf(project);
    expect(() => workingPaperModels(project, { ...figures, sides: figures.sides.slice(0, 1) }, clock)).toThrow(
      'No figures were derived for run RUN-CR-7; export the working paper again.',
    );
  });

  it('refuses a side of an earlier finalisation under a pair id used again', () => {
    const project = projectOf([debitSide(), debitSide({ signScope: 'credits', runId: 'RUN-CR-7' }), debitSide({ finalisedAt: '2025-04-01T08:00:00Z', runId: 'RUN-DR-8' })]);
    expect(() => workingPaperModels(project, paperFiguresOf(project), clock)).toThrow(
      'The Debits run RUN-DR-7 shares pair PAIR-1 with the latest run but was finalised at 2025-03-04T09:30:15.123456789Z, not 2025-04-01T08:00:00Z',
    );
  });
});

describe('building the paper', () => {
  it('asks the native side for the figures of the project it prints', async () => {
    const { project } = pairedStratifiedProject();
    const asked: unknown[] = [];
    const api: FiguresSource = {
      deriveWorkingPaperFigures: async (given) => {
        asked.push(given);
        return fixtureFigures.deriveWorkingPaperFigures(given);
      },
    };
    expect((await buildWorkingPaper(api, project, clock)).length).toBeGreaterThan(0);
    expect(asked).toEqual([project]);
  });

  it('asks nothing of a project with no finalised run, and stops where the native side refuses', async () => {
    const { project } = pairedStratifiedProject();
    const never: FiguresSource = {
      deriveWorkingPaperFigures: () => Promise.reject(new Error('not to be asked')),
    };
    await expect(buildWorkingPaper(never, { ...project, finalisedSnapshots: [] }, clock)).rejects.toThrow(
      'Finalise a selection before exporting its working paper.',
    );
    const refusing: FiguresSource = {
      deriveWorkingPaperFigures: (): Promise<WorkingPaperFigures> => Promise.reject(new Error('The figures could not be derived.')),
    };
    await expect(buildWorkingPaper(refusing, project, clock)).rejects.toThrow('The figures could not be derived.');
  });
});
