// The five stages of the section workspace, in rail order, as the rail and every word that names
// a stage say them.
import type { StageId } from '../session/stageId';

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

/** The stage of an id; an id no stage has gives the first stage. */
export function stageEntry(id: string): StageEntry {
  return STAGES.find((entry) => entry.id === id) ?? STAGES[0];
}
