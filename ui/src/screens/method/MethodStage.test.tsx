// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { act, cleanup, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { DesktopError } from '../../api/desktopError';
import type {
  AssertionJudgement,
  AuditProject,
  ManualAddition,
  MappedField,
  RiskRuleConfig,
  StratumDefinition,
} from '../../api/records';
import type { FakeScript } from '../../api/testing/fakeApi';
import { METHOD_ENTRIES, STARTING_METHOD, STARTING_METHOD_FORM, type MethodEntries } from '../../section/methodEntries';
import { BUILT_UNITS, JUDGEMENTS, type BuiltUnit } from '../../section/sectionMemory';
import { useSessionState } from '../../session/SessionProvider';
import type { Session } from '../../session/session';
import {
  engagementOf,
  factsOf,
  heldPreviewOf,
  projectFor,
  riskConfigOf,
  samplingPlanOf,
  sectionOf,
} from '../../testing/engagements';
import { monetaryUnitProject } from '../../testing/fixtures';
import { renderWithSession } from '../../testing/renderWithSession';
import { buildRecords } from '../../section/planRecords';
import { MethodStage } from './MethodStage';
import { METHOD_SAVED, SEED_GENERATED, WORKING_METHOD_SAVED } from './useMethodStage';

afterEach(cleanup);

const SEED = 'a'.repeat(32) + '0123456789abcdef'.repeat(2);
const TYPED_SEED = 'f'.repeat(64);

const GRADES: AssertionJudgement[] = [{ assertion: 'existence_and_occurrence', rmm: 'high', assuranceObtained: 'none' }];

const factsWith = (judgements: AssertionJudgement[]) => factsOf(judgements, { engagementRevision: 4, specificMateriality: '278.00' });

const projectWith = (judgements: AssertionJudgement[], change: Record<string, unknown> = {}): AuditProject =>
  projectFor('acc-revenue', 5, { engagement: factsWith(judgements), ...change });

const PROJECT = projectWith(GRADES);

/** Stage 02 only while it is the current stage, as the workspace shows it. */
function Workspace() {
  const stage = useSessionState((state) => state.stage);
  return stage === 'risk' ? <MethodStage /> : <p>Another stage</p>;
}

interface ShowOptions {
  project?: AuditProject;
  engagement?: boolean;
  available?: boolean;
}

/** Stage 02 of a section whose stored grades are those of the grid. */
function show(script: FakeScript = {}, options: ShowOptions = {}) {
  const project = options.project ?? PROJECT;
  const rendered = renderWithSession(<Workspace />, {
    script,
    documents: { project, engagement: options.engagement === false ? null : engagementOf(4) },
    view: 'stages',
    available: options.available,
  });
  act(() => {
    rendered.session.update({ stage: 'risk' });
    rendered.session.change(JUDGEMENTS, project.engagement.judgements);
  });
  return rendered;
}

/** Lets an action with a busy label run: it waits one frame before its first command. */
const settle = () => act(() => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));

const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const formNamed = (name: string) => screen.getByRole('form', { name });
const fieldIn = (form: string, label: RegExp) => within(formNamed(form)).getByLabelText(label) as HTMLInputElement;

const held = (session: Session) => session.getState();

async function fill(form: string, values: Record<string, string>) {
  for (const [label, text] of Object.entries(values)) {
    const input = fieldIn(form, new RegExp(`^${label}`));
    await userEvent.clear(input);
    if (text !== '') await userEvent.type(input, text);
  }
}

