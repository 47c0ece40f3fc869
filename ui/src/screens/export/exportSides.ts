// What the export stage shows of the latest finalised run: each side's selected items, adapted
// through the same model the working paper prints from, or why that side cannot be shown.
import type { AuditProject, FinalisedSelectionSnapshot } from '../../api/records';
import { sumDecimals } from '../../lib/decimal';
import { buildSelectionWorkbookModel, type Clock, type SelectedItem } from '../../workingPaper/model';
import { latestSnapshot, pairedSideRefusal, sideOf, workingPaperSnapshots } from '../../workingPaper/workingPaper';
import type { SideName } from '../../workingPaper/writer';
import { indexItems, type SearchIndex } from './sampleSearch';

export type ExportSide =
  | {
      readonly side: SideName;
      readonly ok: true;
      readonly items: readonly SelectedItem[];
      /** The exact sum of the items' amounts. */
      readonly total: string;
      readonly index: SearchIndex;
    }
  | { readonly side: SideName; readonly ok: false; readonly message: string };

function sideOfSnapshot(
  project: AuditProject,
  snapshot: FinalisedSelectionSnapshot,
  last: FinalisedSelectionSnapshot | null,
  clock: Clock,
): ExportSide {
  const side = sideOf(snapshot);
  try {
    // A snapshot sharing the pair id but finalised another time is not part of this run.
    const refusal = last === null ? null : pairedSideRefusal(snapshot, last);
    if (refusal !== null) return { side, ok: false, message: refusal };
    const items = buildSelectionWorkbookModel(project, snapshot, clock).selectedItems;
    return { side, ok: true, items, total: sumDecimals(items.map((item) => item.amount)), index: indexItems(items) };
  } catch (thrown) {
    return { side, ok: false, message: thrown instanceof Error ? thrown.message : String(thrown) };
  }
}

/** The sides of the latest run in stored order: the last snapshot alone, or every one of its pair. */
export function exportSides(project: AuditProject | null, clock: Clock): ExportSide[] {
  const last = latestSnapshot(project);
  if (project === null || last === null) return [];
  const chosen = workingPaperSnapshots(project);
  if (chosen.kind === 'single') return [sideOfSnapshot(project, chosen.snapshot, null, clock)];
  return chosen.sides.map(({ snapshot }) => sideOfSnapshot(project, snapshot, last, clock));
}

/** The name the save dialog suggests: the project id and the revision of the latest run. */
export function suggestedName(project: AuditProject, latest: FinalisedSelectionSnapshot): string {
  return `${project.projectId}-selection-run-${latest.sampleRun.revision}.xlsx`;
}
