// Which workbook the working paper is: always the project's last finalised snapshot, alone or
// with the other side finalised with it.

import { WorkbookError } from './cells';
import { buildSelectionWorkbookModel, systemClock, type Clock } from './model';
import type { AuditProject, FinalisedSelectionSnapshot, SkippedSide } from '../api/records';
import { writePairedSelectionWorkbook, writeSelectionWorkbook, type SideName, type WorkbookSide } from './writer';

export interface SnapshotSide {
  side: SideName;
  snapshot: FinalisedSelectionSnapshot;
}

export type WorkingPaperSnapshots =
  | { kind: 'single'; snapshot: FinalisedSelectionSnapshot }
  | { kind: 'paired'; pairId: string; sides: SnapshotSide[] };

export function sideOf(snapshot: FinalisedSelectionSnapshot): SideName {
  return snapshot.populationDefinition.signScope === 'credits' ? 'Credits' : 'Debits';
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

/** Both sides of a paired run, in the order the paired commands take them. */
export const PAIRED_SIDES: readonly SideName[] = ['Debits', 'Credits'];

/**
 * Why the paired commands skipped a side, in their words. A side's definition always carries its
 * sign scope, and a population left empty under a sign scope is reported by that side alone (never
 * by the account codes), so the side fixes the text and the import need not be read again.
 */
export function skippedSideReason(side: SideName): string {
  const scope = side === 'Credits' ? 'credits only' : 'debits only';
  return (
    `No ${side} population: No eligible row carries a movement on the ${scope} side for these accounts. ` +
    'An empty population would sample nothing and read as a clean result.'
  );
}

/**
 * The sides the latest paired run did not sample, read from the stored project so that one
 * finalised pair gives the same paper and packet whatever the page has done since it was loaded.
 * A paired finalisation stores one snapshot per side it sampled, and skips a side only when its
 * population is empty, so a side the finalisation lacks was skipped for that reason. Snapshots of
 * an earlier finalisation under the same pair id are not this run's sides.
 */
export function skippedSidesOf(project: AuditProject | null): SkippedSide[] {
  const last = latestSnapshot(project);
  if (project === null || !last?.pairId) return [];
  const sampled = new Set(
    project.finalisedSnapshots
      .filter((snapshot) => snapshot.pairId === last.pairId && pairedSideRefusal(snapshot, last) === null)
      .map(sideOf),
  );
  return PAIRED_SIDES.filter((side) => !sampled.has(side)).map((side) => ({ side, reason: skippedSideReason(side) }));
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

/** Fresh models of the latest run, stamped by the clock; a side of an earlier finalisation is refused. */
export function workingPaperModels(project: AuditProject, clock: Clock = systemClock): WorkingPaperModels {
  const chosen = workingPaperSnapshots(project);
  if (chosen.kind === 'single') {
    const { snapshot } = chosen;
    return {
      pairId: null,
      sides: [{ side: sideOf(snapshot), model: buildSelectionWorkbookModel(project, snapshot, clock) }],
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
    model: buildSelectionWorkbookModel(project, snapshot, clock),
  }));
  return { pairId: chosen.pairId, sides, skippedSides: skippedSidesOf(project) };
}

/** The working paper's bytes from its models. */
export function writeWorkingPaper(models: WorkingPaperModels): Promise<Uint8Array> {
  if (models.pairId === null) return writeSelectionWorkbook(models.sides[0]!.model);
  return writePairedSelectionWorkbook(models.sides, { pairId: models.pairId, skippedSides: [...models.skippedSides] });
}

/** The working paper's bytes, with fresh models stamped by the clock. */
export async function buildWorkingPaper(project: AuditProject, clock: Clock = systemClock): Promise<Uint8Array> {
  return writeWorkingPaper(workingPaperModels(project, clock));
}
