// The five stages of the section workspace, in rail order, and when each may be worked: a stage
// is locked until the evidence it builds on exists, so the rail never lets work skip ahead of it.
import type { AuditProject } from '../../api/records';
import { exportHeldFor } from '../../section/exportHold';
import type { MethodChoice } from '../../section/methodEntries';
import type { StageId } from '../../session/stageId';

export type { StageId };

export interface StageEntry {
  readonly id: StageId;
  /** Two digits, as the rail shows it: "01". */
  readonly number: string;
  readonly label: string;
  readonly description: string;
}

export const STAGES: readonly StageEntry[] = [
  { id: 'project', number: '01', label: 'Scope & risk', description: "The section's accounts and the judgement grid" },
  { id: 'risk', number: '02', label: 'Method & rules', description: 'Prefilled MUS; change only what differs' },
  {
    id: 'population',
    number: '03',
    label: 'Populations & preview',
    description: 'Both sides, built, reconciled and selected',
  },
  { id: 'finalise', number: '04', label: 'Finalised run', description: 'Immutable evidence and reopen history' },
  { id: 'export', number: '05', label: 'Export', description: 'One workbook, both sides' },
];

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

/** The stage of an id; an id no stage has gives the first stage. */
export function stageEntry(id: string): StageEntry {
  return STAGES.find((entry) => entry.id === id) ?? STAGES[0];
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
