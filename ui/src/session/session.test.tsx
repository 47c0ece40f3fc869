// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup } from '@testing-library/react';
import { DesktopError } from '../api/desktopError';
import type { AuditProject, Engagement, PairedSelectionPreview } from '../api/records';
import { createFakeApi, type FakeScript } from '../api/testing/fakeApi';
import { monetaryUnitProject } from '../testing/fixtures';
import {
  engagementOf,
  engagementWithLedger,
  heldPreviewOf,
  ledgerViewOf,
  projectFor,
  riskConfigOf,
  saved,
  sectionOf,
} from '../testing/engagements';
import { CLOSE_REQUEST_EVENT } from '../api/desktopApi';
import { answerCloseRequest } from './flows';
import { STARTING_METHOD, sameMethodEntries } from './methodMemory';
import { createSession, previewSetAside, type Session, type StageMemory } from './session';

/** A reply the test hands over when it chooses, so that it can look at the session meanwhile. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

const NOTICE = 'Zelvik records population and selection evidence only.';
const project = (revision: number): AuditProject => ({ ...monetaryUnitProject(), revision });
const projectReply = (next: AuditProject) => ({ project: next, validationIssues: [], notice: NOTICE });
const engagement = (name: string) => ({ engagementId: name }) as unknown as Engagement;
const preview = { debit: null, credit: null } as unknown as PairedSelectionPreview;

function sessionWith(script: FakeScript, held: { project?: AuditProject; engagement?: Engagement } = {}) {
  const fake = createFakeApi(script);
  return { fake, session: createSession(fake, held) };
}

/** A reopening as the finalise stage runs it: one action, its reply kept through applyProjectResult. */
const reopen = (session: Session, from: AuditProject) =>
  session.runAction('Reopening the project…', async () => {
    const reply = await session.api.reopenProject(from, 'A. Auditor', 'More work');
    await session.applyProjectResult(reply, 'Reopened.');
  });

afterEach(cleanup);

describe('the busy label', () => {
  it.each([
    ['a reply', (d: ReturnType<typeof deferred<never>>) => d.resolve(projectReply(project(2)) as never)],
    ['a failure', (d: ReturnType<typeof deferred<never>>) => d.reject(new DesktopError('No.'))],
  ])('shows while an action runs and clears after %s', async (_name, settle) => {
    const reply = deferred<never>();
    const { fake, session } = sessionWith({ reopenProject: () => reply.promise });
    const running = reopen(session, project(1));
    expect(session.getState().busy).toBe('Reopening the project…');
    // Settled once asked: the label paints before the command is sent.
    await vi.waitFor(() => expect(fake.callsTo('reopenProject')).toHaveLength(1));
    expect(session.getState().busy).toBe('Reopening the project…');
    settle(reply);
    await running;
    expect(session.getState().busy).toBeNull();
  });

  it('names the latest running call, and the one before it again when that ends', async () => {
    const view = deferred<never>();
    const { session } = sessionWith(
      { getEngagementLedgerView: () => view.promise },
      { engagement: engagementWithLedger(1, 'fp-a') },
    );
    session.replace({ engagementPath: '/e.json' });
    const seed = deferred<void>();
    const action = session.runAction('Drawing a seed…', () => seed.promise);
    session.keepLedgerView('Reading the ledger…');
    expect(session.getState().busy).toBe('Reading the ledger…');
    view.resolve(ledgerViewOf('fp-a') as never);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(session.getState().busy).toBe('Drawing a seed…');
    seed.resolve();
    await action;
    expect(session.getState().busy).toBeNull();
  });
});

