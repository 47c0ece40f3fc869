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

/**
 * What the rail says under a stage's label, with the section's method entries as they stand and,
 * for the export stage, the revision its export waits on.
 */
export function railDescription(entry: StageEntry, method: MethodChoice, project: AuditProject | null = null): string {
  if (entry.id === 'risk') return METHOD_IN_FORCE[method];
  const held = entry.id === 'export' ? exportHeldFor(project) : null;
  return held === null ? entry.description : `Finalise revision ${held} to export`;
}

/** What the readiness of the stages depends on. */
export interface Readiness {
  readonly project: AuditProject | null;
  /** Whether the engagement holds a reference to a stored ledger. */
  readonly hasLedger: boolean;
  /** Whether a paired preview of the project is held. */
  readonly previewHeld: boolean;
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
 * A stage's state as the rail says it. The export stage of a reopened revision opens, to show the
 * last finalised run, yet exports nothing until the revision is finalised: it is held, not ready.
 */
export type StageState = 'Ready' | 'Locked' | 'Held';

export function stageState(id: StageId, readiness: Readiness): StageState {
  if (!stageReady(id, readiness)) return 'Locked';
  return id === 'export' && exportHeldFor(readiness.project) !== null ? 'Held' : 'Ready';
}
