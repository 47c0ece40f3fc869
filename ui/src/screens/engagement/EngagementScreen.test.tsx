// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { act, cleanup, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { DesktopError } from '../../api/desktopError';
import type { Engagement, EngagementAccount } from '../../api/records';
import type { FakeScript } from '../../api/testing/fakeApi';
import { ENGAGEMENT_NOT_SAVED, SAVE_CANCELLED, type SessionDocuments } from '../../session/session';
import { DETAILS, engagementOf, projectFor, riskConfigOf, samplingPlanOf, saved, sectionOf } from '../../testing/engagements';
import { METHOD_ENTRIES, STARTING_METHOD, type MethodEntries } from '../../section/methodEntries';
import { renderWithSession } from '../../testing/renderWithSession';
import { EngagementScreen } from './EngagementScreen';
import { YEAR_END_REFUSED, amountRefused } from './rules';
import { SKIPPED_SIDES, TICKED_CODES } from '../../section/sectionMemory';
import { sliceOf } from '../../session/session';

afterEach(cleanup);

const PATH = '/papers/audit-engagement.json';

function show(script: FakeScript = {}, documents: Partial<SessionDocuments> = {}) {
  return renderWithSession(<EngagementScreen />, { script, documents, view: 'engagement' });
}

/** Lets an action with a busy label run: it waits one frame before its first command. */
const settle = () => act(() => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));

const field = (label: RegExp) => screen.getByLabelText(label) as HTMLInputElement;
const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;

async function typeDetails(values: Record<string, string>) {
  for (const [label, text] of Object.entries(values)) {
    const input = field(new RegExp(`^${label}`));
    await userEvent.clear(input);
    if (text !== '') await userEvent.type(input, text);
  }
  // Leaving the last field commits an amount typed there.
  await userEvent.tab();
}

const NEW_ENGAGEMENT = {
  'Entity name': ' Acme Ltd ',
  'Engagement reference': '   ',
  Preparer: ' JS ',
  Reviewer: '   ',
  'Financial year end': '2026-02-28',
  'Overall materiality': '100000',
  'Performance materiality': 'R 75,000.00',
};

