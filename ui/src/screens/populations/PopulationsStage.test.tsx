// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { act, cleanup, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type {
  AccountSummary,
  AssertionJudgement,
  AuditProject,
  PairedSelectionPreview,
  PopulationResult,
  ProjectCommandResult,
  SelectionCategory,
  SelectionIssue,
  SelectionPreview,
  SideSelectionPreview,
  TrialBalanceReconciliation,
} from '../../api/records';
import type { FakeApi, FakeScript } from '../../api/testing/fakeApi';
import type { Session } from '../../session/session';
import {
  engagementOf,
  heldPreviewOf,
  ledgerRefOf,
  ledgerViewOf,
  projectFor,
  saved,
  sectionOf,
  sideDefinition,
  factsOf,
  DETAILS,
} from '../../testing/engagements';
import { importedRow } from '../../testing/fixtures';
import { renderWithSession } from '../../testing/renderWithSession';
import { PopulationsStage } from './PopulationsStage';
import { bridgeNet } from './SidePanel';
import { REOPEN_FIRST, builtUnitsOf } from './usePopulationsStage';
import { METHOD_ENTRIES } from '../../section/methodEntries';
import { BUILT_UNITS, SKIPPED_SIDES, TICKED_CODES } from '../../section/sectionMemory';
import { TRIAL_BALANCE } from './populationsMemory';
import { sliceOf } from '../../session/session';

afterEach(cleanup);

const PATH = '/papers/audit-engagement.json';
const SEED = '0123456789abcdef'.repeat(4);
const TYPED_SEED = 'f'.repeat(64);
const GRADED: AssertionJudgement[] = [{ assertion: 'existence_and_occurrence', rmm: 'high', assuranceObtained: 'none' }];

const FACTS = factsOf(GRADED);

const projectAt = (revision: number, change: Record<string, unknown> = {}): AuditProject =>
  projectFor('acc-revenue', revision, { engagement: FACTS, ...change });

const OPENED = projectAt(4);
const SLICED = projectAt(5, {
  acceptedImport: {
    import: {
      rows: [
        importedRow({ row: 2, account: '4000', accountName: 'Sales', amount: '1200.00' }),
        importedRow({ row: 3, account: '4000', amount: '-200.5' }),
        importedRow({ row: 4, account: '4100', accountName: 'Returns', amount: '0.00' }),
        importedRow({ row: 5, account: '4100', amount: null }),
      ],
    },
  },
});

const account = (accountCode: string, accountName: string | null) => ({ accountCode, accountName }) as AccountSummary;
const LEDGER = [account('4000', 'Sales'), account('4100', 'Returns')];

const metrics = (rowCount: number, netMovement: string, absoluteMonetaryValue: string) => ({
  rowCount,
  netMovement,
  absoluteMonetaryValue,
});

/** One side: `units` in its population, the first `selected` of them selected by random draw. */
function sideOf(prefix: 'D' | 'C', units: number, selected: number, issues: SelectionIssue[] = []): SideSelectionPreview {
  const ids = Array.from({ length: units }, (_, at) => `${prefix}-${at + 1}`);
  return {
    definition: sideDefinition(prefix === 'D' ? 'debits' : 'credits'),
    population: {
      units: ids.map((unitId) => ({ unitId, groupKey: unitId, underlyingLines: [], metrics: {} })),
      bridge: {
        sourceRows: metrics(10, '1000.5', '3000'),
        structuralExclusions: metrics(1, '0', '0'),
        userExclusions: metrics(1, '-20', '20'),
        blockedRowsNotAdmitted: metrics(2, '0', '0'),
        outOfScopeAccounts: metrics(0, '0', '0'),
        oppositeSignUnits: metrics(3, '-979.5', '979.5'),
        eligibleRows: metrics(units, '2000', '2000'),
      },
    } as unknown as PopulationResult,
    preview: {
      selectedUnits: ids.slice(0, selected).map((unitId, at) => ({
        unitId,
        primaryCategory: 'representative',
        categories: ['representative'],
        reasons: [{ reason_type: 'random_draw', algorithmVersion: 'v1', stratumId: null, drawIndex: at + 1 }],
        absoluteExposure: '1234.5',
        underlyingSourceRows: [
          { workbookFingerprint: 'wb', sheetName: 'Ledger', originalRowNumber: at + 2, normalizedRowId: `r${at}` },
        ],
      })),
      coverage: {
        individuallySignificant: { unitCount: 1, absoluteValue: '0' },
        riskTargeted: { unitCount: 0, absoluteValue: '0' },
        representativeSelected: { unitCount: selected - 1, absoluteValue: '0' },
        manualAdditions: { unitCount: 0, absoluteValue: '0' },
      },
      issues,
    } as unknown as SelectionPreview,
  };
}