describe('one change at a time', () => {
  it('refuses a second action while one runs, without running it, and runs the next one after', async () => {
    const reply = deferred<never>();
    const { fake, session } = sessionWith({ reopenProject: () => reply.promise });
    const first = reopen(session, project(1));
    await expect(reopen(session, project(1))).resolves.toBe(false);
    let ran = false;
    await expect(
      session.runAction('Finalising…', async () => {
        ran = true;
      }),
    ).resolves.toBe(false);
    expect(ran).toBe(false);
    reply.resolve(projectReply(project(2)) as never);
    await expect(first).resolves.toBe(true);
    expect(fake.callsTo('reopenProject')).toHaveLength(1);

    fake.answer('reopenProject', projectReply(project(3)) as never);
    await expect(reopen(session, project(2))).resolves.toBe(true);
    expect(fake.callsTo('reopenProject')).toHaveLength(2);
  });

  it('lets a read run beside an action', async () => {
    const reply = deferred<never>();
    const { fake, session } = sessionWith(
      { reopenProject: () => reply.promise, getEngagementLedgerView: ledgerViewOf('fp-a') },
      { engagement: engagementWithLedger(1, 'fp-a') },
    );
    session.replace({ engagementPath: '/e.json' });
    const action = reopen(session, project(1));
    session.keepLedgerView('Reading the ledger…');
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(fake.callsTo('getEngagementLedgerView')).toHaveLength(1);
    expect(session.getState().ledgerView?.ledger.ledgerFingerprint).toBe('fp-a');
    reply.resolve(projectReply(project(2)) as never);
    await expect(action).resolves.toBe(true);
  });

  it('holds the change through every step of an action, and frees it when a step fails', async () => {
    const refusal = new DesktopError('The engagement could not be saved.', 'AUDIT_ENGAGEMENT_SAVE_FAILED');
    const { fake, session } = sessionWith({ reopenProject: projectReply(project(2)) as never, saveEngagement: refusal });
    let refusedMidway: boolean | undefined;
    const done = await session.runAction('Reopening and saving…', async () => {
      const reply = await session.api.reopenProject(project(1), 'A. Auditor', 'More work');
      await session.applyProjectResult(reply, 'Reopened.');
      refusedMidway = await reopen(session, project(1));
      await session.api.saveEngagement(engagement('e'), null, 'e.json');
    });
    expect([done, refusedMidway]).toEqual([false, false]);
    expect(session.getState().project?.revision).toBe(2);
    expect(session.getState().failure?.code).toBe('AUDIT_ENGAGEMENT_SAVE_FAILED');
    expect(fake.calls.map((call) => call.operation)).toEqual(['reopenProject', 'saveEngagement']);
    await expect(reopen(session, project(2))).resolves.toBe(true);
  });
});

describe('replies replace the documents', () => {
  it('holds the reply’s project itself and leaves the engagement as it was', async () => {
    const held = engagement('e-1');
    const next = project(2);
    const { session } = sessionWith(
      { reopenProject: projectReply(next) as never },
      { project: project(1), engagement: held },
    );
    await expect(reopen(session, project(1))).resolves.toBe(true);
    expect(session.getState().project).toBe(next);
    expect(session.getState().engagement).toBe(held);
  });

  it('replaces the engagement by the engagement a command answers', async () => {
    const next = engagement('e-2');
    const { session } = sessionWith(
      { updateEngagementDetails: next, saveEngagement: saved('/e.json') },
      { engagement: engagement('e-1') },
    );
    await session.runAction('Saving the details…', async () => {
      session.adoptEngagement(await session.api.updateEngagementDetails(session.getState().engagement!, {} as never));
    });
    expect(session.getState().engagement).toBe(next);
  });

  it('keeps what it held when the call fails', async () => {
    const held = project(1);
    const { session } = sessionWith({ reopenProject: new DesktopError('No.') }, { project: held });
    await reopen(session, held);
    expect(session.getState().project).toBe(held);
  });
});

describe('failures reach the error panel', () => {
  const issues = [
    { field: 'reason', code: 'REOPEN_REASON_MISSING', message: 'Give a reason to reopen.' },
    { field: null, code: 'PROJECT_FINALISED', message: 'The project is finalised.' },
  ];
  const failure = new DesktopError(
    'The project could not be reopened.\nGive a reason to reopen.\nThe project is finalised.',
    'AUDIT_PROJECT_ERROR',
    issues,
  );

  it('with its lines, code and findings, and the action says so', async () => {
    const { session } = sessionWith({ reopenProject: failure });
    await expect(reopen(session, project(1))).resolves.toBe(false);
    expect(session.getState().failure).toEqual({
      lines: ['The project could not be reopened.', 'Give a reason to reopen.', 'The project is finalised.'],
      code: 'AUDIT_PROJECT_ERROR',
      issues,
    });
  });

  it('also when a read fails, or a reply cannot be taken in', async () => {
    const { session } = sessionWith({ generateSeed: failure, reopenProject: {} as never });
    await session.runAction('Drawing…', async () => {
      await session.api.generateSeed();
    });
    expect(session.getState().failure?.code).toBe('AUDIT_PROJECT_ERROR');
    // The fake answers {} where a project result belongs, so taking the project in throws.
    const done = await session.runAction('Reopening the project…', async () => {
      const reply = await session.api.reopenProject(project(1), 'A. Auditor', 'More work');
      session.replace({ project: reply.project.details as never });
    });
    expect(done).toBe(false);
    expect(session.getState().failure).toMatchObject({ code: undefined, issues: [] });
  });

  it('until the next change starts', async () => {
    const { fake, session } = sessionWith({ reopenProject: failure });
    await reopen(session, project(1));
    fake.answer('reopenProject', projectReply(project(2)) as never);
    await reopen(session, project(1));
    expect(session.getState().failure).toBeNull();
  });
});