describe('creating an engagement', () => {
  it('sends the cleaned details, keeps the reply and saves it, offering the save again when cancelled', async () => {
    const { fake, session } = show({
      createEngagement: engagementOf(1),
      saveEngagement: null,
    });
    await typeDetails(NEW_ENGAGEMENT);
    await userEvent.click(button('Create engagement'));

    expect(fake.callsTo('createEngagement')).toEqual([
      [
        'Acme Ltd',
        {
          entityName: 'Acme Ltd',
          financialYearEnd: '2026-02-28',
          engagementReference: '',
          preparer: 'JS',
          reviewer: null,
          overallMateriality: '100000',
          performanceMateriality: '75000.00',
        },
      ],
    ]);
    expect(fake.callsTo('saveEngagement')).toEqual([[engagementOf(1), null, 'audit-engagement.json']]);
    expect(session.getState().engagement).toEqual(engagementOf(1));
    expect(session.getState().engagementPath).toBeNull();
    expect(session.getState().notice).toBe(SAVE_CANCELLED);
    expect(screen.getByText('Kept in memory until the engagement is saved')).toBeTruthy();

    fake.answer('saveEngagement', saved(PATH));
    await userEvent.click(button('Save engagement'));
    await settle();
    expect(fake.callsTo('saveEngagement')).toHaveLength(2);
    expect(session.getState().engagementPath).toBe(PATH);
    expect(screen.queryByRole('button', { name: 'Save engagement' })).toBeNull();
    expect(screen.getByText(PATH)).toBeTruthy();
  });

  it.each([
    ['a year end not written yyyy-mm-dd', { 'Financial year end': '28/02/2025' }, /^Financial year end/, YEAR_END_REFUSED],
    ['an amount that is no amount', { 'Overall materiality': '12abc' }, /^Overall materiality/, amountRefused('Overall materiality')],
  ])('refuses %s under the field, focuses it and sends nothing', async (_name, change, label, message) => {
    const { fake } = show();
    await typeDetails({ ...NEW_ENGAGEMENT, ...change });
    await userEvent.click(button('Create engagement'));
    const refused = field(label);
    expect(refused.getAttribute('aria-invalid')).toBe('true');
    const described = document.getElementById(refused.getAttribute('aria-describedby') ?? '');
    expect(described?.textContent).toBe(message);
    expect(document.activeElement).toBe(refused);
    expect(fake.calls).toEqual([]);
    // What was typed stays, so it can be put right.
    expect(field(/^Entity name/).value).toBe(' Acme Ltd ');
  });

  it('leaves an empty required field to the browser’s own check', async () => {
    const { fake } = show();
    await typeDetails({ ...NEW_ENGAGEMENT, Preparer: '' });
    await userEvent.click(button('Create engagement'));
    expect(fake.calls).toEqual([]);
  });

  it('reports an update with the count of inheriting sections', async () => {
    const held = engagementOf(2, [sectionOf('Revenue'), sectionOf('Repairs')]);
    const updated = engagementOf(3, held.accounts, { ...DETAILS, performanceMateriality: '70000' });
    const { fake, session } = show(
      { updateEngagementDetails: updated, saveEngagement: saved(PATH) },
      { engagement: held, engagementPath: PATH },
    );
    await typeDetails({ 'Performance materiality': '70000' });
    await userEvent.click(button('Update engagement details'));
    expect(fake.callsTo('updateEngagementDetails')[0]![1].performanceMateriality).toBe('70000');
    expect(session.getState().notice).toBe(
      'Engagement updated. 2 inheriting accounts now sample against the revised performance materiality.',
    );
    expect(field(/^Performance materiality/).value).toBe('R 70,000.00');
  });

  it('brings the section open in the workspace to the revised figures at once', async () => {
    const revenue = sectionOf('Revenue');
    const held = engagementOf(2, [revenue, sectionOf('Repairs')]);
    const updated = engagementOf(3, held.accounts, { ...DETAILS, performanceMateriality: '70000' });
    const opened = projectFor('acc-revenue', 4, { riskConfig: riskConfigOf('kept') });
    const synced = projectFor('acc-revenue', 5);
    const { fake, session } = show(
      {
        updateEngagementDetails: updated,
        syncEngagementFacts: { project: synced, validationIssues: [], notice: 'Evidence only.' },
        setAccountProject: (engagement) => ({ ...engagement, revision: engagement.revision + 1 }),
        saveEngagement: saved(PATH),
      },
      { engagement: held, engagementPath: PATH },
    );
    act(() => session.enterSection(revenue, opened));
    await typeDetails({ 'Performance materiality': '70000' });
    await userEvent.click(button('Update engagement details'));
    await act(() => session.savesSettled());
    const [from, withEngagement] = fake.callsTo('syncEngagementFacts')[0]!;
    expect([from, withEngagement.details.performanceMateriality]).toEqual([opened, '70000']);
    expect(session.getState().project).toBe(synced);
    expect(session.getState().notice).toBe(
      'Engagement updated. 2 inheriting accounts now sample against the revised performance materiality. ' +
        'Revenue now carries the engagement’s revised materiality and grades. Its risk plan and preview were cleared; ' +
        'build both sides again. Evidence only.',
    );
  });
});

describe('a save that fails', () => {
  it('says what the window holds in place of the confirmation, and the next change saves again', async () => {
    const { fake, session } = show(
      { createEngagement: engagementOf(1), saveEngagement: new DesktopError('The disk is full.\nNothing was written.') },
      {},
    );
    await typeDetails({ ...NEW_ENGAGEMENT, 'Engagement reference': 'ACME-26' });
    await userEvent.click(button('Create engagement'));
    expect(session.getState().failure?.lines).toEqual([ENGAGEMENT_NOT_SAVED, 'The disk is full.', 'Nothing was written.']);
    expect(session.getState().notice).toBeNull();
    expect(session.getState().engagement).toEqual(engagementOf(1));

    fake.answer('upsertEngagementAccount', engagementOf(2, [sectionOf('Revenue')]));
    fake.answer('saveEngagement', saved(PATH));
    await userEvent.type(field(/^New account name/), 'Revenue');
    await userEvent.type(field(/^Audit objective/), 'Occurred');
    await userEvent.click(button('Add account'));
    expect(fake.callsTo('saveEngagement')).toHaveLength(2);
    expect(session.getState().engagementPath).toBe(PATH);
  });
});

