// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { act, cleanup, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { DesktopError } from '../../api/desktopError';
import type {
  AuditProject,
  FinalisedSelectionSnapshot,
  PairedFinalisationResult,
  ProjectCommandResult,
  SkippedSide,
} from '../../api/records';
import type { FakeScript } from '../../api/testing/fakeApi';
import type { HeldPreview, Session } from '../../session/session';
import {
  DETAILS,
  engagementOf,
  heldPreviewOf,
  projectFor,
  riskConfigOf,
  samplingPlanOf,
  saved,
  sectionOf,
  sideDefinition,
} from '../../testing/engagements';
import { monetaryUnitProject } from '../../testing/fixtures';
import { renderWithSession } from '../../testing/renderWithSession';
import { FinaliseStage } from './FinaliseStage';
import { FACTS_MOVED } from '../../session/engagementFacts';
import { previewSetAside } from '../../session/session';
import { FINALISED_NOTICE, NEEDS_PREVIEW, REOPENED_NOTICE } from './finaliseRules';
import { SKIPPED_SIDES, TICKED_CODES } from '../../section/sectionMemory';
import { sliceOf } from '../../session/session';

afterEach(cleanup);

const PATH = '/papers/audit-engagement.json';
const SECTION = sectionOf('Revenue');
const EVIDENCE_NOTICE =
  'Zelvik records population and selection evidence only. It does not conclude that an assertion is satisfied or that the population is complete.';

/** A section's project built but not finalised; its preparer is JS. */
const draft = (change: Record<string, unknown> = {}) => projectFor('acc-revenue', 4, change);

/** What a build left for `project`: definitions and records no fresh build from the defaults would give. */
function builtPreview(project: AuditProject): HeldPreview {
  return {
    ...heldPreviewOf(project),
    debitDefinition: sideDefinition('debits', ['4000', '4100']),
    creditDefinition: sideDefinition('credits', ['4000', '4100']),
    riskConfig: riskConfigOf('built'),
    samplingPlan: samplingPlanOf('9'.repeat(64), { method: 'random', requestedSize: 7 }),
  };
}

interface Setup {
  project?: AuditProject;
  /** Whether a build's preview of the project is held (true unless said). */
  preview?: boolean;
  script?: FakeScript;
  available?: boolean;
}

function show(setup: Setup = {}) {
  const project = setup.project ?? draft();
  const rendered = renderWithSession(<FinaliseStage />, {
    script: {
      setAccountProject: (engagement) => ({ ...engagement, revision: engagement.revision + 1 }),
      saveEngagement: saved(PATH),
      ...setup.script,
    },
    documents: { engagement: engagementOf(3, [SECTION]), engagementPath: PATH },
    view: 'stages',
    available: setup.available,
  });
  const preview = builtPreview(project);
  act(() => {
    rendered.session.enterSection(SECTION, project);
    if (setup.preview ?? true) rendered.session.replace({ preview });
    rendered.session.update({ stage: 'finalise' });
  });
  return { ...rendered, project, preview };
}