describe('the paired preview', () => {
  it('stays while the project it was made from is held and goes with any other project result', async () => {
    const built = project(3);
    const { session } = sessionWith({ reopenProject: projectReply(project(3)) as never }, { project: built });
    session.replace({ preview: heldPreviewOf(built, preview) });
    session.replace({ project: built });
    expect(session.getState().preview?.preview).toBe(preview);
    // A details update, say, keeps the revision but is another project all the same.
    await reopen(session, built);
    expect(session.getState().preview).toBeNull();
  });

  it('is not taken for another project, nor without a project', () => {
    const { session } = sessionWith({}, { project: project(3) });
    session.replace({ preview: heldPreviewOf(project(3), preview) });
    expect(session.getState().preview).toBeNull();
    session.replace({ project: null, preview: heldPreviewOf(project(3), preview) });
    expect(session.getState().preview).toBeNull();
  });
});

describe('what a paired preview is built from', () => {
  const held = () => {
    const built = project(3);
    const { session } = sessionWith({}, { project: built });
    session.replace({ preview: heldPreviewOf(built, preview) });
    return session;
  };
  const stages = () => createSession(createFakeApi({})).getState().stages;

  it.each([
    ['the assertion grades', { judgements: [{ assertion: 'completeness', rmm: 'high', assuranceObtained: 'none' }] }],
    ['the ticked accounts', { tickedCodes: ['4000'] }],
    ['the method entries', { method: { ...stages().method, rules: [] } }],
  ] as const)('drops the preview when %s change, and says so', (name, change) => {
    const session = held();
    session.changeStages(change as never);
    const state = session.getState();
    expect(state.preview).toBeNull();
    expect(state.previewSetAside).toBe(previewSetAside(name));
    expect(state.notice).toBe(state.previewSetAside);
    // Nothing more to set aside: a second change leaves the notice alone.
    session.update({ notice: 'Later.' });
    session.changeStages(change as never);
    expect(session.getState().notice).toBe('Later.');
  });

  it.each([
    ['a form being typed', { ruleForm: { ...stages().ruleForm, ruleId: 'r' } }],
    ['the account filter', { accountFilter: '40' }],
    ['the same judgements again', (memory: ReturnType<typeof stages>) => ({ judgements: memory.judgements })],
  ] as const)('keeps the preview for %s', (_name, change) => {
    const session = held();
    session.changeStages(change as never);
    expect(session.getState().preview?.preview).toBe(preview);
  });

  it('forgets the last build’s unit ids when the engagement’s ledger changes, and only then', () => {
    const withLedger = (fingerprint: string | null) =>
      ({ ...engagementOf(1), ledger: fingerprint === null ? null : { ledgerFingerprint: fingerprint } }) as Engagement;
    const { session } = sessionWith({}, { engagement: withLedger('gl-1') });
    session.changeStages({ builtUnitIds: ['U-1', 'U-2'] });
    session.replace({ engagement: { ...withLedger('gl-1'), revision: 2 } });
    expect(session.getState().stages.builtUnitIds).toEqual(['U-1', 'U-2']);
    session.replace({ engagement: withLedger('gl-2') });
    expect(session.getState().stages.builtUnitIds).toEqual([]);
    session.changeStages({ builtUnitIds: ['U-3'] });
    session.replace({ engagement: withLedger(null) });
    expect(session.getState().stages.builtUnitIds).toEqual([]);
  });
});

