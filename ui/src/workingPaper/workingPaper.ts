// Which workbook the working paper is: always the project's last finalised snapshot, alone or
// with the other side finalised with it, laid out from the figures the native side derives of it
// (the sides the pair skipped included).

import { WorkbookError } from './cells';
import { buildSelectionWorkbookModel, systemClock, type Clock } from './model';
import type { DesktopApi } from '../api/desktopApi';
import type {
  AuditProject,
  FinalisedSelectionSnapshot,
  PaperSideFigures,
  SkippedSide,
  WorkingPaperFigures,
} from '../api/records';
import { writePairedSelectionWorkbook, writeSelectionWorkbook, type SideName, type WorkbookSide } from './writer';

export interface SnapshotSide {
  side: SideName;
  snapshot: FinalisedSelectionSnapshot;
}

export type WorkingPaperSnapshots =
  | { kind: 'single'; snapshot: FinalisedSelectionSnapshot }
  | { kind: 'paired'; pairId: string; sides: SnapshotSide[] };

/** The side a snapshot samples; a run over every line of the section samples no one side. */
export function sideOf(snapshot: FinalisedSelectionSnapshot): SideName {
  const scope = snapshot.populationDefinition.signScope;
  return scope === 'credits' ? 'Credits' : scope === 'all' ? 'All lines' : 'Debits';
}

/**
 * A pair id can come back after a reopening, so the snapshots sharing it may belong to two
 * finalisations; one finalisation stamps both sides alike, which tells them apart.
 */
export function pairedSideRefusal(side: FinalisedSelectionSnapshot, last: FinalisedSelectionSnapshot): string | null {
  if (side.sampleRun.finalisedAt === last.sampleRun.finalisedAt) return null;
  return (
    `The ${sideOf(side)} run ${side.sampleRun.runId} shares pair ${last.pairId ?? ''} with the latest run but was ` +
    `finalised at ${side.sampleRun.finalisedAt}, not ${last.sampleRun.finalisedAt}: it belongs to an earlier ` +
    'finalisation. Reopen the section and finalise both sides again.'
  );
}

/** The last snapshot finalised, or none. */
export function latestSnapshot(project: AuditProject | null): FinalisedSelectionSnapshot | null {
  return project?.finalisedSnapshots.at(-1) ?? null;
}

export function workingPaperSnapshots(project: AuditProject): WorkingPaperSnapshots {
  const snapshots = project.finalisedSnapshots;
  const last = latestSnapshot(project);
  if (!last) throw new WorkbookError('Finalise a selection before exporting its working paper.');
  const pairId = last.pairId;
  if (pairId === null || pairId === undefined || pairId === '') return { kind: 'single', snapshot: last };
  const sides = snapshots
    .filter((snapshot) => snapshot.pairId === pairId)
    .map((snapshot) => ({ side: sideOf(snapshot), snapshot }));
  return { kind: 'paired', pairId, sides };
}

/** Where the paper's figures come from: the native command that derives them of the latest run. */
export type FiguresSource = Pick<DesktopApi, 'deriveWorkingPaperFigures'>;

/** The figures the native side derives of the project's latest finalisation. */
export function fetchWorkingPaperFigures(api: FiguresSource, project: AuditProject): Promise<WorkingPaperFigures> {
  return api.deriveWorkingPaperFigures(project);
}

/** One snapshot's figures, or the refusal to build a paper the figures do not cover. */
export function sideFigures(figures: WorkingPaperFigures, snapshot: FinalisedSelectionSnapshot): PaperSideFigures {
  const found = figures.sides.find((side) => side.snapshotId === snapshot.snapshotId);
  if (found === undefined) {
    throw new WorkbookError(
      `No figures were derived for run ${snapshot.sampleRun.runId}; export the working paper again.`,
    );
  }
  return found;
}

/**
 * The models a working paper prints: one side for a single run (`pairId` null), or each side of its
 * pair with the sides the pair did not sample.
 */
export interface WorkingPaperModels {
  pairId: string | null;
  sides: WorkbookSide[];
  skippedSides: SkippedSide[];
}

/**
 * Fresh models of the latest run laid out from its figures, stamped by the clock; a side of an
 * earlier finalisation is refused.
 */
export function workingPaperModels(
  project: AuditProject,
  figures: WorkingPaperFigures,
  clock: Clock = systemClock,
): WorkingPaperModels {
  const chosen = workingPaperSnapshots(project);
  if (chosen.kind === 'single') {
    const { snapshot } = chosen;
    return {
      pairId: null,
      sides: [{ side: sideOf(snapshot), model: buildSelectionWorkbookModel(project, snapshot, sideFigures(figures, snapshot), clock) }],
      skippedSides: [],
    };
  }
  const last = latestSnapshot(project)!;
  for (const { snapshot } of chosen.sides) {
    const refusal = pairedSideRefusal(snapshot, last);
    if (refusal) throw new WorkbookError(refusal);
  }
  const sides = chosen.sides.map(({ side, snapshot }) => ({
    side,
    model: buildSelectionWorkbookModel(project, snapshot, sideFigures(figures, snapshot), clock),
  }));
  return { pairId: chosen.pairId, sides, skippedSides: [...figures.skippedSides] };
}

/** The working paper's bytes from its models. */
export function writeWorkingPaper(models: WorkingPaperModels): Promise<Uint8Array> {
  if (models.pairId === null) return writeSelectionWorkbook(models.sides[0]!.model);
  return writePairedSelectionWorkbook(models.sides, { pairId: models.pairId, skippedSides: [...models.skippedSides] });
}

/** The working paper's bytes, with the figures fetched afresh and fresh models stamped by the clock. */
export async function buildWorkingPaper(
  api: FiguresSource,
  project: AuditProject,
  clock: Clock = systemClock,
): Promise<Uint8Array> {
  // The latest snapshot is required before the native side is asked anything.
  workingPaperSnapshots(project);
  return writeWorkingPaper(workingPaperModels(project, await fetchWorkingPaperFigures(api, project), clock));
}