const PAIRED: PairedSelectionPreview = { debit: sideOf('D', 4, 2), credit: sideOf('C', 3, 1), skippedSides: [] };

const result = (project: AuditProject, notice = ''): ProjectCommandResult => ({ project, validationIssues: [], notice });

const BUILD_SCRIPT: FakeScript = {
  generateSeed: SEED,
  sliceEngagementLedgerToSection: result(SLICED),
  upsertEngagementAccount: (engagement, changed) => ({
    ...engagement,
    revision: engagement.revision + 1,
    accounts: [changed],
  }),
  setAccountProject: (engagement) => ({ ...engagement, revision: engagement.revision + 1 }),
  saveEngagement: saved(PATH),
  previewSelectionPair: PAIRED,
};

interface Setup {
  script?: FakeScript;
  project?: AuditProject;
  /** The section's stored codes. */
  storedCodes?: string[];
  ticked?: string[];
  seed?: string;
  ledgerView?: boolean;
  engagementPath?: string | null;
  available?: boolean;
}

function show(setup: Setup = {}) {
  const section = sectionOf('Revenue', {
    judgements: GRADED,
    ...(setup.storedCodes === undefined ? {} : { glAccountCodes: setup.storedCodes }),
  });
  const rendered = renderWithSession(<PopulationsStage />, {
    script: { ...BUILD_SCRIPT, ...setup.script },
    documents: {
      engagement: { ...engagementOf(3, [section]), ledger: ledgerRefOf('gl-fp') },
      engagementPath: setup.engagementPath === undefined ? PATH : setup.engagementPath,
      ledgerView: setup.ledgerView === false ? null : ledgerViewOf('gl-fp', { accounts: LEDGER }),
    },
    view: 'stages',
    available: setup.available,
  });
  const { session } = rendered;
  act(() => {
    session.enterSection(section, setup.project ?? OPENED);
    session.update({ stage: 'population' });
    if (setup.ticked !== undefined) session.change(TICKED_CODES, setup.ticked);
    const seed = setup.seed;
    if (seed !== undefined) {
      session.change(METHOD_ENTRIES, (held) => ({ ...held, form: { ...held.form, seed } }));
    }
  });
  return rendered;
}

const buildButton = () => screen.getByRole('button', { name: /both sides$/ }) as HTMLButtonElement;

/** Clicks the build and waits for its action to end. */
async function build(session: Session) {
  await userEvent.click(buildButton());
  await waitFor(() => expect(session.getState().busy).toBeNull());
}

const sent = (fake: FakeApi) => fake.calls.map((call) => call.operation);