describe('adding a section', () => {
  const held = engagementOf(2, [sectionOf('Sales other', { accountId: 'acc-sales-other' })]);

  it('sends the new section, then empties its fields', async () => {
    const { fake, session } = show(
      { upsertEngagementAccount: engagementOf(3), saveEngagement: saved(PATH) },
      { engagement: held, engagementPath: PATH },
    );
    await userEvent.type(field(/^New account name/), '  Revenue  ');
    await userEvent.type(field(/^Audit objective/), 'Revenue occurred');
    await userEvent.click(button('Add account'));
    expect(fake.callsTo('upsertEngagementAccount')[0]![1]).toMatchObject({
      accountId: 'acc-revenue',
      accountName: 'Revenue',
      auditObjective: 'Revenue occurred',
    });
    expect(session.getState().notice).toBe('Revenue added. Open it to import and sample.');
    expect(field(/^New account name/).value).toBe('');
    expect(field(/^Audit objective/).value).toBe('');
  });

  it('keeps what was typed when the native side refuses the section', async () => {
    const { session } = show(
      { upsertEngagementAccount: new DesktopError('The audit objective is too long.') },
      { engagement: held, engagementPath: PATH },
    );
    await userEvent.type(field(/^New account name/), 'Revenue');
    await userEvent.type(field(/^Audit objective/), 'Revenue occurred');
    await userEvent.click(button('Add account'));
    expect(session.getState().failure?.lines).toEqual(['The audit objective is too long.']);
    expect(field(/^New account name/).value).toBe('Revenue');
    expect(field(/^Audit objective/).value).toBe('Revenue occurred');
  });

  it.each(['Sales & other', 'sales other', ' Sales   Other '])(
    'refuses %j, whose id another section has, sending nothing',
    async (name) => {
      const { fake } = show({}, { engagement: held, engagementPath: PATH });
      await userEvent.type(field(/^New account name/), name);
      await userEvent.type(field(/^Audit objective/), 'Sales occurred');
      await userEvent.click(button('Add account'));
      const input = field(/^New account name/);
      expect(document.getElementById(input.getAttribute('aria-describedby') ?? '')?.textContent).toBe(
        `The name '${name.trim()}' gives the section id acc-sales-other, which 'Sales other' already has. Choose a name that differs in its letters or digits.`,
      );
      expect(document.activeElement).toBe(input);
      expect(input.value).toBe(name);
      expect(fake.calls).toEqual([]);
    },
  );

  it('sends nothing for a name of spaces', async () => {
    const { fake } = show({}, { engagement: held, engagementPath: PATH });
    await userEvent.type(field(/^New account name/), '   ');
    await userEvent.type(field(/^Audit objective/), 'Sales occurred');
    await userEvent.click(button('Add account'));
    expect(fake.calls).toEqual([]);
  });
});