describe('the shell’s operations', () => {
  const engaged = (revision: number) => engagementOf(revision);

  it('runs an action with its label painted before the first command, and clears the last error and notice', async () => {
    const { fake, session } = sessionWith({ openEngagement: null });
    session.showFailure({ lines: ['Old failure.'], code: undefined, issues: [] });
    session.update({ notice: 'Old notice.' });
    const running = session.runAction('Opening the engagement…', async () => {
      await session.api.openEngagement();
    });
    expect(session.getState()).toMatchObject({ busy: 'Opening the engagement…', failure: null, notice: null });
    expect(fake.calls).toEqual([]);
    await expect(running).resolves.toBe(true);
    expect(fake.callsTo('openEngagement')).toHaveLength(1);
    expect(session.getState().busy).toBeNull();
  });

  it('ends a failed action where it failed, with its lines on the panel and the earlier steps kept', async () => {
    const { session } = sessionWith({});
    const done = await session.runAction(null, async () => {
      session.update({ notice: 'Step one done.' });
      throw new DesktopError('Line one.\r\n\r\n  Line two.  ');
    });
    expect(done).toBe(false);
    expect(session.getState()).toMatchObject({ notice: 'Step one done.', failure: { lines: ['Line one.', 'Line two.'] } });
  });

  it('stores a project in the engagement held when the store runs, not when the action began', async () => {
    const { fake, session } = sessionWith(
      { setAccountProject: engaged(4), saveEngagement: saved('/e.json') },
      { engagement: engaged(2) },
    );
    await session.runAction(null, async () => {
      session.replace({ engagement: engaged(3) });
      await session.storeProjectInEngagement(project(1), 'acc-revenue');
    });
    expect(fake.callsTo('setAccountProject')).toEqual([[engaged(3), 'acc-revenue', project(1)]]);
    expect(fake.callsTo('saveEngagement')).toEqual([[engaged(4), null, 'audit-engagement.json']]);
    expect(session.getState()).toMatchObject({ engagement: engaged(4), engagementPath: '/e.json' });
  });

  it('adds a failed background save to the panel without undoing the engagement', async () => {
    const reply = deferred<never>();
    const { session } = sessionWith({ saveEngagement: () => reply.promise });
    session.showFailure({ lines: ['An earlier failure.'], code: undefined, issues: [] });
    session.adoptEngagement(engaged(2));
    expect(session.getState().engagement).toEqual(engaged(2));
    reply.reject(new DesktopError('The disk is full.'));
    await session.savesSettled();
    await Promise.resolve();
    expect(session.getState().failure?.lines).toEqual([
      'An earlier failure.',
      'The engagement was not saved; this window still holds it.',
      'The disk is full.',
    ]);
    expect(session.getState().engagement).toEqual(engaged(2));
  });

  it('saves background and awaited changes through one queue, one at a time, in revision order', async () => {
    const replies: ReturnType<typeof deferred<never>>[] = [];
    const { fake, session } = sessionWith(
      {
        saveEngagement: () => {
          const reply = deferred<never>();
          replies.push(reply);
          return reply.promise;
        },
        setAccountProject: engaged(3),
      },
      { engagement: engaged(1) },
    );
    session.adoptEngagement(engaged(2));
    const stored = session.runAction(null, () => session.storeProjectInEngagement(project(1), 'acc-revenue'));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(fake.callsTo('saveEngagement').map(([e]) => e.revision)).toEqual([2]);
    // The first save's dialog chooses a file; the second uses it.
    replies[0]!.resolve(saved('/chosen.json') as never);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(fake.callsTo('saveEngagement').map(([e, path]) => [e.revision, path])).toEqual([
      [2, null],
      [3, '/chosen.json'],
    ]);
    replies[1]!.resolve(saved('/chosen.json') as never);
    await expect(stored).resolves.toBe(true);
  });
});

