// The five stages of the section workspace, in rail order, and when each may be worked: a stage
// is locked until the evidence it builds on exists, so the rail never lets work skip ahead of it.
import type { AuditProject } from '../../api/records';
import { exportHeldFor } from '../../section/exportHold';
import type { MethodChoice } from '../../section/methodEntries';
import { STAGES, stageEntry, type StageEntry } from '../../section/stages';
import type { StageId } from '../../session/stageId';

export { STAGES, stageEntry };
export type { StageEntry, StageId };

/** The method stage's line names the method in force, so a switch away from the prefill reads as made. */
const METHOD_IN_FORCE: Record<MethodChoice, string> = {
  mus: 'Prefilled MUS; change only what differs',
  random: 'Random selection in force; change only what differs',
  stratified: 'Stratified random selection in force; change only what differs',
};

/** What the readiness of the stages depends on. */
export interface Readiness {
  readonly project: AuditProject | null;
  /** Whether the engagement holds a reference to a stored ledger. */
  readonly hasLedger: boolean;
  /** Whether a paired preview of the project is held. */
  readonly previewHeld: boolean;
  /** Whether the last paired preview held was set aside by an edit and none is held since. */
  readonly previewSetAside?: boolean;
}

/**
 * The open revision whose finalisation waits on a build: a reopened revision shows its last
 * finalised run on the finalised-run stage, yet finalises only a paired preview, and holds none
 * until both sides are built again. Null otherwise.
 */
function finaliseHeldFor(readiness: Readiness): number | null {
  const { project } = readiness;
  return project !== null && project.status !== 'finalised' && project.finalisedSnapshots.length > 0 &&
    !readiness.previewHeld
    ? project.revision
    : null;
}

/** The populations stage after an edit set its preview aside: what it built stands no more. */
const previewSetAsideOn = (readiness: Readiness) => readiness.previewSetAside === true && !readiness.previewHeld;

/**
 * What the rail says under a stage's label, with the section's method entries as they stand and
 * what the stage's own page says: the preview set aside, the finalisation or the export waiting.
 */
export function railDescription(entry: StageEntry, method: MethodChoice, readiness: Readiness): string {
  switch (entry.id) {
    case 'risk':
      // A reopened revision starts from the method it was finalised with, not from the prefill.
      return method === 'mus' && readiness.project?.status === 'reopened'
        ? 'Monetary-unit sampling in force; change only what differs'
        : METHOD_IN_FORCE[method];
    case 'population':
      return previewSetAsideOn(readiness) ? 'Preview set aside; build both sides again' : entry.description;
    case 'finalise': {
      const held = finaliseHeldFor(readiness);
      return held === null ? entry.description : `Build both sides again to finalise revision ${held}`;
    }
    case 'export': {
      const held = exportHeldFor(readiness.project);
      return held === null ? entry.description : `Finalise revision ${held} to export`;
    }
    default:
      return entry.description;
  }
}

export function stageReady(id: StageId, readiness: Readiness): boolean {
  const { project } = readiness;
  const finalised = project !== null && project.finalisedSnapshots.length > 0;
  switch (id) {
    case 'project':
      return true;
    case 'risk':
      return project !== null;
    case 'population':
      return project !== null && readiness.hasLedger;
    case 'finalise':
      return readiness.previewHeld || finalised;
    case 'export':
      return finalised;
  }
}

/**
 * A stage's state as the rail says it, from the same facts as the stage's own page. A stage that
 * opens to show the last finalised run but cannot do its work until an earlier stage's is done
 * again is held, not ready: the finalised-run stage of a reopened revision with no preview, the
 * export stage of a reopened revision. The populations stage whose preview an edit set aside is
 * to be rebuilt.
 */
export type StageState = 'Ready' | 'Locked' | 'Held' | 'Rebuild';

export function stageState(id: StageId, readiness: Readiness): StageState {
  if (!stageReady(id, readiness)) return 'Locked';
  if (id === 'population' && previewSetAsideOn(readiness)) return 'Rebuild';
  if (id === 'finalise' && finaliseHeldFor(readiness) !== null) return 'Held';
  return id === 'export' && exportHeldFor(readiness.project) !== null ? 'Held' : 'Ready';
}