describe('saving the method', () => {
  it('with the untouched form draws a seed, moves to the populations and sends nothing else', async () => {
    const { fake, session } = show({ generateSeed: SEED });
    await userEvent.click(button('Save method and continue'));
    await settle();
    expect(fake.calls).toEqual([{ operation: 'generateSeed', args: [] }]);
    expect(session.read(METHOD_ENTRIES).form).toEqual({ ...STARTING_METHOD_FORM, seed: SEED });
    expect(held(session).stage).toBe('population');
    expect(held(session).notice).toBe(METHOD_SAVED);
    expect(held(session).failure).toBeNull();
  });

  it('of a reopened revision keeps it for the section until the build stores it, saving nothing', async () => {
    const project = projectWith(GRADES, { status: 'reopened', finalisedSnapshots: [{ snapshotId: 'S-1' }] });
    const engagement = engagementOf(4, [sectionOf('Revenue', { project })]);
    const rendered = renderWithSession(<Workspace />, {
      documents: { project, engagement },
      view: 'stages',
    });
    act(() => {
      rendered.session.update({ stage: 'risk' });
      rendered.session.change(JUDGEMENTS, project.engagement.judgements);
    });
    const { fake, session } = rendered;
    await fill('Method', { Seed: TYPED_SEED });
    await userEvent.click(button('Save method and continue'));
    await settle();
    const built = buildRecords({
      project,
      form: { ...STARTING_METHOD_FORM, seed: TYPED_SEED },
      judgements: GRADES,
      rules: [],
      strata: [],
      manualAdditions: [],
    });
    expect(built.ok).toBe(true);
    expect(held(session).savedMethods.get(project.engagement.accountId)).toEqual(built.ok ? built.value : null);
    // The click answers at once: the engagement crosses no bridge and no file is written.
    expect(fake.calls).toEqual([]);
    expect(held(session).engagement).toBe(engagement);
    expect(session.unstoredMethods()).toEqual(['Revenue']);
    // What was saved is not counted again as entries only this window holds.
    expect(session.unsavedSections()).toEqual([]);
    expect([held(session).notice, held(session).stage]).toEqual([WORKING_METHOD_SAVED, 'population']);
  });

  it('keeps a typed seed and asks for none', async () => {
    const { fake, session } = show();
    await fill('Method', { Seed: TYPED_SEED });
    await userEvent.click(button('Save method and continue'));
    await settle();
    expect(fake.calls).toEqual([]);
    expect(session.read(METHOD_ENTRIES).form.seed).toBe(TYPED_SEED);
    expect(held(session).stage).toBe('population');
  });

  it('drops the paired preview held', async () => {
    const { session } = show();
    await fill('Method', { Seed: TYPED_SEED });
    act(() => session.replace({ preview: heldPreviewOf(held(session).project!) }));
    await userEvent.click(button('Save method and continue'));
    await settle();
    expect(held(session).preview).toBeNull();
  });

  it('stops at the check, on the stage, with the drawn seed kept', async () => {
    const { session } = show({ generateSeed: SEED }, { project: projectWith([]) });
    await userEvent.click(button('Save method and continue'));
    await settle();
    expect(held(session).failure?.lines).toEqual(['Select at least one assertion to test before sampling by monetary unit.']);
    expect(held(session).stage).toBe('risk');
    expect(held(session).notice).toBeNull();
    expect(session.read(METHOD_ENTRIES).form.seed).toBe(SEED);
  });

  it.each([
    ['random', 'sampleSize', 'Requested representative residual sample size'],
    ['mus', 'riskScoreTargetThreshold', 'Risk-score target threshold'],
  ] as const)(
    'focuses %s’s %s when the check refuses what the number field let through',
    async (method, name, label) => {
      const { fake, session } = show();
      // "1e3" is a number to the browser, and a whole one, but not digits as the page reads them.
      act(() =>
        session.change(METHOD_ENTRIES, (memory) => ({
          ...memory,
          form: { ...memory.form, method, seed: TYPED_SEED, [name]: '1e3' },
        })),
      );
      await userEvent.click(button('Save method and continue'));
      await settle();
      expect(held(session).failure?.lines).toEqual([`${label} must be a whole number of at least 1.`]);
      expect(document.activeElement).toBe(fieldIn('Method', new RegExp(`^${label}`)));
      expect(held(session).stage).toBe('risk');
      expect(fake.calls).toEqual([]);
    },
  );

  it.each(['Save method and continue', 'Generate secure seed'])(
    '“%s” with a failed seed request leaves the seed empty and shows why',
    async (name) => {
    const { session } = show({ generateSeed: new DesktopError('The operating system refused random bytes.') });
    await userEvent.click(button(name));
    await settle();
    expect(held(session).failure?.lines).toEqual(['The operating system refused random bytes.']);
      expect(session.read(METHOD_ENTRIES).form.seed).toBe('');
      expect(held(session).stage).toBe('risk');
      expect(held(session).notice).toBeNull();
    },
  );

  it('“Generate secure seed” puts the drawn seed in the form', async () => {
    const { fake, session } = show({ generateSeed: SEED });
    await userEvent.click(button('Generate secure seed'));
    await settle();
    expect(fake.calls).toEqual([{ operation: 'generateSeed', args: [] }]);
    expect(fieldIn('Method', /^Seed/).value).toBe(SEED);
    expect(held(session).notice).toBe(SEED_GENERATED);
    expect(held(session).stage).toBe('risk');
  });

  it('leaves a seed that is no seed to the browser’s own check', async () => {
    const { fake, session } = show();
    await fill('Method', { Seed: 'not-hex' });
    await userEvent.click(button('Save method and continue'));
    await settle();
    expect(fake.calls).toEqual([]);
    expect(held(session).failure).toBeNull();
    expect(held(session).stage).toBe('risk');
  });
});