describe('work only this window holds', () => {
  const revenue = sectionOf('Revenue');
  const repairs = sectionOf('Repairs');
  const clientA = engagementOf(1, [revenue, repairs]);
  const clientB = { ...engagementOf(1, [revenue]), engagementId: 'BETA-26' };
  const withManualUnit = (unitId: string) => (memory: StageMemory) => ({
    method: {
      ...memory.method,
      manualAdditions: [{ unitId, actor: 'JS', reason: 'Known issue', addedAt: '2026-03-01T10:00:00.000Z' }],
    },
  });

  it('holds method entries per engagement and section, and lets none reach another client', () => {
    const { session } = sessionWith({}, { engagement: clientA });
    session.enterSection(revenue, projectFor('acc-revenue', 1));
    session.changeStages(withManualUnit('A-unit-17'));
    session.enterSection(repairs, projectFor('acc-repairs', 1));
    expect(session.unsavedSections()).toEqual(['Revenue']);
    session.enterSection(revenue, projectFor('acc-revenue', 1));
    expect(session.getState().stages.method.manualAdditions.map((added) => added.unitId)).toEqual(['A-unit-17']);

    session.replace({ engagement: clientB, engagementPath: '/beta/audit-engagement.json' });
    expect([session.getState().heldMethods.size, session.getState().openSection]).toEqual([0, null]);
    session.enterSection(revenue, projectFor('acc-revenue', 1));
    expect(sameMethodEntries(session.getState().stages.method, STARTING_METHOD)).toBe(true);
    expect(session.unsavedSections()).toEqual([]);
  });

  it('counts entries as kept once the stored project carries them, whatever order its keys come in', () => {
    const rule = { control: { ruleId: 'r1', name: 'Round' }, definition: { kind: 'round_amount', multiple: '1000', minimumAbsolute: null } };
    const stored = projectFor('acc-revenue', 2, {
      riskConfig: riskConfigOf('built', [
        { definition: { minimumAbsolute: null, multiple: '1000', kind: 'round_amount' }, control: { name: 'Round', ruleId: 'r1' } },
      ] as never),
    });
    const { session } = sessionWith({}, { engagement: engagementOf(1, [{ ...revenue, project: stored }]) });
    session.enterSection(revenue, stored);
    expect(session.unsavedSections()).toEqual([]);
    session.changeStages((memory) => ({ method: { ...memory.method, rules: [rule as never] } }));
    expect(session.unsavedSections()).toEqual([]);
    session.changeStages((memory) => ({ method: { ...memory.method, form: { ...memory.method.form, seed: 'f'.repeat(64) } } }));
    expect(session.unsavedSections()).toEqual(['Revenue']);
  });

  it('asks before letting go, and answers every asker', async () => {
    const { session } = sessionWith({}, { engagement: clientA });
    await expect(session.confirmLeaving('open')).resolves.toBe(true);
    expect(session.getState().leaving).toBeNull();

    session.enterSection(revenue, projectFor('acc-revenue', 1));
    session.changeStages(withManualUnit('A-unit-17'));
    const first = session.confirmLeaving('close');
    expect(session.getState().leaving).toEqual({ kind: 'close', sections: ['Revenue'] });
    const second = session.confirmLeaving('open');
    await expect(first).resolves.toBe(false);
    session.answerLeaving(true);
    await expect(second).resolves.toBe(true);
    expect(session.getState().leaving).toBeNull();
  });

  const closeRequest = () => new Event(CLOSE_REQUEST_EVENT, { cancelable: true });
  it.each([
    ['nothing unsaved', false, null, false, 0],
    ['unsaved entries, and the user stays', true, false, true, 0],
    ['unsaved entries, and the user lets them go', true, true, true, 1],
  ] as const)('answers a close request with %s', async (_name, unsaved, leave, prevented, closes) => {
    const { session, fake } = sessionWith({}, { engagement: clientA });
    session.enterSection(revenue, projectFor('acc-revenue', 1));
    if (unsaved) session.changeStages(withManualUnit('A-unit-17'));
    const event = closeRequest();
    answerCloseRequest(session, event);
    expect(event.defaultPrevented).toBe(prevented);
    await new Promise((resolve) => setTimeout(resolve, 0));
    if (leave !== null) {
      expect(session.getState().leaving?.sections).toEqual(['Revenue']);
      session.answerLeaving(leave);
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
    expect(fake.windowCloses()).toBe(closes);
  });

  it('keeps the window until a waiting save has answered, then closes it', async () => {
    const reply = deferred<never>();
    const { session, fake } = sessionWith({ saveEngagement: () => reply.promise }, { engagement: clientA });
    session.adoptEngagement(engagementOf(2, [revenue, repairs]));
    const event = closeRequest();
    answerCloseRequest(session, event);
    expect(event.defaultPrevented).toBe(true);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(fake.windowCloses()).toBe(0);
    reply.resolve(saved('/a.json') as never);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(fake.windowCloses()).toBe(1);
  });
});

describe('the open section follows its codes', () => {
  const coded = (codes: string[], revision = 1) =>
    engagementOf(revision, [sectionOf('Revenue', { glAccountCodes: codes }), sectionOf('Repairs')]);

  it('takes codes edited on the engagement, setting aside a preview built from the old ones', () => {
    const built = projectFor('acc-revenue', 1);
    const { session } = sessionWith({}, { engagement: coded(['4000']) });
    session.enterSection(sectionOf('Revenue', { glAccountCodes: ['4000'] }), built);
    session.changeStages({ tickedCodes: ['4000', '4100'] });
    session.replace({ preview: heldPreviewOf(built, preview) });

    // Another change to the engagement leaves the workspace's ticks as they are.
    session.replace({ engagement: coded(['4000'], 2) });
    expect([session.getState().stages.tickedCodes, session.getState().preview?.preview]).toEqual([['4000', '4100'], preview]);

    session.replace({ engagement: coded(['5000'], 3) });
    const state = session.getState();
    expect(state.stages.tickedCodes).toEqual(['5000']);
    expect(state.preview).toBeNull();
    expect(state.previewSetAside).toBe(previewSetAside('the section’s account codes'));
  });
});
