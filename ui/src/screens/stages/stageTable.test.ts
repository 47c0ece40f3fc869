import { describe, expect, it } from 'vitest';
import type { FinalisedSelectionSnapshot } from '../../api/records';
import { projectFor } from '../../testing/engagements';
import {
  STAGES,
  railDescription,
  stageEntry,
  stageReady,
  stageState,
  type Readiness,
  type StageId,
} from './stageTable';

const open = projectFor('acc-revenue', 2);
const finalised = projectFor('acc-revenue', 5, {
  status: 'finalised',
  finalisedSnapshots: [{ snapshotId: 'snap-1' } as FinalisedSelectionSnapshot],
});

const situations: [string, Readiness, Record<StageId, boolean>][] = [
  [
    'no project, though a ledger and a preview are claimed',
    { project: null, hasLedger: true, previewHeld: false },
    { project: true, risk: false, population: false, finalise: false, export: false },
  ],
  [
    'a project without a ledger',
    { project: open, hasLedger: false, previewHeld: false },
    { project: true, risk: true, population: false, finalise: false, export: false },
  ],
  [
    'a project with a ledger',
    { project: open, hasLedger: true, previewHeld: false },
    { project: true, risk: true, population: true, finalise: false, export: false },
  ],
  [
    'a paired preview held',
    { project: open, hasLedger: true, previewHeld: true },
    { project: true, risk: true, population: true, finalise: true, export: false },
  ],
  [
    'finalised snapshots, the ledger since removed',
    { project: finalised, hasLedger: false, previewHeld: false },
    { project: true, risk: true, population: false, finalise: true, export: true },
  ],
];

describe('stage readiness', () => {
  it.each(situations)('with %s', (_name, readiness, expected) => {
    const ready = Object.fromEntries(STAGES.map((entry) => [entry.id, stageReady(entry.id, readiness)]));
    expect(ready).toEqual(expected);
  });
});

describe('stageEntry', () => {
  it('finds a stage by its id and falls back to the first for an unknown one', () => {
    expect(stageEntry('finalise')).toMatchObject({ number: '04', label: 'Finalised run' });
    expect(stageEntry('nowhere')).toBe(STAGES[0]);
  });
});

describe('the export stage on the rail', () => {
  const reopened = projectFor('acc-revenue', 3, {
    status: 'reopened',
    finalisedSnapshots: [{ snapshotId: 'snap-1' } as FinalisedSelectionSnapshot],
  });
  const reopenedNeverFinalised = projectFor('acc-revenue', 2, { status: 'reopened' });
  const exportEntry = stageEntry('export');
  // The rail's word and line for export must agree with what the export stage does with the project.
  it.each([
    ['a finalised run', finalised, 'Ready', exportEntry.description],
    ['a reopened revision showing its last finalised run', reopened, 'Held', 'Finalise revision 3 to export'],
    ['a reopened project without finalised evidence', reopenedNeverFinalised, 'Locked', exportEntry.description],
    ['no project', null, 'Locked', exportEntry.description],
  ] as const)('with %s', (_name, project, state, description) => {
    const readiness: Readiness = { project, hasLedger: true, previewHeld: false };
    expect(stageState('export', readiness)).toBe(state);
    expect(railDescription(exportEntry, 'mus', project)).toBe(description);
  });

  it('holds back no other stage of a reopened revision', () => {
    const readiness: Readiness = { project: reopened, hasLedger: true, previewHeld: false };
    const states = STAGES.filter((entry) => entry.id !== 'export').map((entry) => stageState(entry.id, readiness));
    expect(states).toEqual(['Ready', 'Ready', 'Ready', 'Ready']);
  });
});