describe('the method form', () => {
  it('offers monetary-unit sampling only with an engagement open', () => {
    show({}, { engagement: false });
    const option = screen.getByRole('option', { name: 'Monetary-unit sampling — needs an engagement' });
    expect((option as HTMLOptionElement).disabled).toBe(true);
  });

  it.each([
    ['outside the desktop app', async () => show({}, { available: false })],
    [
      'while an action runs',
      async () => {
        const rendered = show({ generateSeed: () => new Promise<string>(() => undefined) });
        await userEvent.click(button('Generate secure seed'));
        return rendered;
      },
    ],
  ])('has its buttons disabled %s, the other forms’ not', async (_when, setUp) => {
    await setUp();
    expect(button('Generate secure seed').disabled).toBe(true);
    expect(button('Save method and continue').disabled).toBe(true);
    expect(button('Add rule').disabled).toBe(false);
  });

  it('empties the MUS basis for another method, stored or not, and restores it for MUS; a basis typed stays', async () => {
    const { session } = show();
    const basis = () => fieldIn('Method', /^Sample-size basis/).value;
    const prefill = basis();
    await userEvent.selectOptions(fieldIn('Method', /^Selection method/), 'random');
    expect(basis()).toBe('');
    await userEvent.selectOptions(fieldIn('Method', /^Selection method/), 'mus');
    expect(basis()).toBe(prefill);

    act(() => session.replace({ project: projectWith(GRADES, { riskConfig: riskConfigOf('stored') }) }));
    await userEvent.selectOptions(fieldIn('Method', /^Selection method/), 'random');
    expect(basis()).toBe('');
    await fill('Method', { 'Sample-size basis': 'Forty items, firm table 3.' });
    await userEvent.selectOptions(fieldIn('Method', /^Selection method/), 'stratified');
    expect(basis()).toBe('Forty items, firm table 3.');
  });

  it('tags the boxes with what the method in force needs', async () => {
    show();
    const tag = (label: RegExp) => fieldIn('Method', label).closest('label')!.querySelector('.field-required')!.textContent;
    expect(tag(/^Sample-size basis/)).toBe('required · prefilled');
    await userEvent.selectOptions(fieldIn('Method', /^Selection method/), 'random');
    expect(tag(/^Sample-size basis/)).toBe('required');
    expect(tag(/^Requested representative residual sample size/)).toBe('required');
    expect(tag(/^Assessed risk level/)).toBe('required · prefilled');
    expect(tag(/^Risk assessment reason/)).toBe('required · prefilled');
  });

  it('keeps what was typed in every form when the stage is left and shown again', async () => {
    const { session } = show();
    await fill('Method', { 'Expected misstatement': '1 500' });
    await userEvent.selectOptions(fieldIn('Method', /^Selection method/), 'stratified');
    await userEvent.selectOptions(fieldIn('Add transparent rule', /^Rule type/), 'period_end_window');
    await fill('Add transparent rule', { 'Rule ID': 'pe-14', 'Window start': '2026-02-14' });
    await userEvent.click(fieldIn('Add transparent rule', /^Active/));
    await fill('Add amount-band stratum', { 'Stratum ID': 'big' });
    await fill('Manual addition', { 'Stable unit ID': 'D-9' });

    act(() => session.update({ stage: 'project' }));
    expect(screen.getByText('Another stage')).toBeTruthy();
    act(() => session.update({ stage: 'risk' }));

    expect(fieldIn('Method', /^Expected misstatement/).value).toBe('1 500');
    expect(fieldIn('Method', /^Selection method/).value).toBe('stratified');
    expect(fieldIn('Add transparent rule', /^Rule type/).value).toBe('period_end_window');
    expect(fieldIn('Add transparent rule', /^Rule ID/).value).toBe('pe-14');
    expect(fieldIn('Add transparent rule', /^Window start/).value).toBe('2026-02-14');
    expect(fieldIn('Add transparent rule', /^Active/).checked).toBe(false);
    expect(fieldIn('Add amount-band stratum', /^Stratum ID/).value).toBe('big');
    expect(fieldIn('Manual addition', /^Stable unit ID/).value).toBe('D-9');
  });
});

