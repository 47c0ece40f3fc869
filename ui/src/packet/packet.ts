// The sample packet: the finalised selection as JSON, one working-paper model per side. Its bytes
// are fixed: members in this order, two-space indent, UTF-8 as it stands, one final line feed.

import { buildSelectionWorkbookModel, systemClock, type Clock, type SelectionWorkbookModel } from '../workingPaper/model';
import type { AuditProject, SkippedSide, WorkingPaperFigures } from '../api/records';
import { latestSnapshot, pairedSideRefusal, sideFigures, sideOf, type SnapshotSide } from '../workingPaper/workingPaper';
import type { SideName } from '../workingPaper/writer';

export const AUDIT_SAMPLE_SCHEMA = 'zelvik.auditSample.v1';

export interface PacketSide {
  side: SideName;
  workbook: SelectionWorkbookModel;
}

export interface AuditSamplePacket {
  schema: typeof AUDIT_SAMPLE_SCHEMA;
  exportedAt: string;
  pairId: string | null;
  skippedSides: SkippedSide[];
  sides: PacketSide[];
}

export function buildAuditSamplePacket(
  exportedAt: string,
  pairId: string | null,
  skippedSides: readonly SkippedSide[],
  sides: readonly PacketSide[],
): AuditSamplePacket {
  return { schema: AUDIT_SAMPLE_SCHEMA, exportedAt, pairId, skippedSides: [...skippedSides], sides: [...sides] };
}

export function encodeAuditSamplePacket(packet: AuditSamplePacket): Uint8Array {
  return new TextEncoder().encode(`${JSON.stringify(packet, null, 2)}\n`);
}

/** What a packet says of the latest run, apart from when it was exported. */
export interface PacketRun {
  pairId: string | null;
  skippedSides: SkippedSide[];
  sides: PacketSide[];
}

/**
 * The packet's sides of a project, laid out from the figures of its latest finalisation: the last
 * snapshot, or every snapshot of its pair, with the sides that pair did not sample. A side whose
 * model cannot be built is left out (the export stage shows why).
 */
export function packetSides(project: AuditProject, figures: WorkingPaperFigures, clock: Clock = systemClock): PacketRun {
  const snapshots = project.finalisedSnapshots;
  const last = latestSnapshot(project);
  if (!last) return { pairId: null, skippedSides: [], sides: [] };
  const pairId = last.pairId ? last.pairId : null;
  const chosen: SnapshotSide[] = (pairId === null ? [last] : snapshots.filter((s) => s.pairId === pairId)).map(
    (snapshot) => ({ side: sideOf(snapshot), snapshot }),
  );
  const sides: PacketSide[] = [];
  for (const { side, snapshot } of chosen) {
    if (pairId !== null && pairedSideRefusal(snapshot, last)) continue;
    try {
      sides.push({ side, workbook: buildSelectionWorkbookModel(project, snapshot, sideFigures(figures, snapshot), clock) });
    } catch {
      // left out: the export stage reports this side's error when it builds the workbook
    }
  }
  return { pairId: last.pairId ?? null, skippedSides: [...figures.skippedSides], sides };
}