describe('building both sides', () => {
  it('draws the seed, slices, keeps the codes, stores, previews, and holds exactly what was sent', async () => {
    const { session, fake } = show({ ticked: ['4000'] });
    expect(buildButton().textContent).toBe('Build both sides');
    await build(session);

    expect(sent(fake)).toEqual([
      'generateSeed',
      'sliceEngagementLedgerToSection',
      'upsertEngagementAccount',
      'setAccountProject',
      'saveEngagement',
      'previewSelectionPair',
    ]);
    const [engagement, path, project, codes, actor] = fake.callsTo('sliceEngagementLedgerToSection')[0]!;
    expect([engagement.revision, path, project, codes, actor]).toEqual([3, PATH, OPENED, ['4000'], 'JS']);
    expect(fake.callsTo('upsertEngagementAccount')[0]![1]).toEqual(
      sectionOf('Revenue', { judgements: GRADED, glAccountCodes: ['4000'] }),
    );
    // The store saves the engagement that carries the codes.
    const [storedIn, accountId, storedProject] = fake.callsTo('setAccountProject')[0]!;
    expect([storedIn.revision, accountId, storedProject]).toEqual([4, 'acc-revenue', SLICED]);

    const [previewed, debit, credit, riskConfig, samplingPlan, previewActor] = fake.callsTo('previewSelectionPair')[0]!;
    expect(previewed).toBe(SLICED);
    expect(debit).toEqual(sideDefinition('debits', ['4000']));
    expect(credit).toEqual(sideDefinition('credits', ['4000']));
    expect(samplingPlan.seed).toBe(SEED);
    expect(previewActor).toBe('JS');

    const state = session.getState();
    expect(state.project).toBe(SLICED);
    expect(state.preview).toEqual({
      preview: PAIRED,
      project: SLICED,
      debitDefinition: debit,
      creditDefinition: credit,
      riskConfig,
      samplingPlan,
    });
    expect(state.preview?.debitDefinition).toBe(debit);
    expect(state.preview?.riskConfig).toBe(riskConfig);
    expect(state.preview?.samplingPlan).toBe(samplingPlan);
    expect(sliceOf(state, METHOD_ENTRIES).form.seed).toBe(SEED);
    expect(sliceOf(state, BUILT_UNITS).map((unit) => unit.unitId)).toEqual(['D-1', 'D-2', 'D-3', 'D-4', 'C-1', 'C-2', 'C-3']);
    expect(sliceOf(state, SKIPPED_SIDES)).toEqual([]);
    expect(state.notice).toBe('Both sides computed with monetary-unit sampling: debits and credits each carry their own interval and size.');
    expect(state.failure).toBeNull();
    expect(buildButton().textContent).toBe('Rebuild both sides');
    expect(screen.getByRole('heading', { name: 'Debits' })).toBeTruthy();
    expect(screen.getByRole('heading', { name: 'Credits' })).toBeTruthy();
  });

  it('brings the project to the engagement’s revised figures before it slices, and says so', async () => {
    // Recorded when the performance materiality was 60 000; the engagement now says 75 000.
    const stale = projectAt(4, {
      engagement: factsOf(GRADED, { details: { ...DETAILS, performanceMateriality: '60000' }, specificMateriality: '60000' }),
    });
    const synced = projectAt(5);
    const { session, fake } = show({
      project: stale,
      seed: TYPED_SEED,
      script: { syncEngagementFacts: result(synced), sliceEngagementLedgerToSection: result(SLICED) },
    });
    await build(session);
    expect(sent(fake)).toEqual([
      'syncEngagementFacts',
      'setAccountProject',
      'saveEngagement',
      'sliceEngagementLedgerToSection',
      'setAccountProject',
      'saveEngagement',
      'previewSelectionPair',
    ]);
    const [syncedFrom, syncedWith, actor] = fake.callsTo('syncEngagementFacts')[0]!;
    expect([syncedFrom, syncedWith.details.performanceMateriality, actor]).toEqual([stale, '75000.00', 'JS']);
    expect(fake.callsTo('sliceEngagementLedgerToSection')[0]![2]).toBe(synced);
    expect(session.getState().notice).toBe(
      'Both sides computed with monetary-unit sampling: debits and credits each carry their own interval and size. Revenue now carries the engagement’s revised materiality and grades.',
    );
  });

  it.each([
    ['none stored and none ticked', undefined, [], []],
    ['the same codes', ['4000', '4100'], ['4000', '4100'], []],
    ['the same codes in another order', ['4100', '4000'], ['4000', '4100'], [['4000', '4100']]],
    ['codes stored but none ticked', ['4000'], [], [[]]],
  ])('upserts the section’s codes only when they differ: %s', async (_name, storedCodes, ticked, upserted) => {
    const { session, fake } = show({ storedCodes, ticked, seed: TYPED_SEED });
    await build(session);
    expect(fake.callsTo('upsertEngagementAccount').map(([, changed]) => changed.glAccountCodes)).toEqual(upserted);
    expect(fake.callsTo('generateSeed')).toEqual([]);
    expect(fake.callsTo('previewSelectionPair')[0]![4].seed).toBe(TYPED_SEED);
    expect(session.getState().preview).not.toBeNull();
  });

  it('draws a seed once over two builds on a blank seed', async () => {
    const { session, fake } = show();
    await build(session);
    await build(session);
    expect(fake.callsTo('generateSeed')).toHaveLength(1);
    expect(fake.callsTo('previewSelectionPair').map((args) => args[4].seed)).toEqual([SEED, SEED]);
    expect(session.getState().failure).toBeNull();
  });

  it('names the method in force once the user has switched to random selection', async () => {
    const { session, fake } = show();
    act(() =>
      session.change(METHOD_ENTRIES, (held) => ({ ...held, form: { ...held.form, method: 'random', sampleSize: '3' } })),
    );
    await build(session);
    expect(fake.callsTo('previewSelectionPair')[0]![4].method.method).toBe('random');
    expect(session.getState().notice).toBe(
      'Both sides computed with random selection: debits and credits each carry their own sample size.',
    );
  });

  it('ends after the stored slice when the method entries fail their checks, with their message', async () => {
    const { session, fake } = show();
    act(() =>
      session.change(METHOD_ENTRIES, (held) => ({
        ...held,
        form: { ...held.form, method: 'random', sampleSize: '' },
      })),
    );
    await build(session);
    expect(sent(fake)).toEqual(['generateSeed', 'sliceEngagementLedgerToSection', 'setAccountProject', 'saveEngagement']);
    const state = session.getState();
    expect(state.failure?.lines).toEqual([
      'Requested representative residual sample size must be a whole number of at least 1.',
    ]);
    expect(state.project).toBe(SLICED);
    expect(state.preview).toBeNull();
    expect(state.notice).toBe('Section scoped to its accounts.');
    expect(sliceOf(state, METHOD_ENTRIES).form.seed).toBe(SEED);
  });

  it.each([
    ['a reopened revision stores the method it is built with in the section, with its project', 'reopened', '5', true],
    ['a reopened revision whose entries fail their checks stores its project without a method', 'reopened', '', false],
    ['a revision not yet finalised keeps its method in the window', 'in_progress', '5', false],
  ])('%s', async (_name, status, sampleSize, carried) => {
    const reopened = { ...SLICED, status } as AuditProject;
    const { session, fake } = show({
      project: { ...OPENED, status } as AuditProject,
      seed: TYPED_SEED,
      script: { sliceEngagementLedgerToSection: result(reopened) },
    });
    act(() =>
      session.change(METHOD_ENTRIES, (held) => ({ ...held, form: { ...held.form, method: 'random', sampleSize } })),
    );
    await build(session);
    const stored = fake.callsTo('setAccountProject')[0]!;
    expect(stored[2]).toBe(reopened);
    const previewed = fake.callsTo('previewSelectionPair')[0];
    expect(stored[3]).toEqual(carried ? { riskConfig: previewed![3], samplingPlan: previewed![4] } : undefined);
    if (carried) expect(stored[3]?.samplingPlan.method).toEqual({ method: 'random', requestedSize: 5 });
    expect(session.getState().savedMethods.size).toBe(0);
  });

  it('shows the side built alone when the other is skipped, with the reason and the notice', async () => {
    const reason = 'No credit lines in this section, so the credit side was not sampled.';
    const { session } = show({
      script: {
        previewSelectionPair: { debit: sideOf('D', 2, 1), credit: null, skippedSides: [{ side: 'credits', reason }] },
      },
    });
    await build(session);
    expect(screen.getByRole('heading', { name: 'Debits' })).toBeTruthy();
    expect(screen.queryByRole('heading', { name: 'Credits' })).toBeNull();
    expect(screen.getByText(reason).getAttribute('role')).toBe('status');
    expect(session.read(SKIPPED_SIDES)).toEqual([{ side: 'credits', reason }]);
    expect(session.read(BUILT_UNITS).map((unit) => unit.unitId)).toEqual(['D-1', 'D-2']);
    expect(session.getState().notice).toBe(`Both sides computed with monetary-unit sampling. ${reason}`);
  });

  it.each<[string, Setup, string | null]>([
    ['the project is finalised', { project: projectAt(4, { status: 'finalised' }) }, REOPEN_FIRST],
    ['no ledger is imported', { ledgerView: false }, 'No GL imported yet — import it once on the engagement screen.'],
    ['the engagement has no file', { engagementPath: null }, null],
    ['outside the desktop app', { available: false }, null],
  ])('is disabled when %s', (_name, setup, text) => {
    show(setup);
    expect(buildButton().disabled).toBe(true);
    if (text !== null) expect(screen.getByText(text)).toBeTruthy();
  });
});