describe('adding a rule', () => {
  const NAMED = { 'Rule ID': 'pe-14', Name: 'Period end', Purpose: 'Late postings' };

  it.each([
    ['a blank rule id', 'individually_significant', { 'Rule ID': '' }, 'Rule ID, name and purpose are required.', 'Rule ID'],
    [
      'a threshold that is no amount',
      'individually_significant',
      { 'Absolute threshold': '12abc' },
      'Absolute threshold must be an amount, for example 10 000.00.',
      'Absolute threshold',
    ],
    [
      'a window start that is no date',
      'period_end_window',
      { 'Window start': '2026-02-30', 'Window end': '2026-02-28' },
      'Window start must be a date written yyyy-mm-dd.',
      'Window start',
    ],
  ])('refuses %s, focuses its field and keeps the form', async (_case, kind, values, message, label) => {
    const { fake, session } = show();
    await userEvent.selectOptions(fieldIn('Add transparent rule', /^Rule type/), kind);
    await fill('Add transparent rule', { ...NAMED, ...values });
    await userEvent.click(button('Add rule'));
    expect(held(session).failure?.lines).toEqual([message]);
    expect(document.activeElement).toBe(fieldIn('Add transparent rule', new RegExp(`^${label}`)));
    expect(session.read(METHOD_ENTRIES).rules).toEqual([]);
    expect(fieldIn('Add transparent rule', /^Rule type/).value).toBe(kind);
    expect(fieldIn('Add transparent rule', /^Name/).value).toBe('Period end');
    expect(fake.calls).toEqual([]);
  });

  it('repeats the refusal just above its form while the error list shows it', async () => {
    const { session } = show();
    await fill('Add transparent rule', { Name: 'Large items', Purpose: 'Items over materiality' });
    await userEvent.click(button('Add rule'));
    const above = (form: string) => formNamed(form).previousElementSibling?.textContent ?? null;
    expect(above('Add transparent rule')).toBe('Rule ID, name and purpose are required.');
    expect(above('Method')).not.toBe('Rule ID, name and purpose are required.');
    act(() => session.clearFailure());
    expect(above('Add transparent rule')).not.toBe('Rule ID, name and purpose are required.');
  });

  it('appends the rule, lists it, clears the error list and starts the form again with the preparer', async () => {
    const { session } = show();
    await fill('Add transparent rule', { Name: 'Large items', Purpose: 'Items over materiality' });
    await userEvent.click(button('Add rule'));
    expect(held(session).failure).not.toBeNull();

    await fill('Add transparent rule', { 'Rule ID': 'big' });
    await userEvent.click(button('Add rule'));
    expect(held(session).failure).toBeNull();
    const [rule] = session.read(METHOD_ENTRIES).rules;
    expect(rule.control).toMatchObject({ ruleId: 'big', name: 'Large items', changedBy: 'JS', active: true });
    expect(rule.definition).toEqual({ kind: 'individually_significant', absoluteThreshold: '278' });

    const row = screen.getByRole('row', { name: /Large items/ });
    expect(within(row).getAllByRole('cell').map((cell) => cell.textContent)).toEqual([
      'Large itemsbig',
      'Items over materiality',
      'Risk targeted',
      '10',
      'Active',
      'Remove',
    ]);
    expect(fieldIn('Add transparent rule', /^Rule ID/).value).toBe('');
    expect(fieldIn('Add transparent rule', /^Name/).value).toBe('');
    expect(fieldIn('Add transparent rule', /^Changed by/).value).toBe('JS');
  });
});

