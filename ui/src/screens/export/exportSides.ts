// What the export stage shows of the latest finalised run: each side's selected items, as the
// working paper lists them, or why that side cannot be shown.
import type { AuditProject, FinalisedSelectionSnapshot } from '../../api/records';
import { sumDecimals } from '../../lib/decimal';
import { selectedItemsOf, type SelectedItem } from '../../workingPaper/model';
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

function sideOfSnapshot(snapshot: FinalisedSelectionSnapshot, last: FinalisedSelectionSnapshot | null): ExportSide {
  const side = sideOf(snapshot);
  try {
    // A snapshot sharing the pair id but finalised another time is not part of this run.
    const refusal = last === null ? null : pairedSideRefusal(snapshot, last);
    if (refusal !== null) return { side, ok: false, message: refusal };
    const items = selectedItemsOf(snapshot);
    return { side, ok: true, items, total: sumDecimals(items.map((item) => item.amount)), index: indexItems(items) };
  } catch (thrown) {
    return { side, ok: false, message: thrown instanceof Error ? thrown.message : String(thrown) };
  }
}

/** The sides of the latest run in stored order: the last snapshot alone, or every one of its pair. */
export function exportSides(project: AuditProject | null): ExportSide[] {
  const last = latestSnapshot(project);
  if (project === null || last === null) return [];
  const chosen = workingPaperSnapshots(project);
  if (chosen.kind === 'single') return [sideOfSnapshot(chosen.snapshot, null)];
  return chosen.sides.map(({ snapshot }) => sideOfSnapshot(snapshot, last));
}

/** The name the save dialog suggests: the project id and the revision of the latest run. */
export function suggestedName(project: AuditProject, latest: FinalisedSelectionSnapshot): string {
  return `${project.projectId}-selection-run-${latest.sampleRun.revision}.xlsx`;
}