describe('a section’s working paper details', () => {
  const project = projectFor('acc-revenue', 4);
  const revenue = sectionOf('Revenue', {
    judgements: [{ assertion: 'existence_and_occurrence', rmm: 'high', assuranceObtained: 'low' }],
    glAccountCodes: ['4000'],
    project,
  });
  const held = engagementOf(5, [revenue]);

  it('edits, reads codes from a sheet and saves them with the section’s project and judgements kept', async () => {
    const { fake, session } = show(
      {
        readAccountCodes: { path: '/codes.xlsx', sheetName: 'Codes', accountCodes: ['4000', '4010'], skippedRows: [3] },
        upsertEngagementAccount: engagementOf(6, [revenue]),
        saveEngagement: saved(PATH),
      },
      { engagement: held, engagementPath: PATH },
    );
    await userEvent.click(button('Edit Revenue'));
    const form = screen.getByRole('form', { name: 'Working paper details for Revenue' });
    expect(document.activeElement).toBe(within(form).getByLabelText(/^What one sampling unit is/));
    await userEvent.click(button('Import codes from a sheet'));
    await settle();
    expect(session.getState().notice).toBe(
      'Read 2 account codes from Codes. Save the section to keep them. 1 row read as numbers, not codes, and was skipped: 3.',
    );
    expect(within(form).getByText('4000, 4010')).toBeTruthy();
    await userEvent.click(within(form).getByLabelText('Use a different figure for this section'));
    await userEvent.type(within(form).getByLabelText(/^Amount/), '5 000');
    await userEvent.type(within(form).getByLabelText(/^Why this section differs/), 'Fraud risk');
    await userEvent.click(button('Save working paper details'));

    const sent = fake.callsTo('upsertEngagementAccount')[0]![1] as EngagementAccount;
    expect(sent).toEqual({
      ...revenue,
      glAccountCodes: ['4000', '4010'],
      specificMateriality: { source: 'override', amount: '5000', reason: 'Fraud risk' },
    });
    expect(session.getState().notice).toBe('Revenue added. Open it to import and sample.');
    expect(screen.queryByRole('form', { name: 'Working paper details for Revenue' })).toBeNull();
    await settle();
    expect(document.activeElement).toBe(button('Edit Revenue'));
  });

  it('refuses an override that is no amount under the field, focuses it and sends nothing', async () => {
    const { fake } = show({}, { engagement: held, engagementPath: PATH });
    await userEvent.click(button('Edit Revenue'));
    const form = screen.getByRole('form', { name: 'Working paper details for Revenue' });
    await userEvent.click(within(form).getByLabelText('Use a different figure for this section'));
    await userEvent.type(within(form).getByLabelText(/^Amount/), '5 000abc');
    await userEvent.type(within(form).getByLabelText(/^Why this section differs/), 'Fraud risk');
    await userEvent.click(button('Save working paper details'));

    const refused = within(form).getByLabelText(/^Amount/);
    expect(refused.getAttribute('aria-invalid')).toBe('true');
    const described = document.getElementById(refused.getAttribute('aria-describedby') ?? '');
    expect(described?.textContent).toBe(amountRefused('Amount'));
    expect(form.contains(described)).toBe(true);
    expect(document.activeElement).toBe(refused);
    expect(fake.callsTo('upsertEngagementAccount')).toEqual([]);
    // The other fields carry no refusal of their own.
    expect(within(form).getByLabelText(/^Why this section differs/).hasAttribute('aria-describedby')).toBe(false);
  });

  it('keeps the form open with what was typed when the save fails', async () => {
    show({ upsertEngagementAccount: new DesktopError('No.') }, { engagement: held, engagementPath: PATH });
    await userEvent.click(button('Edit Revenue'));
    await userEvent.type(field(/^How completeness/), 'Cut-off tested');
    await userEvent.click(button('Save working paper details'));
    expect(field(/^How completeness/).value).toBe('Cut-off tested');
  });

  it('leaves the codes alone when the sheet is not chosen, and Cancel sends nothing and returns to Edit', async () => {
    const { fake, session } = show({ readAccountCodes: null }, { engagement: held, engagementPath: PATH });
    await userEvent.click(button('Edit Revenue'));
    await userEvent.click(button('Import codes from a sheet'));
    await settle();
    expect(session.getState().notice).toBe('Code-list selection cancelled; nothing was changed.');
    expect(screen.getByText('4000')).toBeTruthy();
    await userEvent.click(button('Cancel'));
    expect(fake.callsTo('upsertEngagementAccount')).toEqual([]);
    await settle();
    expect(document.activeElement).toBe(button('Edit Revenue'));
  });
});