const BLOCKED: SelectionIssue = {
  code: 'blocked_rows_not_admitted',
  message: '2 blocked source rows were not admitted to sampling units.',
  affectedUnitIds: [],
};

describe('the units kept for the manual-addition finder', () => {
  it('keeps each unit’s side, source rows, reference, date, description and net amount', () => {
    const sale = importedRow({ row: 12, amount: '1200.00', document: null, journal: 'JNL-4', description: 'Sale' });
    const other = importedRow({ row: 13, amount: '5.00' });
    const debit = sideOf('D', 1, 0);
    const units = [{ unitId: 'D-1', groupKey: 'D-1', underlyingLines: [sale, other], metrics: { netAmount: '1205.00' } }];
    const preview = {
      debit: { ...debit, population: { ...debit.population, units } },
      credit: sideOf('C', 1, 0),
      skippedSides: [],
    } as unknown as PairedSelectionPreview;
    expect(builtUnitsOf(preview)).toEqual([
      {
        unitId: 'D-1',
        side: 'debits',
        rows: [12, 13],
        reference: 'JNL-4',
        date: '2025-01-15',
        description: 'Sale',
        amount: '1205.00',
      },
      { unitId: 'C-1', side: 'credits', rows: [], reference: null, date: null, description: null, amount: undefined },
    ]);
  });
});