describe('a rule on a field the ledger has no column for', () => {
  const MAPPED: MappedField[] = ['transaction_date', 'description', 'debit_amount', 'credit_amount'];
  const withFields = (mappedFields: MappedField[]): AuditProject => {
    // Any accepted import will do: only the fields it mapped are read here.
    const accepted = monetaryUnitProject().finalisedSnapshots[0]!.acceptedImport;
    return { ...PROJECT, acceptedImport: { ...accepted, import: { ...accepted.import, mappedFields } } };
  };

  it('is noted under the rule as soon as it is added, by the native answer for the ledger in force', async () => {
    const { fake } = show(
      { checkRuleFields: (query) => query.rules.map((r) => ({ ruleId: r.control.ruleId, fields: ['Preparer'] })) },
      { project: withFields(MAPPED) },
    );
    await fill('Add transparent rule', { 'Rule ID': 'big', Name: 'Large items', Purpose: 'Items over materiality' });
    await userEvent.click(button('Add rule'));
    const row = await screen.findByRole('row', { name: /Large items/ });
    expect(
      await within(row).findByText(
        'The ledger has no column mapped as Preparer: building the populations refuses this rule until one is ' +
          'mapped under Adjust the reading, or the rule is removed.',
      ),
    ).toBeTruthy();
    const [[query]] = fake.callsTo('checkRuleFields');
    expect(query.mappedFields).toEqual(MAPPED);
    expect(query.rules.map((r) => r.control.ruleId)).toEqual(['big']);
  });

  it('is not asked while the ledger is not known, and a failed answer notes nothing', async () => {
    const { fake } = show({}, { project: withFields([]) });
    await fill('Add transparent rule', { 'Rule ID': 'big', Name: 'Large items', Purpose: 'Items over materiality' });
    await userEvent.click(button('Add rule'));
    await settle();
    expect(fake.callsTo('checkRuleFields')).toEqual([]);
    cleanup();

    const refused = show({ checkRuleFields: new DesktopError('The command thread stopped.') }, { project: withFields(MAPPED) });
    await fill('Add transparent rule', { 'Rule ID': 'big', Name: 'Large items', Purpose: 'Items over materiality' });
    await userEvent.click(button('Add rule'));
    await settle();
    expect(refused.fake.callsTo('checkRuleFields')).toHaveLength(1);
    expect(screen.queryByText(/has no column mapped/)).toBeNull();
  });
});

