// @vitest-environment jsdom
// The section's memory as the page wires it: the session handed every feature's slice, and the
// rules those slices declare (what a preview is built from, what a section keeps, what follows
// the engagement) at work in it.
import { afterEach, describe, expect, it } from 'vitest';
import { cleanup } from '@testing-library/react';
import { CLOSE_REQUEST_EVENT, type HeldFact } from '../api/desktopApi';
import type { AuditProject, Engagement, PairedSelectionPreview, WorkingMethod } from '../api/records';
import { createFakeApi, type FakeScript } from '../api/testing/fakeApi';
import { ROW_DECISIONS } from '../screens/ledger/ledgerDrafts';
import { METHOD_FORMS } from '../screens/method/methodMemory';
import { SCOPE_MEMORY } from '../screens/scope/scopeMemory';
import { METHOD_ENTRIES, STARTING_METHOD, sameMethodEntries, type MethodEntries } from '../section/methodEntries';
import { BUILT_UNITS, JUDGEMENTS, TICKED_CODES } from '../section/sectionMemory';
import { DesktopError } from '../api/desktopError';
import { answerCloseRequest, openExistingEngagement } from '../session/flows';
import { createSession, previewSetAside, sliceOf } from '../session/session';
import { leavingText } from '../session/unsavedWork';
import type { AnySlice } from '../session/slices';
import {
  deferred,
  engagementOf,
  heldPreviewOf,
  openResult,
  projectFor,
  riskConfigOf,
  samplingPlanOf,
  saved,
  sectionOf,
} from '../testing/engagements';
import { monetaryUnitProject } from '../testing/fixtures';
import { SLICES } from './slices';

const project = (revision: number): AuditProject => ({ ...monetaryUnitProject(), revision });
const preview = { debit: null, credit: null } as unknown as PairedSelectionPreview;

function sessionWith(script: FakeScript, held: { project?: AuditProject; engagement?: Engagement } = {}) {
  const fake = createFakeApi(script);
  return { fake, session: createSession(fake, held, { slices: SLICES }) };
}

/** The shell's close request, as the window sends it. */
const closeRequest = () => new Event(CLOSE_REQUEST_EVENT, { cancelable: true });
/** Lets the promises already settled run their callbacks. */
const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(cleanup);

describe('what a paired preview is built from', () => {
  const held = () => {
    const built = project(3);
    const { session } = sessionWith({}, { project: built });
    session.replace({ preview: heldPreviewOf(built, preview) });
    return session;
  };
  it.each<[string, AnySlice, unknown]>([
    ['the assertion grades', JUDGEMENTS, [{ assertion: 'completeness', rmm: 'high', assuranceObtained: 'none' }]],
    ['the ticked accounts', TICKED_CODES, ['4000']],
    ['the method entries', METHOD_ENTRIES, { ...METHOD_ENTRIES.initial, rules: [] }],
  ])('drops the preview when %s change, and says so', (name, slice, change) => {
    const session = held();
    session.change(slice, change);
    const state = session.getState();
    expect(state.preview).toBeNull();
    expect(state.previewSetAside).toBe(previewSetAside(name));
    expect(state.notice).toBe(state.previewSetAside);
    // Nothing more to set aside: a second change leaves the notice alone.
    session.update({ notice: 'Later.' });
    session.change(slice, change);
    expect(session.getState().notice).toBe('Later.');
  });

  it.each<[string, AnySlice, unknown]>([
    ['a form being typed', METHOD_FORMS, { ...METHOD_FORMS.initial, ruleForm: { ...METHOD_FORMS.initial.ruleForm, ruleId: 'r' } }],
    ['the account filter', SCOPE_MEMORY, { ...SCOPE_MEMORY.initial, accountFilter: '40' }],
    ['the same judgements again', JUDGEMENTS, (judgements: unknown) => judgements],
  ])('keeps the preview for %s', (_name, slice, change) => {
    const session = held();
    session.change(slice, change);
    expect(session.getState().preview?.preview).toBe(preview);
  });

  const unit = (unitId: string) => ({ unitId, side: 'debits' as const, rows: [2], reference: null, description: null, amount: '1' });

  it('forgets the last build’s units when the engagement’s ledger changes, and only then', () => {
    const withLedger = (fingerprint: string | null) =>
      ({ ...engagementOf(1), ledger: fingerprint === null ? null : { ledgerFingerprint: fingerprint } }) as Engagement;
    const { session } = sessionWith({}, { engagement: withLedger('gl-1') });
    session.change(BUILT_UNITS, [unit('U-1'), unit('U-2')]);
    session.replace({ engagement: { ...withLedger('gl-1'), revision: 2 } });
    expect(session.read(BUILT_UNITS).map((held) => held.unitId)).toEqual(['U-1', 'U-2']);
    session.replace({ engagement: withLedger('gl-2') });
    expect(session.read(BUILT_UNITS)).toEqual([]);
    session.change(BUILT_UNITS, [unit('U-3')]);
    session.replace({ engagement: withLedger(null) });
    expect(session.read(BUILT_UNITS)).toEqual([]);
  });
});