describe('what a held preview shows', () => {
  function showHeld(preview: PairedSelectionPreview, setup: Setup = {}) {
    const rendered = show({ project: SLICED, ...setup });
    act(() => rendered.session.replace({ preview: heldPreviewOf(SLICED, preview) }));
    return rendered;
  }

  it('each side’s bridge, tiles and issues, the blocked rows once, and the first five selections', () => {
    const excluded: SelectionIssue = {
      code: 'user_exclusions_present',
      message: '1 user-excluded source rows remain visible.',
      affectedUnitIds: [],
    };
    showHeld({ debit: sideOf('D', 9, 7, [BLOCKED, excluded]), credit: sideOf('C', 3, 2, [BLOCKED]), skippedSides: [] });

    expect(screen.getAllByText(/ledger lines could not be read/)).toHaveLength(1);
    const debits = screen.getByRole('heading', { name: 'Debits' }).closest('section')!;
    const bridge = within(debits).getByRole('group', { name: 'Debits population bridge' });
    expect([...bridge.children].map((line) => [...line.children].map((part) => part.textContent))).toEqual([
      ['Source rows', '10 rows', 'Net 1 000.50', 'Absolute 3 000.00'],
      ['− Heading and balance rows', '1 rows', 'Net 0.00', 'Absolute 0.00'],
      ['− Rows excluded by decision', '1 rows', 'Net -20.00', 'Absolute 20.00'],
      ['− Rows that could not be read', '2 rows', 'Net 0.00', 'Absolute 0.00'],
      ['− Accounts not tested', '0 rows', 'Net 0.00', 'Absolute 0.00'],
      ['− Other side of the ledger', '3 rows', 'Net -979.50', 'Absolute 979.50'],
      ["= This side's rows", '9 rows', 'Net 2 000.00', 'Absolute 2 000.00'],
    ]);
    const tiles = [...debits.querySelectorAll('.metric')].map((tile) => [...tile.children].map((part) => part.textContent));
    expect(tiles).toEqual([
      ['Rows in play', '9'],
      ['Selected', '7'],
      ['Key items', '1'],
      ['Random/representative', '6'],
    ]);
    expect(within(debits).getByText('1 user-excluded source rows remain visible.').className).toBe('warning-line');

    const first = within(debits).getByRole('table', { name: 'The first selected items on the debits side' });
    const rows = within(first).getAllByRole('row').slice(1);
    expect(rows).toHaveLength(5);
    expect([...(rows[0] as HTMLTableRowElement).cells].map((cell) => cell.textContent)).toEqual([
      'D-1',
      'Random draw 1 · residual',
      '1 234.50',
      'Ledger!2',
    ]);
    expect(within(debits).getByText('Showing 5 of 7 selected items; the export carries every one.')).toBeTruthy();

    const credits = screen.getByRole('heading', { name: 'Credits' }).closest('section')!;
    expect(within(credits).getByRole('group', { name: 'Credits population bridge' })).toBeTruthy();
    const creditRows = within(credits).getByRole('table', { name: 'The first selected items on the credits side' });
    expect(within(creditRows).getAllByRole('row')).toHaveLength(3);
    expect(within(credits).queryByText(/^Showing/)).toBeNull();
  });

  it('shows the lines of no movement on neither side, apart from the other side’s lines the bridge counts with them', () => {
    const debit = sideOf('D', 9, 2);
    const split = { ...debit, setAside: { otherSide: metrics(2, '-979.5', '979.5'), noMovement: metrics(1, '0', '0') } };
    showHeld({ debit: split as SideSelectionPreview, credit: null, skippedSides: [] });
    const bridge = screen.getByRole('group', { name: 'Debits population bridge' });
    const lines = [...bridge.children].map((line) => [...line.children].map((part) => part.textContent));
    expect(lines.slice(5, 7)).toEqual([
      ['− Other side of the ledger', '2 rows', 'Net -979.50', 'Absolute 979.50'],
      ['− Lines of no movement (on neither side)', '1 rows', 'Net 0.00', 'Absolute 0.00'],
    ]);
    expect(lines).toHaveLength(8);
  });

  it('a side whose every item is tested in full says it has no residual left to sample, beside the other side', () => {
    const nothingLeft: SelectionIssue = {
      code: 'no_residual_to_sample',
      message:
        'No residual left to sample: every unit with a positive exposure is tested in full as a key, risk-targeted ' +
        'or manually added item, so monetary-unit sampling drew no representative items.',
      affectedUnitIds: [],
    };
    showHeld({ debit: sideOf('D', 4, 4, [nothingLeft]), credit: sideOf('C', 3, 2), skippedSides: [] });

    const debits = screen.getByRole('heading', { name: 'Debits' }).closest('section')!;
    expect(within(debits).getByText(nothingLeft.message).className).toBe('warning-line');
    const credits = screen.getByRole('heading', { name: 'Credits' }).closest('section')!;
    expect(within(credits).queryByText(/No residual left to sample/)).toBeNull();
    expect(screen.queryByText(/Both sides computed\. No /)).toBeNull();
  });

  it('a tile for every category that holds units, and the units counted under two tiles said beside them', () => {
    const debit = sideOf('D', 9, 6);
    const categories: SelectionCategory[][] = [
      ['individually_significant', 'risk_targeted'],
      ['risk_targeted'],
      ['risk_targeted'],
      ['representative'],
      ['representative'],
      ['representative'],
    ];
    debit.preview.selectedUnits.forEach((unit, at) => {
      unit.categories = categories[at]!;
      unit.primaryCategory = categories[at]![0]!;
    });
    debit.preview.coverage.riskTargeted.unitCount = 3;
    debit.preview.coverage.representativeSelected.unitCount = 3;
    showHeld({ debit, credit: sideOf('C', 3, 2), skippedSides: [] });

    const tilesOf = (side: string) => {
      const panel = screen.getByRole('heading', { name: side }).closest('section')!;
      return [...panel.querySelectorAll('.metric')].map((tile) => [...tile.children].map((part) => part.textContent));
    };
    expect(tilesOf('Debits')).toEqual([
      ['Rows in play', '9'],
      ['Selected', '6'],
      ['Key items', '1'],
      ['Risk-targeted', '3'],
      ['Random/representative', '3'],
    ]);
    const debits = screen.getByRole('heading', { name: 'Debits' }).closest('section')!;
    expect(
      within(debits).getByText(
        'A unit may appear in more than one selection category: 1 of the 6 selected items is counted under more than ' +
          'one tile, so the category tiles add up to 7.',
      ),
    ).toBeTruthy();
    const credits = screen.getByRole('heading', { name: 'Credits' }).closest('section')!;
    expect(within(credits).queryByText(/more than one selection category/)).toBeNull();
  });

  it('lists what a rule or the user drew ahead of the draw, so the first five never hide it', () => {
    const debit = sideOf('D', 9, 8);
    const categories: SelectionCategory[][] = [
      ['representative'],
      ['individually_significant', 'risk_targeted'],
      ['individually_significant'],
      ['representative'],
      ['representative'],
      ['representative'],
      ['risk_targeted'],
      ['manual_addition'],
    ];
    debit.preview.selectedUnits.forEach((unit, at) => {
      unit.categories = categories[at]!;
      unit.primaryCategory = categories[at]![0]!;
    });
    showHeld({ debit, credit: sideOf('C', 3, 2), skippedSides: [] });

    const debits = screen.getByRole('heading', { name: 'Debits' }).closest('section')!;
    const first = within(debits).getByRole('table', { name: 'The first selected items on the debits side' });
    const items = within(first)
      .getAllByRole('row')
      .slice(1)
      .map((row) => (row as HTMLTableRowElement).cells[0]!.textContent);
    expect(items).toEqual(['D-2', 'D-7', 'D-8', 'D-1', 'D-3']);
    expect(within(debits).getByText('Showing 5 of 8 selected items; the export carries every one.')).toBeTruthy();
  });

  it('the scope panel: every account when none is ticked, else the ticked ones and codes the ledger lacks', () => {
    const { session } = showHeld(PAIRED);
    const listed = () => [...document.querySelectorAll('.sample-scope-list li')].map((item) => item.textContent);
    expect(screen.getByText('This sample is drawn from every account in the imported ledger (2 accounts).')).toBeTruthy();
    expect(listed()).toEqual(['4000 · Sales', '4100 · Returns']);
    act(() => session.change(TICKED_CODES, ['9999', '4100']));
    expect(screen.getByText('This sample is drawn from 2 accounts.')).toBeTruthy();
    expect(listed()).toEqual(['4100 · Returns', '9999']);
  });

  it('what the section’s ledger moved, with its foot and note', () => {
    showHeld(PAIRED);
    const table = screen.getByRole('table', {
      name: 'Each tested account’s debit and credit rows, totals and net movement, with the section total at the foot',
    }) as HTMLTableElement;
    expect([...table.rows].map((row) => [...row.cells].map((cell) => cell.textContent))).toEqual([
      ['Account', 'Debit rows', 'Debits', 'Credit rows', 'Credits', 'Net movement'],
      ['4000 · Sales', '1', '1 200.00', '1', '200.50', '999.50'],
      ['4100 · Returns', '0', '0.00', '0', '0.00', '0.00'],
      ['Section total — compare to the leadsheet', '1', '1 200.00', '1', '200.50', '999.50'],
    ]);
    expect(
      screen.getByText(
        '1 zero-amount row count toward neither side. 1 row carry no readable amount and are not totalled.',
      ),
    ).toBeTruthy();
  });
});