describe('opening a section', () => {
  const riskA = riskConfigOf('A');
  const planA = samplingPlanOf('seed-a');
  /** What the method stage shows of the entries held: the narrative, the seed, the method. */
  const shown = (method: MethodEntries) => [method.form.assessedRiskLevel, method.form.seed, method.form.method];

  it('without a project creates one, stores it in the engagement and saves the file', async () => {
    const revenue = sectionOf('Revenue', { glAccountCodes: ['4000'] });
    const held = engagementOf(2, [revenue]);
    const created = projectFor('acc-revenue', 1);
    const stored = engagementOf(3, [{ ...revenue, project: created }]);
    const facts = { accountId: 'acc-revenue' } as never;
    const { fake, session } = show(
      {
        resolveAccountFacts: facts,
        createProject: { project: created, validationIssues: [], notice: '' },
        setAccountProject: stored,
        saveEngagement: saved(PATH),
      },
      { engagement: held, engagementPath: PATH },
    );
    await userEvent.click(button('Open Revenue'));
    await settle();
    expect(fake.callsTo('createProject')).toEqual([
      [
        {
          projectId: 'acc-revenue',
          details: {
            glSourceDescription: 'Recorded general ledger supplied by management',
            accountOrCycle: 'Revenue',
            auditObjective: 'Revenue occurred',
            completenessPopulationDescription: null,
          },
          engagement: facts,
          actor: 'JS',
        },
      ],
    ]);
    expect(fake.callsTo('setAccountProject')).toEqual([[held, 'acc-revenue', created]]);
    // Saved to its file with the version of it this window opened (the engagement it was handed).
    expect(fake.callsTo('saveEngagement')).toEqual([[stored, PATH, 'audit-engagement.json', held.fingerprint]]);
    const state = session.getState();
    expect([state.view, state.stage, state.openSection, state.notice]).toEqual([
      'stages',
      'project',
      'acc-revenue',
      'Revenue opened.',
    ]);
    expect(state.engagement).toBe(stored);
    expect(sliceOf(state, TICKED_CODES)).toEqual(['4000']);
    // The finalise stage's form by its slice's name: a screen's test keeps to its own screen's imports.
    expect(state.memory.get('finalise.form')).toEqual({ actor: 'JS' });
  });

  it.each([
    ['without finalised runs, on the project stage', [], 'project', 'Revenue reopened on Stage 01, Scope & risk.'],
    [
      'with finalised runs, on the finalise stage',
      [{ snapshotId: 'S-1' }],
      'finalise',
      'Revenue reopened on Stage 04, Finalised run.',
    ],
  ])('with a stored project, %s, calling nothing, and says where', async (_name, finalisedSnapshots, stage, notice) => {
    const project = projectFor('acc-revenue', 7, { finalisedSnapshots, riskConfig: riskA, samplingPlan: planA });
    const held = engagementOf(2, [sectionOf('Revenue', { project })]);
    const { fake, session } = show({}, { engagement: held, engagementPath: PATH });
    session.update({ validationIssues: [{ code: 'X', message: 'Old', field: null }] });
    await userEvent.click(button('Open Revenue'));
    await settle();
    expect(fake.calls).toEqual([]);
    const state = session.getState();
    expect([state.stage, state.notice, state.project]).toEqual([stage, notice, project]);
    expect(state.validationIssues).toEqual([]);
    expect(shown(sliceOf(state, METHOD_ENTRIES))).toEqual(['A level', 'seed-a', 'random']);
  });

  it.each([
    [
      'its saved working method',
      { riskConfig: riskConfigOf('B'), samplingPlan: samplingPlanOf('seed-b', { method: 'random', requestedSize: 40 }) },
      ['B level', 'seed-b', 'random'],
      "Revenue reopened on Stage 04, Finalised run. The method stage holds revision 5's method as last saved: random selection of 40, 0 rules and 0 manual additions.",
    ],
    [
      'the last finalised run’s method when none was saved',
      undefined,
      ['A level', 'seed-a', 'random'],
      "Revenue reopened on Stage 04, Finalised run. The method stage holds no method saved for revision 5 yet, so the last finalised run's: random selection of 25, 0 rules and 0 manual additions.",
    ],
    [
      'the last finalised run’s method when a build stored the revision’s population without a plan',
      undefined,
      ['A level', 'seed-a', 'random'],
      "Revenue reopened on Stage 04, Finalised run. The method stage holds no method saved for revision 5 yet, so the last finalised run's: random selection of 25, 0 rules and 0 manual additions.",
      { riskConfig: null, samplingPlan: null },
    ],
  ])('a reopened revision opens with %s, and says so', async (_name, workingMethod, entries, notice, built?) => {
    const project = projectFor('acc-revenue', 5, {
      status: 'reopened',
      finalisedSnapshots: [{ snapshotId: 'S-1', riskConfig: riskA, samplingPlan: planA }],
      riskConfig: built === undefined ? riskA : built.riskConfig,
      samplingPlan: built === undefined ? planA : built.samplingPlan,
    });
    const held = engagementOf(2, [sectionOf('Revenue', { project, ...(workingMethod ? { workingMethod } : {}) })]);
    const { session } = show({}, { engagement: held, engagementPath: PATH });
    await userEvent.click(button('Open Revenue'));
    await settle();
    const state = session.getState();
    expect([state.notice, shown(sliceOf(state, METHOD_ENTRIES))]).toEqual([notice, entries]);
    // What the file holds is what the window holds: nothing is asked about at a close.
    expect(session.unsavedSections()).toEqual([]);
  });

  it('a second section carries none of the first one’s entries, and gets its own back when reopened', async () => {
    const first = sectionOf('Revenue', {
      glAccountCodes: ['4000'],
      project: projectFor('acc-revenue', 3, { riskConfig: riskA, samplingPlan: planA }),
    });
    const second = sectionOf('Repairs', { project: projectFor('acc-repairs', 2) });
    const held = engagementOf(4, [first, second]);
    const { session } = show({}, { engagement: held, engagementPath: PATH });
    const reopen = async (name: string) => {
      session.update({ view: 'engagement' });
      await userEvent.click(await screen.findByRole('button', { name: `Open ${name}` }));
      await settle();
    };

    await reopen('Revenue');
    session.update({
      memory: new Map(session.getState().memory)
        .set(SKIPPED_SIDES.name, [{ side: 'credit', reason: 'none' }])
        .set('finalise.form', { actor: 'X', note: 'y' }),
    });
    await reopen('Repairs');
    let memory = session.getState().memory;
    expect(memory.get(METHOD_ENTRIES.name)).toEqual(STARTING_METHOD);
    expect([TICKED_CODES.name, SKIPPED_SIDES.name, 'finalise.form'].map((name) => memory.get(name))).toEqual([
      [],
      [],
      { actor: 'JS' },
    ]);

    // What is typed on the second section's method stage is still there when it is opened again.
    const typed = { ...STARTING_METHOD, form: { ...STARTING_METHOD.form, seed: 'typed' } };
    session.change(METHOD_ENTRIES, typed);
    await reopen('Revenue');
    expect(shown(session.read(METHOD_ENTRIES))).toEqual(['A level', 'seed-a', 'random']);
    await reopen('Repairs');
    memory = session.getState().memory;
    expect(memory.get(METHOD_ENTRIES.name)).toEqual(typed);
  });

  it('keeps a project created before its store failed, and shows the failure in place of the confirmation', async () => {
    const revenue = sectionOf('Revenue');
    const created = projectFor('acc-revenue', 1);
    const { session } = show(
      {
        resolveAccountFacts: {} as never,
        createProject: { project: created, validationIssues: [], notice: 'Created.' },
        setAccountProject: new DesktopError('The engagement changed.'),
      },
      { engagement: engagementOf(1, [revenue]), engagementPath: PATH },
    );
    await userEvent.click(button('Open Revenue'));
    await settle();
    const state = session.getState();
    expect([state.project, state.notice, state.failure?.lines]).toEqual([created, null, ['The engagement changed.']]);
    expect(state.view).toBe('engagement');
  });
});

describe('focus order', () => {
  const tabOrder = async (count: number) => {
    const seen: string[] = [];
    for (let i = 0; i < count; i += 1) {
      await userEvent.tab();
      const active = document.activeElement as HTMLElement;
      seen.push(active.getAttribute('name') ?? active.getAttribute('aria-label') ?? active.textContent ?? '');
    }
    return seen;
  };

  it('runs through the details form in its visual order', async () => {
    show({}, {});
    expect(await tabOrder(10)).toEqual([
      'Open an existing engagement',
      'entityName',
      'engagementReference',
      'preparer',
      'reviewer',
      'financialYearEnd',
      'Open calendar',
      'overallMateriality',
      'performanceMateriality',
      'Create engagement',
    ]);
  });

  it('runs along a section row', async () => {
    const held: Engagement = engagementOf(2, [sectionOf('Revenue')]);
    show({}, { engagement: held, engagementPath: PATH });
    button('Update engagement details').focus();
    expect(await tabOrder(4)).toEqual(['Open Revenue', 'Edit Revenue', 'Remove Revenue', 'accountName']);
  });
});