const builtUnit = (unitId: string, row: number, amount: string, reference: string | null = `INV-${row}`): BuiltUnit => ({
  unitId,
  side: amount.startsWith('-') ? 'credits' : 'debits',
  rows: [row],
  reference,
  description: `Line ${row}`,
  amount,
});

describe('manual additions', () => {
  const LONG_ID = 'c'.repeat(64);

  it('finds a unit of the last build by its GL row and fills its id for the addition', async () => {
    const { session } = show();
    act(() =>
      session.change(BUILT_UNITS, [
        builtUnit('d'.repeat(64), 7, '1200.00'),
        builtUnit(LONG_ID, 12, '-1200.00', 'CN-12'),
        builtUnit('e'.repeat(64), 120, '5.00'),
      ]),
    );
    const finder = screen.getByRole('group', { name: 'Find a unit' });
    await userEvent.type(within(finder).getByRole('searchbox', { name: /^Find a unit by GL row, reference or amount/ }), 'row 12');
    expect(within(finder).getByRole('status').textContent).toBe('1 unit matches.');
    await userEvent.click(within(finder).getByRole('button', { name: 'Row 12 · CN-12 · -1 200.00 · credits · Line 12' }));
    expect(fieldIn('Manual addition', /^Stable unit ID/).value).toBe(LONG_ID);
    expect(screen.getByText('Chosen: Row 12 · CN-12 · -1 200.00 · credits · Line 12')).toBeTruthy();
    await fill('Manual addition', { 'Required reason': 'Large credit note' });
    await userEvent.click(button('Add manual item'));
    expect(held(session).failure).toBeNull();
    expect(session.read(METHOD_ENTRIES).manualAdditions.map((addition) => addition.unitId)).toEqual([LONG_ID]);
    // Listed as the line it is, its unit id kept beside the reason.
    const listed = button(`Remove manual item ${LONG_ID}`).closest('li')!;
    expect(listed.querySelector('.manual-line')?.textContent).toBe('Row 12 · CN-12 · -1 200.00 · credits · Line 12');
    expect(listed.textContent).toContain(`${LONG_ID}: Large credit note`);
    expect(screen.queryByText(/^Chosen:/)).toBeNull();
  });

  it('lists an exact GL row ahead of references that hold its digits', async () => {
    const { session } = show();
    act(() =>
      session.change(BUILT_UNITS, [
        builtUnit('D-1', 5, '10.00', 'INV-1020'),
        builtUnit('D-2', 6, '20.00', 'INV-1021'),
        builtUnit('D-3', 102, '30.00', 'JNL-4'),
      ]),
    );
    await userEvent.type(screen.getByRole('searchbox', { name: /^Find a unit by GL row, reference or amount/ }), '102');
    const finder = screen.getByRole('group', { name: 'Find a unit' });
    expect(within(finder).getAllByRole('button').map((found) => found.textContent)).toEqual([
      'Row 102 · JNL-4 · 30.00 · debits · Line 102',
      'Row 5 · INV-1020 · 10.00 · debits · Line 5',
      'Row 6 · INV-1021 · 20.00 · debits · Line 6',
    ]);
  });

  it.each([
    ['before any build', [], 'Its GL row shows once both sides are built.'],
    ['when the last build has no such unit', [builtUnit('D-1', 2, '100.00')], 'Not a unit of the last build.'],
  ])('says why an item shows no line %s', (_name, units, text) => {
    const { session } = show();
    act(() => {
      session.change(METHOD_ENTRIES, { ...STARTING_METHOD, manualAdditions: [addition('C-9')] });
      session.change(BUILT_UNITS, units);
    });
    const listed = button('Remove manual item C-9').closest('li')!;
    expect(listed.querySelector('.manual-line')?.textContent).toBe(text);
  });

  it('lists every unit of an amount, whatever its sign or grouping, and says when none matches', async () => {
    const { session } = show();
    act(() => session.change(BUILT_UNITS, [builtUnit('D-1', 7, '1200.00'), builtUnit('C-1', 12, '-1200.00')]));
    const search = screen.getByRole('searchbox', { name: /^Find a unit by GL row, reference or amount/ });
    await userEvent.type(search, '1 200');
    const finder = screen.getByRole('group', { name: 'Find a unit' });
    expect(within(finder).getByRole('status').textContent).toBe('2 units match.');
    await userEvent.clear(search);
    await userEvent.type(search, 'nothing-like-it');
    expect(within(finder).getByRole('status').textContent).toBe('No unit of the last build matches.');
  });

  it('offers no finder before a build, and says where the units come from', () => {
    show();
    expect(screen.queryByRole('group', { name: 'Find a unit' })).toBeNull();
    expect(screen.getByText('Build both sides on Populations & preview first; their units can then be found here.')).toBeTruthy();
  });

  it('refuses an item before a build, and takes a credit unit after one', async () => {
    const { session } = show();
    await fill('Manual addition', { 'Stable unit ID': 'C-7', 'Required reason': 'Large credit note' });
    await userEvent.click(button('Add manual item'));
    expect(held(session).failure?.lines).toEqual([
      'Build the debit and credit populations first, then find the unit by its GL row, reference or amount.',
    ]);
    expect(document.activeElement).toBe(fieldIn('Manual addition', /^Stable unit ID/));
    expect(fieldIn('Manual addition', /^Required reason/).value).toBe('Large credit note');

    act(() => session.change(BUILT_UNITS, [builtUnit('D-1', 2, '100.00'), builtUnit('C-7', 9, '-40.00')]));
    await userEvent.click(button('Add manual item'));
    expect(held(session).failure).toBeNull();
    expect(session.read(METHOD_ENTRIES).manualAdditions).toEqual([
      { unitId: 'C-7', actor: 'JS', reason: 'Large credit note', addedAt: expect.stringMatching(/Z$/) },
    ]);
    expect(screen.getByText(/^C-7: Large credit note/)).toBeTruthy();
    expect(fieldIn('Manual addition', /^Stable unit ID/).value).toBe('');
  });
});

