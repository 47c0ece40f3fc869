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
  saved,
  sectionOf,
} from '../testing/engagements';
import { createSession, type Session } from './session';
import { defineSlice } from './slices';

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

  it('is painted before the step’s own work starts: the work waits for a task after the frame', async () => {
    // The frame is driven by hand: its callbacks, the promises they settle, and then its paint.
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
    const settled = async () => {
      for (let turn = 0; turn < 20; turn += 1) await Promise.resolve();
    };
    try {
      const order: string[] = [];
      const { session } = sessionWith({});
      session.subscribe(() => {
        const busy = session.getState().busy;
        if (busy !== null && !order.includes(busy)) order.push(busy);
      });
      const running = session.runAction('Building both sides…', async () => {
        order.push('work');
      });
      await settled();
      expect(frames).toHaveLength(1);
      for (const callback of frames.splice(0)) callback(0);
      await settled();
      order.push('painted');
      await expect(running).resolves.toBe(true);
      expect(order).toEqual(['Building both sides…', 'painted', 'work']);
    } finally {
      vi.unstubAllGlobals();
    }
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

describe('a file another window saved since', () => {
  it('is saved to with the version this window last saw, and a refusal lets go of its path only', async () => {
    const refusal = new DesktopError(
      "The engagement file 'e.json' is no longer the version this window opened or last saved.",
      'AUDIT_ENGAGEMENT_CHANGED_SINCE_OPENED',
    );
    const stored = engagementOf(3);
    const held = engagementOf(4);
    const { fake, session } = sessionWith({ saveEngagement: refusal }, { engagement: held });
    session.replace({ engagementPath: '/e.json', storedEngagement: stored });
    await expect(session.saveEngagement()).rejects.toThrow('no longer the version');
    expect(fake.callsTo('saveEngagement')).toEqual([[held, '/e.json', 'audit-engagement.json', 'fp-3']]);
    // The work stays held, unsaved; the next save asks for a name of its own.
    expect(session.getState()).toMatchObject({ engagement: held, storedEngagement: stored, engagementPath: null });
    expect(session.unstoredEngagement()).not.toBeNull();
  });

  it('keeps its path after any other failed save', async () => {
    const { session } = sessionWith(
      { saveEngagement: new DesktopError('Disk full.', 'AUDIT_ENGAGEMENT_ATOMIC_WRITE_FAILED') },
      { engagement: engagementOf(4) },
    );
    session.replace({ engagementPath: '/e.json', storedEngagement: engagementOf(3) });
    await expect(session.saveEngagement()).rejects.toThrow();
    expect(session.getState().engagementPath).toBe('/e.json');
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

  it('fails a step whose save failed with what the window holds, keeping the engagement and its code', async () => {
    const reply = deferred<never>();
    const { session } = sessionWith({ saveEngagement: () => reply.promise });
    const done = session.runAction(null, async () => {
      await session.adoptEngagement(engaged(2), 'The revised details were not saved; this window still holds them.');
      session.update({ notice: 'Updated.' });
    });
    expect(session.getState().engagement).toEqual(engaged(2));
    reply.reject(new DesktopError('The disk is full.', 'AUDIT_PROJECT_ERROR'));
    await expect(done).resolves.toBe(false);
    expect(session.getState()).toMatchObject({
      notice: null,
      engagement: engaged(2),
      failure: {
        lines: ['The revised details were not saved; this window still holds them.', 'The disk is full.'],
        code: 'AUDIT_PROJECT_ERROR',
      },
    });
  });

  it.each([
    ['held by its file', saved('/e.json'), true],
    ['kept in the window when its dialog is cancelled', null, false],
  ])('answers whether an adopted engagement is %s', async (_name, reply, held) => {
    const { session } = sessionWith({ saveEngagement: reply });
    await expect(session.adoptEngagement(engaged(2))).resolves.toBe(held);
  });

  it('says a project step’s confirmation only once the file holds the project', async () => {
    const save = deferred<never>();
    const { session } = sessionWith(
      {
        reopenProject: projectReply(project(2)),
        setAccountProject: engagementOf(3, [sectionOf('Revenue')]),
        saveEngagement: () => save.promise,
      },
      { engagement: engaged(2) },
    );
    session.update({ openSection: 'acc-revenue' });
    const done = reopen(session, project(1));
    await vi.waitFor(() => expect(session.getState().project).toEqual(project(2)));
    expect(session.getState().notice).toBeNull();
    save.reject(new DesktopError('The disk is full.'));
    await expect(done).resolves.toBe(false);
    expect(session.getState()).toMatchObject({
      notice: null,
      project: project(2),
      engagement: engagementOf(3, [sectionOf('Revenue')]),
      failure: {
        lines: [
          'This change to Revenue was not saved to the engagement file; this window still holds it.',
          'The disk is full.',
        ],
      },
    });
  });

  it('holds the engagement a save under a new name answers, naming a ledger file of its own, unless changed since', async () => {
    const renamed = engagement('e-own-ledger');
    const { session } = sessionWith(
      { saveEngagement: { ...saved('/papers/copy.json'), engagement: renamed } },
      { engagement: engagement('e') },
    );
    await session.saveEngagement();
    expect(session.getState()).toMatchObject({
      engagementPath: '/papers/copy.json',
      engagement: renamed,
      storedEngagement: renamed,
    });

    const later = engagement('e-later');
    const answered = deferred<ReturnType<typeof saved>>();
    const second = sessionWith({ saveEngagement: () => answered.promise }, { engagement: engagement('e') }).session;
    const saving = second.saveEngagement();
    second.replace({ engagement: later });
    answered.resolve({ ...saved('/papers/copy.json'), engagement: renamed } as never);
    await saving;
    expect(second.getState()).toMatchObject({ engagement: later, storedEngagement: renamed });
  });

  it('keeps a save whose file was not confirmed on disk, and says so on the error panel past the step’s notice', async () => {
    const { session } = sessionWith(
      {
        reopenProject: projectReply(project(2)),
        setAccountProject: engagementOf(3, [sectionOf('Revenue')]),
        saveEngagement: { ...saved('/papers/audit-engagement.json'), notConfirmedOnDisk: 'Input/output error' },
      },
      { engagement: engaged(2) },
    );
    session.update({ openSection: 'acc-revenue' });
    await expect(reopen(session, project(1))).resolves.toBe(true);
    expect(session.getState()).toMatchObject({
      engagementPath: '/papers/audit-engagement.json',
      storedEngagement: engagementOf(3, [sectionOf('Revenue')]),
      notice: 'Reopened. ' + NOTICE,
      failure: {
        lines: [
          'The engagement was saved, but the system could not confirm that it reached the disk (Input/output error). ' +
            'Until a later save is confirmed, a power cut could lose it.',
        ],
      },
    });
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
    const adopted = session.adoptEngagement(engaged(2));
    const stored = session.runAction(null, async () => {
      await session.storeProjectInEngagement(project(1), 'acc-revenue');
    });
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
    await expect(adopted).resolves.toBe(true);
  });
});

describe('the slices handed to the session', () => {
  const note = defineSlice({ name: 'note', initial: '', lasts: 'section' });

  it('refuses two of one name, which would share one value', () => {
    const other = defineSlice({ name: 'note', initial: 0, lasts: 'window' });
    expect(() => createSession(createFakeApi({}), {}, { slices: [note, other] })).toThrow('share a name');
  });

  it('refuses to read or change a slice it was not handed, rather than keep it apart from the rules', () => {
    const session = createSession(createFakeApi({}));
    expect(() => session.read(note)).toThrow("not handed the slice 'note'");
    expect(() => session.change(note, 'typed')).toThrow("not handed the slice 'note'");
  });
});

describe('what the window is told, to say for a page that cannot answer', () => {
  it('is the busy label and the work no file holds, told again only when either changes', async () => {
    const told: [string | null, readonly string[]][] = [];
    const api = Object.assign(createFakeApi({}), {
      tellWindow: (busy: string | null, unsaved: readonly string[]) => told.push([busy, unsaved]),
    });
    const session = createSession(api, { engagement: engagementOf(1) });
    const unstored =
      'The file of Acme Ltd does not hold its latest changes as this window does: the last save was cancelled or ' +
      'failed, or a later step failed. Closing the window loses what the file does not hold.';

    session.update({ notice: 'One.' });
    session.replace({ engagement: engagementOf(2) });
    session.update({ notice: 'Two.' });
    const gate = deferred<void>();
    const action = session.runAction('Exporting the working paper…', () => gate.promise);
    session.replace({ storedEngagement: engagementOf(2) });
    session.replace({ storedEngagement: engagementOf(2) });
    gate.resolve();
    await action;

    expect(told).toEqual([
      [null, []],
      [null, [unstored]],
      ['Exporting the working paper…', [unstored]],
      ['Exporting the working paper…', []],
      [null, []],
    ]);
  });

  it('holds a paired preview as a fact while one is held, asking nothing over it', () => {
    const told: [readonly string[], readonly (readonly string[])[]][] = [];
    const api = Object.assign(createFakeApi({}), {
      tellWindow: (_busy: string | null, unsaved: readonly string[], held: readonly (readonly string[])[]) =>
        told.push([unsaved, held]),
    });
    const built = { ...project(3), engagement: { ...project(3).engagement, accountId: 'acc-revenue' } } as AuditProject;
    const engagement = engagementOf(1, [sectionOf('Revenue', { project: built })]);
    const session = createSession(api, { engagement, storedEngagement: engagement, project: built });
    session.update({ openSection: 'acc-revenue' });
    session.replace({ preview: heldPreviewOf(built, preview) });
    // Set aside (as an edit of what it was built from does): the window no longer names it.
    session.replace({ preview: null });
    expect(told.map(([, held]) => held)).toEqual([[], [['preview', 'Revenue', '']], []]);
    expect(told.every(([unsaved]) => unsaved.length === 0)).toBe(true);
  });
});