describe('work only this window holds', () => {
  const revenue = sectionOf('Revenue');
  const repairs = sectionOf('Repairs');
  const clientA = engagementOf(1, [revenue, repairs]);
  const clientB = { ...engagementOf(1, [revenue]), engagementId: 'BETA-26' };
  const withManualUnit = (unitId: string) => (memory: MethodEntries) => ({
    ...memory,
    manualAdditions: [{ unitId, actor: 'JS', reason: 'Known issue', addedAt: '2026-03-01T10:00:00.000Z' }],
  });

  it('holds method entries per engagement and section, and lets none reach another client', () => {
    const { session } = sessionWith({}, { engagement: clientA });
    session.enterSection(revenue, projectFor('acc-revenue', 1));
    session.change(METHOD_ENTRIES, withManualUnit('A-unit-17'));
    session.enterSection(repairs, projectFor('acc-repairs', 1));
    expect(session.unsavedSections()).toEqual(['Revenue']);
    session.enterSection(revenue, projectFor('acc-revenue', 1));
    expect(session.read(METHOD_ENTRIES).manualAdditions.map((added) => added.unitId)).toEqual(['A-unit-17']);

    session.replace({ engagement: clientB, engagementPath: '/beta/audit-engagement.json' });
    expect([session.getState().heldSections.size, session.getState().openSection]).toEqual([0, null]);
    session.enterSection(revenue, projectFor('acc-revenue', 1));
    expect(sameMethodEntries(session.read(METHOD_ENTRIES), STARTING_METHOD)).toBe(true);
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
    session.change(METHOD_ENTRIES, (memory) => ({ ...memory, rules: [rule as never] }));
    expect(session.unsavedSections()).toEqual([]);
    session.change(METHOD_ENTRIES, (memory) => ({ ...memory, form: { ...memory.form, seed: 'f'.repeat(64) } }));
    expect(session.unsavedSections()).toEqual(['Revenue']);
  });

  it('asks before letting go, and answers every asker', async () => {
    const { session } = sessionWith({}, { engagement: clientA });
    await expect(session.confirmLeaving('open')).resolves.toBe(true);
    expect(session.getState().leaving).toBeNull();

    session.enterSection(revenue, projectFor('acc-revenue', 1));
    session.change(METHOD_ENTRIES, withManualUnit('A-unit-17'));
    const first = session.confirmLeaving('close');
    expect(session.getState().leaving).toEqual({ kind: 'close', sections: ['Revenue'], engagement: null });
    const second = session.confirmLeaving('open');
    await expect(first).resolves.toBe(false);
    session.answerLeaving(true);
    await expect(second).resolves.toBe(true);
    expect(session.getState().leaving).toBeNull();
  });

  it.each([
    ['nothing unsaved', false, null, false, 0],
    ['unsaved entries, and the user stays', true, false, true, 0],
    ['unsaved entries, and the user lets them go', true, true, true, 1],
  ] as const)('answers a close request with %s', async (_name, unsaved, leave, prevented, closes) => {
    const { session, fake } = sessionWith({}, { engagement: clientA });
    session.enterSection(revenue, projectFor('acc-revenue', 1));
    if (unsaved) session.change(METHOD_ENTRIES, withManualUnit('A-unit-17'));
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

  // The engagement held against what its file holds: a close asks whenever they differ.
  const asWhenCreated = engagementOf(1, [], { ...engagementOf(1).details, entityName: 'Acme Ltd' });
  const later = engagementOf(2, [{ ...revenue, judgements: [{ assertion: 'completeness', rmm: 'high', assuranceObtained: 'none' }] }, repairs]);
  it.each<[string, (session: ReturnType<typeof sessionWith>['session']) => Promise<unknown>, FakeScript, Engagement | null, unknown]>([
    ['never stored: its save dialog cancelled', (s) => s.adoptEngagement(asWhenCreated), { saveEngagement: null }, null, { name: 'Acme Ltd', neverStored: true, parts: [] }],
    [
      'never stored: its save failed',
      (s) => s.adoptEngagement(asWhenCreated).catch(() => false),
      { saveEngagement: new DesktopError('Disk full.', 'ENGAGEMENT_SAVE_FAILED') },
      null,
      { name: 'Acme Ltd', neverStored: true, parts: [] },
    ],
    [
      'a change whose save failed',
      (s) => s.adoptEngagement(later).catch(() => false),
      { saveEngagement: new DesktopError('Disk full.', 'ENGAGEMENT_SAVE_FAILED') },
      clientA,
      { name: 'Acme Ltd', neverStored: false, parts: ['Revenue'] },
    ],
    [
      'a later step failed after the engagement changed',
      (s) => s.runAction(null, async () => {
        s.replace({ engagement: later });
        throw new DesktopError('The sync failed.');
      }).then(() => undefined),
      {},
      clientA,
      { name: 'Acme Ltd', neverStored: false, parts: ['Revenue'] },
    ],
  ])('asks before closing over an engagement its file does not hold: %s', async (_name, step, script, file, loss) => {
    const { session, fake } = sessionWith(script, file === null ? {} : { engagement: file });
    await step(session);
    await session.quiet();
    for (const leave of [false, true]) {
      const event = closeRequest();
      answerCloseRequest(session, event);
      expect(event.defaultPrevented).toBe(true);
      await new Promise((resolve) => setTimeout(resolve, 0));
      expect(session.getState().leaving).toEqual({ kind: 'close', sections: [], engagement: loss });
      session.answerLeaving(leave);
      await new Promise((resolve) => setTimeout(resolve, 0));
      expect(fake.windowCloses()).toBe(leave ? 1 : 0);
    }
  });

  it.each<[string, FakeScript, (session: ReturnType<typeof sessionWith>['session']) => unknown]>([
    ['saved to its file', { saveEngagement: saved('/a/audit-engagement.json') }, (s) => s.adoptEngagement(later)],
    [
      'opened from its file after an unsaved one',
      { openEngagement: openResult(clientB, '/b/audit-engagement.json') },
      async (s) => {
        s.replace({ engagement: later });
        const opened = openExistingEngagement(s);
        await new Promise((resolve) => setTimeout(resolve, 0));
        expect(s.getState().leaving?.engagement?.parts).toEqual(['Revenue']);
        s.answerLeaving(true);
        await opened;
      },
    ],
  ])('lets the window go at once when the engagement is as its file holds it: %s', async (_name, script, step) => {
    const { session, fake } = sessionWith(script, { engagement: clientA });
    await step(session);
    await session.quiet();
    await new Promise((resolve) => setTimeout(resolve, 0));
    const event = closeRequest();
    answerCloseRequest(session, event);
    expect(event.defaultPrevented).toBe(false);
    expect(fake.windowCloses()).toBe(0);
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
    session.change(TICKED_CODES, ['4000', '4100']);
    session.replace({ preview: heldPreviewOf(built, preview) });

    // Another change to the engagement leaves the workspace's ticks as they are.
    session.replace({ engagement: coded(['4000'], 2) });
    expect([session.read(TICKED_CODES), session.getState().preview?.preview]).toEqual([['4000', '4100'], preview]);

    session.replace({ engagement: coded(['5000'], 3) });
    const state = session.getState();
    expect(sliceOf(state, TICKED_CODES)).toEqual(['5000']);
    expect(state.preview).toBeNull();
    expect(state.previewSetAside).toBe(previewSetAside('the section’s account codes'));
  });
});

describe('how long a slice lasts', () => {
  it('keeps what lasts the window through another engagement and a section opened, and starts the section’s afresh', () => {
    const revenue = sectionOf('Revenue');
    const { session } = sessionWith({}, { engagement: engagementOf(1, [revenue]) });
    // Told apart from the starting value by identity alone.
    const decisions = { ...ROW_DECISIONS.initial };
    session.change(ROW_DECISIONS, decisions);
    session.change(SCOPE_MEMORY, { ...SCOPE_MEMORY.initial, accountFilter: '40' });
    session.enterSection(revenue, projectFor('acc-revenue', 1));
    expect(session.read(ROW_DECISIONS)).toBe(decisions);
    expect(session.read(SCOPE_MEMORY).accountFilter).toBe('');

    session.change(SCOPE_MEMORY, { ...SCOPE_MEMORY.initial, accountFilter: '41' });
    session.replace({ engagement: { ...engagementOf(1, [revenue]), engagementId: 'BETA-26' } });
    expect(session.read(ROW_DECISIONS)).toBe(decisions);
    expect(session.read(SCOPE_MEMORY)).toBe(SCOPE_MEMORY.initial);
  });
});

describe('a method saved for a reopened revision', () => {
  const reopened = projectFor('acc-revenue', 3, { status: 'reopened', finalisedSnapshots: [{ snapshotId: 'S-1' }] });
  const revenue = sectionOf('Revenue', { project: reopened });
  const repairs = sectionOf('Repairs');
  const method: WorkingMethod = {
    riskConfig: riskConfigOf('revision 3'),
    samplingPlan: samplingPlanOf('a'.repeat(64), { method: 'random', requestedSize: 3 }),
  };
  const file = engagementOf(4, [revenue, repairs]);
  const carrying = engagementOf(5, [{ ...revenue, workingMethod: method }, repairs]);
  const stored = engagementOf(6, [{ ...revenue, workingMethod: method }, repairs]);
  const operations = (fake: ReturnType<typeof sessionWith>['fake']) => fake.calls.map((call) => call.operation);
  const methodText =
    'Revenue holds a method saved for its reopened revision that the engagement file does not hold yet; building ' +
    'both sides stores it. Closing the window without saving loses it.';

  function kept(script: FakeScript, engagement: Engagement = file) {
    const held = sessionWith(script, { engagement });
    held.session.keepSavedMethod('acc-revenue', method);
    // The stage shows what was saved, as it does after the click.
    held.session.enterSection(revenue, reopened);
    return held;
  }

  it('goes into its section with the next store of the project: one call, one save', async () => {
    const { session, fake } = kept({ setAccountProject: stored, saveEngagement: saved('/a/audit-engagement.json') });
    expect(session.unstoredMethods()).toEqual(['Revenue']);
    await expect(session.storeProjectInEngagement(reopened, 'acc-revenue')).resolves.toBe(true);
    expect(operations(fake)).toEqual(['setAccountProject', 'saveEngagement']);
    expect(fake.callsTo('setAccountProject')[0]).toEqual([file, 'acc-revenue', reopened, method]);
    expect(session.unstoredMethods()).toEqual([]);
    expect(session.getState().storedEngagement).toBe(stored);
  });

  it('is left to the run when the project stored is finalised', async () => {
    const { session, fake } = kept({ setAccountProject: stored, saveEngagement: saved('/a/audit-engagement.json') });
    await session.storeProjectInEngagement({ ...reopened, status: 'finalised' }, 'acc-revenue');
    expect(fake.callsTo('setAccountProject')[0]).toHaveLength(3);
    expect(session.unstoredMethods()).toEqual([]);
  });

  it('keeps waiting when the store is refused', async () => {
    const { session } = kept({ setAccountProject: new DesktopError('The project is not valid.') });
    await expect(session.storeProjectInEngagement(reopened, 'acc-revenue')).rejects.toThrow('The project is not valid.');
    expect(session.unstoredMethods()).toEqual(['Revenue']);
    expect(session.getState().engagement).toBe(file);
  });

  it('keeps waiting when its section refuses it at a save asked for at a close', async () => {
    const { session } = kept({ upsertEngagementAccount: new DesktopError('The section is not valid.') });
    answerCloseRequest(session, closeRequest());
    await tick();
    await session.saveAndLeave();
    expect(session.getState().failure?.lines).toEqual(['The section is not valid.']);
    expect(session.unstoredMethods()).toEqual(['Revenue']);
    expect(session.getState().engagement).toBe(file);
  });

  it('waits for nothing when saved again as the engagement already carries it', () => {
    const { session } = kept({}, stored);
    expect(session.unstoredMethods()).toEqual([]);
    expect(session.getState().savedMethods.size).toBe(0);
  });

  it('counts as saved in the section it was saved for, and is named when the section is opened again', () => {
    const { session } = kept({});
    session.change(METHOD_ENTRIES, (entries) => ({ ...entries, form: { ...entries.form, method: 'random', sampleSize: '3' } }));
    session.enterSection(repairs, projectFor('acc-repairs', 1));
    expect(session.sectionAsHeld(revenue).workingMethod).toBe(method);
    expect(session.sectionAsHeld(repairs)).toBe(repairs);
  });

  it('goes with the engagement when another one comes in', () => {
    const { session } = kept({});
    session.replace({ engagement: { ...engagementOf(1, [revenue]), engagementId: 'BETA-26' } });
    expect(session.getState().savedMethods.size).toBe(0);
  });

  it.each<[string, FakeScript, 'save' | boolean, string[], number, string[]]>([
    [
      'saved on the user’s word, then closed',
      { upsertEngagementAccount: carrying, saveEngagement: saved('/a/audit-engagement.json') },
      'save',
      ['upsertEngagementAccount', 'saveEngagement'],
      1,
      [],
    ],
    [
      'a save that fails keeps the window, the section held',
      { upsertEngagementAccount: carrying, saveEngagement: new DesktopError('Disk full.', 'ENGAGEMENT_SAVE_FAILED') },
      'save',
      ['upsertEngagementAccount', 'saveEngagement'],
      0,
      [],
    ],
    ['the user stays', {}, false, [], 0, ['Revenue']],
    ['the user lets it go', {}, true, [], 1, ['Revenue']],
  ])('is asked about at a close: %s', async (_name, script, answer, sent, closes, waiting) => {
    const { session, fake } = kept(script);
    const event = closeRequest();
    answerCloseRequest(session, event);
    expect(event.defaultPrevented).toBe(true);
    await tick();
    const question = session.getState().leaving;
    expect(question).toEqual({ kind: 'close', sections: [], engagement: null, methods: ['Revenue'] });
    expect(leavingText(question!)).toEqual([methodText]);
    if (answer === 'save') await session.saveAndLeave();
    else session.answerLeaving(answer);
    await tick();
    expect(operations(fake)).toEqual(sent);
    expect(fake.windowCloses()).toBe(closes);
    expect(session.getState().leaving).toBeNull();
    expect(session.unstoredMethods()).toEqual(waiting);
    if (closes === 0 && answer === 'save') {
      expect(session.getState().failure?.lines).toContain('Disk full.');
      // Now in the engagement held, which its file does not hold: the next close names that.
      expect(session.unstoredEngagement()?.parts).toEqual(['Revenue']);
    }
  });

  it('is told to the window, to say for a page that cannot answer or has gone', () => {
    const told: [readonly string[], readonly HeldFact[]][] = [];
    const api = Object.assign(createFakeApi({}), {
      tellWindow: (_busy: string | null, unsaved: readonly string[], held: readonly HeldFact[]) =>
        told.push([unsaved, held]),
    });
    const session = createSession(api, { engagement: file }, { slices: SLICES });
    session.keepSavedMethod('acc-revenue', method);
    session.enterSection(revenue, reopened);
    // The paragraph is the page's own, while it lives; once it has gone, the window says from the
    // fact what went, and which method that was.
    expect(told.at(-1)).toEqual([[methodText], [['saved_method', 'Revenue', 'random, 3']]]);
  });
});