const rule = (id: string): RiskRuleConfig => ({
  control: {
    ruleId: id,
    version: '1',
    name: `Rule ${id}`,
    purpose: 'Weekend postings',
    active: true,
    points: 10,
    priority: 1,
    selectionBehavior: 'risk_targeted',
    changedBy: 'JS',
    changedAt: '2026-03-01T09:00:00.000Z',
  },
  definition: { kind: 'weekend', dateField: 'transaction' },
});

const stratum = (id: string): StratumDefinition => ({
  stratumId: id,
  name: `Band ${id}`,
  membership: { membership: 'amount_band', minimumInclusive: null, maximumExclusive: null },
  requestedSize: 2,
});

const addition = (id: string): ManualAddition => ({
  unitId: id,
  actor: 'JS',
  reason: `Reason ${id}`,
  addedAt: '2026-03-01T09:00:00.000Z',
});

describe('removing an entry', () => {
  it.each([
    ['rule', { rules: ['a', 'b', 'c'].map(rule) }, (entries: MethodEntries) => entries.rules.map((entry) => entry.control.ruleId)],
    ['stratum', { strata: ['a', 'b', 'c'].map(stratum) }, (entries: MethodEntries) => entries.strata.map((entry) => entry.stratumId)],
    [
      'manual item',
      { manualAdditions: ['a', 'b', 'c'].map(addition) },
      (entries: MethodEntries) => entries.manualAdditions.map((entry) => entry.unitId),
    ],
  ])('keeps the other %ss in order and drops the preview', async (label, lists, idsOf) => {
    const { session } = show();
    act(() => {
      session.change(METHOD_ENTRIES, { ...STARTING_METHOD, form: { ...STARTING_METHOD_FORM, method: 'stratified' }, ...lists });
      session.replace({ preview: heldPreviewOf(held(session).project!) });
    });
    expect(held(session).preview).not.toBeNull();
    await userEvent.click(button(`Remove ${label} b`));
    expect(idsOf(session.read(METHOD_ENTRIES))).toEqual(['a', 'c']);
    expect(held(session).preview).toBeNull();
    expect(screen.queryByRole('button', { name: `Remove ${label} b` })).toBeNull();
    expect(button(`Remove ${label} c`)).toBeTruthy();
  });
});