const RECONCILED: TrialBalanceReconciliation = {
  path: '/papers/tb.xlsx',
  sheetName: 'TB 2026',
  skippedRows: [6],
  report: {
    version: 'tb-1',
    accounts: [
      {
        accountCode: '4000',
        accountName: 'Sales',
        trialBalance: '999.5',
        ledgerMovement: '999.50',
        difference: '0',
        outcome: 'agrees',
      },
      {
        accountCode: '4200',
        accountName: null,
        trialBalance: '-50',
        ledgerMovement: null,
        difference: null,
        outcome: 'missing_from_ledger',
      },
    ],
    trialBalanceTotal: '949.5',
    ledgerMovementTotal: '999.5',
    differenceTotal: '-50',
    reconciles: false,
  },
};

describe('reconciling to the trial balance', () => {
  it('sends the ticked codes, shows the comparison and its tiles, and keeps it when a later pick is cancelled', async () => {
    const { session, fake } = show({ project: SLICED, ticked: ['4000'], script: { reconcileTrialBalance: RECONCILED } });
    await userEvent.click(screen.getByRole('button', { name: 'Choose trial balance' }));
    await waitFor(() => expect(session.getState().busy).toBeNull());

    expect(fake.callsTo('reconcileTrialBalance')).toEqual([[SLICED, ['4000']]]);
    expect(session.getState().notice).toBe(
      'Read /papers/tb.xlsx. The population does NOT reconcile — see the comparison below.',
    );
    expect(
      screen.getByText(
        'This population does not reconcile to the trial balance. 1 row on that sheet read as neither a code nor an amount and were not used: 6.',
      ).className,
    ).toBe('warning-line');
    const table = screen.getByRole('table', {
      name: 'Each account code, what the trial balance states, what the ledger moved, and the difference',
    }) as HTMLTableElement;
    expect([...table.rows].slice(1).map((row) => [...row.cells].map((cell) => cell.textContent))).toEqual([
      ['4000 · Sales', '999.50', '999.50', '0.00', 'Agrees'],
      ['4200', '-50.00', '—', '—', 'Missing from ledger'],
    ]);
    const block = screen.getByRole('heading', { name: 'Reconcile to the trial balance' }).closest('section')!;
    const tiles = [...block.querySelectorAll('.metric')].map((tile) => [...tile.children].map((part) => part.textContent));
    expect(tiles).toEqual([
      ['Trial balance total', '949.50'],
      ['Ledger moved', '999.50'],
      ['Difference', '-50.00'],
      ['Source', 'TB 2026'],
    ]);

    fake.answer('reconcileTrialBalance', null);
    await userEvent.click(screen.getByRole('button', { name: 'Choose trial balance' }));
    await waitFor(() => expect(session.getState().busy).toBeNull());
    expect(session.getState().notice).toBe('Trial-balance selection cancelled; nothing was reconciled.');
    expect(session.read(TRIAL_BALANCE)).toBe(RECONCILED);
  });

  it('says beside a ledger movement how many of the account\'s rows could not be read, and nothing for a report without the count', async () => {
    const [sales, other] = RECONCILED.report.accounts;
    const partial: TrialBalanceReconciliation = {
      ...RECONCILED,
      report: { ...RECONCILED.report, accounts: [{ ...sales!, blockedRows: 1721 }, other!] },
    };
    show({ project: SLICED, ticked: ['4000'], script: { reconcileTrialBalance: partial } });
    await userEvent.click(screen.getByRole('button', { name: 'Choose trial balance' }));
    const table = await screen.findByRole('table', {
      name: 'Each account code, what the trial balance states, what the ledger moved, and the difference',
    });
    const rows = [...(table as HTMLTableElement).rows].slice(1);
    expect(rows.map((row) => row.cells[2]!.textContent)).toEqual(['999.50', '—']);
    expect(rows[0]!.cells[0]!.textContent).toContain('1 721 rows could not be read — these figures may be incomplete');
    expect(screen.getByText('1 721 rows could not be read — these figures may be incomplete').className).toBe(
      'figures-note',
    );
  });

  it('is offered only once the section has an accepted import', () => {
    show();
    expect(screen.queryByRole('button', { name: 'Choose trial balance' })).toBeNull();
  });
});

describe('a bridge line’s net', () => {
  it.each([
    // Credits-positive: the stored net adds signed texts that read the debits as negative.
    [{ debitTotal: '286693.16', creditTotal: '0', netMovement: '-286693.16' }, '286693.16'],
    [{ debitTotal: '10.5', creditTotal: '30.25', netMovement: '-19.75' }, '-19.75'],
    [{ netMovement: '-20' }, '-20'],
    [{}, '0'],
  ])('of %j is %j: debits less credits', (line, net) => {
    expect(bridgeNet(line)).toBe(net);
  });
});
