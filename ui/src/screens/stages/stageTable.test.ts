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
    expect(railDescription(exportEntry, 'mus', readiness)).toBe(description);
  });
});

// Each stage's word and line on the rail, from the facts its own page reads: a reopened revision
// finalises only a preview built for it, and a preview set aside by an edit is to be built again.
describe('the rail says of each stage what its page says', () => {
  const reopened = projectFor('acc-revenue', 3, {
    status: 'reopened',
    finalisedSnapshots: [{ snapshotId: 'snap-1' } as FinalisedSelectionSnapshot],
  });
  const lines = (readiness: Readiness) =>
    STAGES.map((entry) => `${stageState(entry.id, readiness)} · ${railDescription(entry, 'mus', readiness)}`);
  const scope = "Ready · The section's accounts and the judgement grid";
  const method = 'Ready · Monetary-unit sampling in force; change only what differs';
  it.each<[string, Readiness, string[]]>([
    [
      'a reopened revision with nothing built',
      { project: reopened, hasLedger: true, previewHeld: false },
      [
        scope,
        method,
        'Ready · Both sides, built, reconciled and selected',
        'Held · Build both sides again to finalise revision 3',
        'Held · Finalise revision 3 to export',
      ],
    ],
    [
      'a reopened revision whose preview an edit set aside',
      { project: reopened, hasLedger: true, previewHeld: false, previewSetAside: true },
      [
        scope,
        method,
        'Rebuild · Preview set aside; build both sides again',
        'Held · Build both sides again to finalise revision 3',
        'Held · Finalise revision 3 to export',
      ],
    ],
    [
      'a reopened revision built again',
      { project: reopened, hasLedger: true, previewHeld: true, previewSetAside: false },
      [
        scope,
        method,
        'Ready · Both sides, built, reconciled and selected',
        'Ready · Immutable evidence and reopen history',
        'Held · Finalise revision 3 to export',
      ],
    ],
    [
      'a first draw whose preview an edit set aside',
      { project: open, hasLedger: true, previewHeld: false, previewSetAside: true },
      [
        scope,
        'Ready · Prefilled MUS; change only what differs',
        'Rebuild · Preview set aside; build both sides again',
        'Locked · Immutable evidence and reopen history',
        'Locked · One workbook, both sides',
      ],
    ],
    [
      'a finalised run, no preview held',
      { project: finalised, hasLedger: true, previewHeld: false },
      [
        scope,
        'Ready · Prefilled MUS; change only what differs',
        'Ready · Both sides, built, reconciled and selected',
        'Ready · Immutable evidence and reopen history',
        'Ready · One workbook, both sides',
      ],
    ],
  ])('with %s', (_name, readiness, expected) => {
    expect(lines(readiness)).toEqual(expected);
  });
});