describe('a section reopened', () => {
  it('says it starts from the method as finalised, then from the method saved for the revision', async () => {
    const finalisedPlan = samplingPlanOf(TYPED_SEED, { method: 'random', requestedSize: 12 });
    const project = projectWith(GRADES, {
      status: 'reopened',
      revision: 3,
      samplingPlan: finalisedPlan,
      finalisedSnapshots: [{ snapshotId: 'S-1', samplingPlan: finalisedPlan }],
    });
    const revenue = sectionOf('Revenue', { project, judgements: GRADES });
    const rendered = renderWithSession(<Workspace />, {
      documents: { project, engagement: engagementOf(4, [revenue]) },
      view: 'stages',
    });
    act(() => rendered.session.enterSection(revenue, project));
    act(() => rendered.session.update({ stage: 'risk' }));
    const intro = () => screen.getByRole('heading', { name: 'Method & rules' }).nextElementSibling?.textContent ?? '';
    expect(intro()).toMatch(
      new RegExp(
        `^Revision 3 is reopened, on the method of the last finalised run as finalised: random selection of 12, seed ${TYPED_SEED}\\. ` +
          'Change only what this revision does differently, then save: building both sides draws with the method saved, ' +
          'and finalising records it with revision 3\\. The finalised run keeps the method it was drawn with\\. Zelvik does not',
      ),
    );
    expect(screen.queryByText(/Prefilled to the firm/)).toBeNull();

    await fill('Method', { 'Requested representative residual sample size': '20', Seed: SEED });
    await userEvent.click(button('Save method and continue'));
    await settle();
    act(() => rendered.session.update({ stage: 'risk' }));
    expect(intro()).toMatch(
      new RegExp(`^Revision 3 is reopened\\. The method saved for it: random selection of 20, seed ${SEED}\\. Change only`),
    );
  });

  it('keeps the prefill’s words for a first draw', () => {
    show();
    expect(screen.getByText(/^Prefilled to the firm’s ordinary case/)).toBeTruthy();
  });

  it('keeps a stored plan that samples the unassigned rows as a stratum, and builds it back', async () => {
    const band = stratum('s1');
    const plan = samplingPlanOf(TYPED_SEED, {
      method: 'stratified',
      strata: [band],
      unassigned: { policy: 'sample_as_stratum', stratumId: 'unassigned', name: 'Unassigned residual', requestedSize: 4 },
    });
    const project = projectWith(GRADES, { riskConfig: riskConfigOf('Stored'), samplingPlan: plan });
    const { fake, session } = show({}, { project });
    act(() => session.enterSection(sectionOf('Revenue', { judgements: GRADES }), project));

    expect(fieldIn('Method', /^Selection method/).value).toBe('stratified');
    expect(fieldIn('Method', /^Assessed risk level/).value).toBe('Stored level');
    expect(screen.getByText(/^Band s1: request 2/)).toBeTruthy();

    await fill('Method', { 'Expected misstatement': '2000' });
    await userEvent.click(button('Save method and continue'));
    await settle();
    expect(fake.calls).toEqual([]);
    expect(held(session).stage).toBe('population');

    const method = session.read(METHOD_ENTRIES);
    const built = buildRecords({
      project,
      form: method.form,
      judgements: session.read(JUDGEMENTS),
      rules: method.rules,
      strata: method.strata,
      manualAdditions: method.manualAdditions,
    });
    expect(built.ok && built.value.samplingPlan.method).toEqual(plan.method);
  });
});