/** Lets an action with a busy label run to its end, the engagement's save included. */
async function finish(session: Session) {
  await act(() => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
  await waitFor(() => expect(session.getState().busy).toBeNull());
  await act(() => session.savesSettled());
}

const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const field = (label: string) => screen.getByRole('textbox', { name: new RegExp(`^${label}`) }) as HTMLInputElement;
const heading = () => screen.getByRole('heading', { level: 2, name: 'Finalise or reopen the paired run' });

async function typeInto(label: string, text: string) {
  await userEvent.clear(field(label));
  if (text !== '') await userEvent.type(field(label), text);
}

function finalised(project: AuditProject, skippedSides: SkippedSide[] = [], notice = ''): PairedFinalisationResult {
  return { outcome: { skippedSides }, workspace: { project, validationIssues: [], notice } };
}

const result = (project: AuditProject, notice = ''): ProjectCommandResult => ({
  project,
  validationIssues: [],
  notice,
});

describe('finalising both sides', () => {
  it('sends the held preview’s records with the trimmed run ID and actor, and no override', async () => {
    const after = monetaryUnitProject('Q4');
    const { session, fake, project, preview } = show({ script: { finaliseSelectionPair: finalised(after) } });
    expect(field('Finalised by').value).toBe('JS');

    await typeInto('New run ID', ' Q4 ');
    await typeInto('Finalised by', '  Ana Preparer ');
    await userEvent.click(button('Finalise both sides'));
    await finish(session);

    const [sentProject, debit, credit, riskConfig, samplingPlan, runId, actor, override] =
      fake.callsTo('finaliseSelectionPair')[0]!;
    expect(sentProject).toBe(project);
    expect({ debit, credit, riskConfig, samplingPlan }).toEqual({
      debit: preview.debitDefinition,
      credit: preview.creditDefinition,
      riskConfig: preview.riskConfig,
      samplingPlan: preview.samplingPlan,
    });
    expect([runId, actor, override]).toEqual(['Q4', 'Ana Preparer', null]);
    expect(fake.calls.map((call) => call.operation)).toEqual([
      'finaliseSelectionPair',
      'setAccountProject',
      'saveEngagement',
    ]);

    const state = session.getState();
    expect(state.project).toBe(after);
    expect(state.stage).toBe('finalise');
    expect(sliceOf(state, SKIPPED_SIDES)).toEqual([]);
    expect(state.failure).toBeNull();
    // The stage did not change, so no one else moves the focus off the finalise button that went.
    expect(document.activeElement).toBe(heading());
  });

  it.each([
    ['the step’s', [], '', FINALISED_NOTICE],
    // Every project reply carries the evidence notice; the step's own confirmation still shows first.
    ['the step’s and the evidence', [], EVIDENCE_NOTICE, `${FINALISED_NOTICE} ${EVIDENCE_NOTICE}`],
    [
      'the skipped side’s and the evidence',
      [{ side: 'Credits', reason: 'No Credits population: no eligible row moves on the credit side.' }],
      EVIDENCE_NOTICE,
      `Run finalised. No Credits population: no eligible row moves on the credit side. ${EVIDENCE_NOTICE}`,
    ],
  ])('leaves %s notice and the skipped sides', async (_name, skipped, replyNotice, notice) => {
    const { session } = show({
      script: { finaliseSelectionPair: finalised(monetaryUnitProject('Q4'), skipped, replyNotice) },
    });
    await typeInto('New run ID', 'Q4');
    await userEvent.click(button('Finalise both sides'));
    await finish(session);
    expect(session.getState().notice).toBe(notice);
    expect(session.read(SKIPPED_SIDES)).toEqual(skipped);
  });

  it.each([
    ['=Q4', '=Q4'],
    [' +1', '+1'],
    ['-x', '-x'],
    ['@a', '@a'],
  ])('refuses the run ID %j before sending anything, keeping the form and the preview', async (typed, named) => {
    const { session, fake, preview } = show();
    await typeInto('New run ID', typed);
    await userEvent.click(button('Finalise both sides'));
    await finish(session);
    expect(fake.calls).toEqual([]);
    expect(session.getState().failure?.lines).toEqual([
      `Run ID '${named}' begins with = + - or @, which a spreadsheet reads as a formula, so its working paper could never be exported. Start the run ID with a letter or digit.`,
    ]);
    expect(field('New run ID').value).toBe(typed);
    expect(session.getState().preview).toBe(preview);
    expect(button('Finalise both sides').disabled).toBe(false);
  });

  it('shows a native refusal and keeps the form, the project and the preview', async () => {
    const { session, project, preview } = show({
      script: { finaliseSelectionPair: new DesktopError("Run ID 'Q4' is already used as a pair id in this project.") },
    });
    await typeInto('New run ID', 'Q4');
    await userEvent.click(button('Finalise both sides'));
    await finish(session);
    expect(session.getState().failure?.lines).toEqual(["Run ID 'Q4' is already used as a pair id in this project."]);
    expect(session.getState().project).toBe(project);
    expect(session.getState().preview).toBe(preview);
    expect(field('New run ID').value).toBe('Q4');
    expect(field('Finalised by').value).toBe('JS');
  });

  it.each([
    ['a blank run ID', '', 'JS'],
    ['a blank actor', 'Q4', ''],
  ])('is stopped by the browser’s check with %s', async (_name, runId, actor) => {
    const { session, fake } = show();
    await typeInto('New run ID', runId);
    await typeInto('Finalised by', actor);
    await userEvent.click(button('Finalise both sides'));
    await finish(session);
    expect(fake.calls).toEqual([]);
  });

  it('asks for the override while the control-total difference is unresolved, and sends it trimmed', async () => {
    const { session, fake } = show({
      project: draft({ population: { controlTotal: { status: 'difference_unresolved' } } }),
      script: { finaliseSelectionPair: finalised(monetaryUnitProject('Q4')) },
    });
    const card = screen.getByText('Unresolved control-total difference requires a documented firm-policy override.');
    expect(card.closest('.warning-card')).not.toBeNull();
    await typeInto('New run ID', 'Q4');

    // The override's two required fields stop the finalisation while empty.
    await userEvent.click(button('Finalise both sides'));
    await finish(session);
    expect(fake.calls).toEqual([]);

    await typeInto('Override reason', '  Partner approved the difference ');
    await typeInto('Policy reference', ' FP-7.2 ');
    await userEvent.click(button('Finalise both sides'));
    await finish(session);
    expect(fake.callsTo('finaliseSelectionPair')[0]![7]).toEqual({
      reason: 'Partner approved the difference',
      policyReference: 'FP-7.2',
    });
  });

  it('hides the override fields when the control total needs none', () => {
    show();
    expect(screen.queryByRole('textbox', { name: /^Override reason/ })).toBeNull();
    expect(screen.queryByRole('textbox', { name: /^Policy reference/ })).toBeNull();
  });

  it.each([
    ['no paired preview is held', { preview: false }],
    ['the page runs in a plain browser', { available: false }],
  ])('is disabled when %s', (_name, setup) => {
    show(setup);
    expect(button('Finalise both sides').disabled).toBe(true);
  });

  it('says why it is disabled without a preview, and why the last one went', () => {
    const { session } = show();
    expect(screen.queryByText(NEEDS_PREVIEW)).toBeNull();
    act(() => session.change(TICKED_CODES, ['4000']));
    const reason = screen.getByText(previewSetAside('the ticked accounts'));
    expect(button('Finalise both sides').getAttribute('aria-describedby')).toBe(reason.id);
    act(() => session.update({ previewSetAside: null }));
    expect(screen.getByText(NEEDS_PREVIEW)).toBeTruthy();
  });

  it('refuses a preview planned on facts the engagement has since revised, sending nothing', async () => {
    const { session, fake } = show();
    act(() =>
      session.replace({
        engagement: engagementOf(4, [SECTION], { ...DETAILS, performanceMateriality: '60000.00' }),
      }),
    );
    await typeInto('New run ID', 'Q4');
    await userEvent.click(button('Finalise both sides'));
    await finish(session);
    expect(session.getState().failure?.lines).toEqual([FACTS_MOVED]);
    expect(fake.calls).toEqual([]);
  });
});

describe('reopening the finalised project', () => {
  it('sends the trimmed texts, drops the preview and goes to the method; finalising waits for a rebuild', async () => {
    const finalisedProject = monetaryUnitProject('Q4');
    const reopened: AuditProject = { ...finalisedProject, status: 'reopened', revision: 2 };
    const { session, fake } = show({
      project: finalisedProject,
      script: { reopenProject: result(reopened) },
    });
    expect(screen.queryByRole('button', { name: 'Finalise both sides' })).toBeNull();
    expect(field('Actor').value).toBe('Ana Preparer');

    await typeInto('Actor', ' Kim Reviewer ');
    await typeInto('Reason', '  Late credit notes found ');
    await userEvent.click(button('Reopen project'));
    await finish(session);

    expect(fake.callsTo('reopenProject')).toEqual([[finalisedProject, 'Kim Reviewer', 'Late credit notes found']]);
    const state = session.getState();
    expect(state.project).toBe(reopened);
    expect(state.preview).toBeNull();
    expect(state.notice).toBe(REOPENED_NOTICE);
    expect(state.stage).toBe('risk');

    // The reopened project is finalised again as a new revision, once both sides are built again.
    expect(
      screen.getByText(
        'This creates a new immutable revision linked to the prior run; it never rewrites that snapshot.',
      ),
    ).toBeTruthy();
    expect(field('Finalised by').value).toBe(' Kim Reviewer ');
    expect(button('Finalise both sides').disabled).toBe(true);
    act(() => session.replace({ preview: builtPreview(reopened) }));
    expect(button('Finalise both sides').disabled).toBe(false);
  });

  it('starts every reopening with an empty reason, so each history note is exactly what was typed', async () => {
    const first = monetaryUnitProject('Q4');
    const reopened: AuditProject = { ...first, status: 'reopened', revision: 2 };
    const second: AuditProject = { ...first, status: 'finalised', revision: 2 };
    const reopenedAgain: AuditProject = { ...first, status: 'reopened', revision: 3 };
    const { session, fake } = show({
      project: first,
      script: {
        reopenProject: (project) => result(project === first ? reopened : reopenedAgain),
      },
    });

    await typeInto('Reason', 'Method trial: a second draw');
    await userEvent.click(button('Reopen project'));
    await finish(session);

    // The new revision finalised, as a finalisation leaves it: its reopening is offered again.
    act(() => session.replace({ project: second }));
    expect(field('Reason').value).toBe('');

    // Typed as a user types: into the box as it stands, without clearing it first.
    await userEvent.type(field('Reason'), 'A third revision');
    await userEvent.click(button('Reopen project'));
    await finish(session);

    expect(fake.callsTo('reopenProject').map(([, , reason]) => reason)).toEqual([
      'Method trial: a second draw',
      'A third revision',
    ]);
    expect(session.getState().project).toBe(reopenedAgain);
  });

  it('shows a native refusal and keeps the form and the project', async () => {
    const finalisedProject = monetaryUnitProject('Q4');
    const { session } = show({
      project: finalisedProject,
      script: { reopenProject: new DesktopError('A nonblank reason is required.') },
    });
    await typeInto('Reason', 'Late credit notes');
    await userEvent.click(button('Reopen project'));
    await finish(session);
    expect(session.getState().failure?.lines).toEqual(['A nonblank reason is required.']);
    expect(session.getState().project).toBe(finalisedProject);
    expect(session.getState().stage).toBe('finalise');
    expect(field('Reason').value).toBe('Late credit notes');
  });

  it('is stopped by the browser’s check without a reason', async () => {
    const { session, fake } = show({ project: monetaryUnitProject('Q4') });
    await userEvent.click(button('Reopen project'));
    await finish(session);
    expect(fake.calls).toEqual([]);
  });
});

describe('the run evidence shown', () => {
  function snapshotOf(runId: string, revision: number, record: string, population: string): FinalisedSelectionSnapshot {
    const base = monetaryUnitProject(runId).finalisedSnapshots[0]!;
    return {
      ...base,
      finalisedAt: `2025-0${revision}-04T09:30:15Z`,
      finalisedBy: `Preparer ${revision}`,
      sampleRun: { ...base.sampleRun, revision, recordFingerprint: record },
      population: { ...base.population, populationFingerprint: population },
    };
  }

  const tiles = (container: HTMLElement) =>
    [...container.querySelectorAll('.metric')].map((tile) => [
      tile.querySelector('span')?.textContent,
      tile.querySelector('strong')?.textContent,
    ]);

  it('tiles the latest snapshot and lists every one', () => {
    const project: AuditProject = {
      ...monetaryUnitProject(),
      finalisedSnapshots: [
        snapshotOf('FY24', 1, 'aaaabbbbccccdddd' + 'e'.repeat(48), '0123456789abcdefXYZ'),
        snapshotOf('FY25', 2, '1234567890abcdef' + 'f'.repeat(48), 'fedcba9876543210XYZ'),
      ],
    };
    const { container } = show({ project, preview: false });

    expect(tiles(container)).toEqual([
      ['Run ID', 'FY25'],
      ['Revision', '2'],
      ['Finalised by', 'Preparer 2'],
      ['Record fingerprint', '1234567890abcdef'],
    ]);
    expect(
      screen.getByText('This snapshot is immutable. Reopening preserves it and starts mutable revision work.'),
    ).toBeTruthy();

    const rows = within(screen.getByRole('table')).getAllByRole('row');
    expect(rows.map((row) => [...(row as HTMLTableRowElement).cells].map((cell) => cell.textContent))).toEqual([
      ['Snapshot', 'Run', 'Revision', 'Finalised', 'Population fingerprint'],
      ['audit-snapshot:FY24', 'FY24', '1', '2025-01-04T09:30:15Z', '0123456789abcdef'],
      ['audit-snapshot:FY25', 'FY25', '2', '2025-02-04T09:30:15Z', 'fedcba9876543210'],
    ]);
  });

  it('shows neither tiles, table, linked-revision text nor reopen form before a first finalisation', () => {
    const { container } = show();
    expect(container.querySelectorAll('.metric')).toHaveLength(0);
    expect(screen.queryByRole('table')).toBeNull();
    expect(screen.queryByText(/linked to the prior run/)).toBeNull();
    expect(screen.queryByRole('button', { name: 'Reopen project' })).toBeNull();
  });
});
