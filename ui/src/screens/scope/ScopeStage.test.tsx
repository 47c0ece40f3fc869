// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { act, cleanup, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type {
  AccountSummary,
  AssertionJudgement,
  AuditProject,
  Engagement,
  MusFactor,
  ProjectCommandResult,
} from '../../api/records';
import type { FakeApi, FakeScript } from '../../api/testing/fakeApi';
import {
  factsOf,
  deferred,
  engagementOf,
  ledgerRefOf,
  ledgerViewOf,
  projectFor,
  riskConfigOf,
  saved,
  sectionOf,
} from '../../testing/engagements';
import { renderWithSession } from '../../testing/renderWithSession';
import { ScopeStage } from './ScopeStage';
import { CODES_CANCELLED } from '../../session/texts';
import { ACCOUNT_GONE, NO_JUDGEMENTS } from './scopeRules';
import { TICKED_CODES } from '../../section/sectionMemory';
import { SCOPE_MEMORY } from './scopeMemory';

afterEach(cleanup);

const PATH = '/papers/audit-engagement.json';

/** Lets an action with a busy label run: it waits one frame before its first command. */
const settle = () => act(() => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));

function account(accountCode: string, accountName: string | null, rowCount = 3): AccountSummary {
  return {
    accountCode,
    accountName,
    rowCount,
    debitTotal: '1234567.891',
    creditTotal: '-0.004',
    netMovement: '500',
    absoluteMonetaryValue: '0',
  };
}

const LEDGER = [account('4000', 'Sales', 12345), account('4100', 'Sales returns'), account('1010/100', null)];

const GRADED: AssertionJudgement[] = [{ assertion: 'existence_and_occurrence', rmm: 'medium', assuranceObtained: 'none' }];

const FACTOR: MusFactor = {
  engineVersion: 'mus-1',
  policyVersion: 'policy-1',
  assertionFactors: [],
  overallRiskFactor: '2.78',
  specificMateriality: '75000.00',
  samplingInterval: '26978.42',
};

function projectWith(revision: number, change: Record<string, unknown> = {}, judgements = GRADED): AuditProject {
  return projectFor('acc-revenue', revision, {
    details: { glSourceDescription: ' GL ', accountOrCycle: 'Revenue', auditObjective: 'Revenue occurred' },
    engagement: factsOf(judgements),
    ...change,
  });
}

interface Setup {
  script?: FakeScript;
  project?: AuditProject;
  /** The section's stored grades, loaded into the grid when it opens. */
  judgements?: AssertionJudgement[];
  ledger?: boolean;
  engagementPath?: string | null;
  /** The engagement's sections, when not the one being worked. */
  sections?: Engagement['accounts'];
}

function show(setup: Setup = {}) {
  const judgements = setup.judgements ?? GRADED;
  const section = sectionOf('Revenue', { judgements });
  const ledger = setup.ledger ?? true;
  const engagement: Engagement = {
    ...engagementOf(3, setup.sections ?? [section]),
    ledger: ledger ? ledgerRefOf('gl-fp') : null,
  };
  const rendered = renderWithSession(<ScopeStage />, {
    script: { deriveAccountFactor: FACTOR, ...setup.script },
    documents: {
      engagement,
      engagementPath: setup.engagementPath === undefined ? PATH : setup.engagementPath,
      ledgerView: ledger ? ledgerViewOf('gl-fp', { accounts: LEDGER }) : null,
    },
    view: 'stages',
  });
  act(() => rendered.session.enterSection(section, setup.project ?? projectWith(4, {}, judgements)));
  return rendered;
}

/** The commands sent, leaving out the grid's live calls, which follow every change of the engagement. */
const sent = (fake: FakeApi) =>
  fake.calls.map((call) => call.operation).filter((op) => op !== 'deriveAccountFactor' && op !== 'planAccountSample');

const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const box = (name: string) => screen.getByRole('checkbox', { name }) as HTMLInputElement;
const codesTable = () =>
  screen.getByRole('table', { name: 'Accounts in the imported ledger, with the rows and movement each one carries' });

describe('the stage’s frame', () => {
  it('shows the status strip, the inherited tiles and the ledger’s accounts in the display forms', () => {
    show({ engagementPath: null });
    const strip = document.querySelector('.status-strip');
    expect([...(strip?.children ?? [])].map((part) => part.textContent)).toEqual([
      'Acme Ltd',
      'In progress · revision 4',
      'Kept in memory until the engagement is saved',
    ]);
    const inherited = screen.getByRole('group', { name: 'Inherited from the engagement — entered once, not retyped here' });
    expect(within(inherited).getByText('Specific materiality').nextSibling?.textContent).toBe('75 000.00 (inherited)');
    expect(within(inherited).getByText('Overall materiality').nextSibling?.textContent).toBe('100 000.00');
    const row = within(codesTable()).getByRole('checkbox', { name: 'Include 4000 Sales' }).closest('tr')!;
    expect([...row.cells].slice(1).map((cell) => cell.textContent)).toEqual([
      '4000 · Sales',
      '12 345',
      '1 234 567.89',
      '0.00',
      '500.00',
    ]);
    expect(within(codesTable()).getByRole('checkbox', { name: 'Include 1010/100' })).toBeTruthy();
  });

  it('says so when no ledger has been imported', () => {
    show({ ledger: false });
    expect(
      screen.getByText(
        'No GL imported yet — import it once on the engagement screen, and every section picks its accounts from it.',
      ),
    ).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Add codes' })).toBeNull();
  });
});

describe('ticking the section’s accounts', () => {
  it('ticks the pasted codes the ledger has, names the one it lacks and counts those ticked', async () => {
    const { session } = show();
    await userEvent.click(screen.getByRole('textbox', { name: 'Add account codes' }));
    await userEvent.paste('4000; 4100\n9999');
    await userEvent.click(button('Add codes'));

    expect(box('Include 4000 Sales').checked).toBe(true);
    expect(box('Include 4100 Sales returns').checked).toBe(true);
    expect(box('Include 1010/100').checked).toBe(false);
    expect(session.read(TICKED_CODES)).toEqual(['4000', '4100']);
    expect(session.getState().failure?.lines).toEqual([
      'The imported ledger carries no account code 9999. Check the code against the table below.',
    ]);
    expect(session.getState().notice).toBe('2 accounts ticked for this section.');
    expect((screen.getByRole('textbox', { name: 'Add account codes' }) as HTMLTextAreaElement).value).toBe('');
    expect(screen.getByText(/2 ticked\.$/)).toBeTruthy();
  });

  it('filters the table, ticks every row shown and unticks all', async () => {
    const { session } = show();
    expect(screen.queryByRole('button', { name: 'Untick all' })).toBeNull();
    const filter = screen.getByRole('searchbox', { name: 'Find an account' });
    await userEvent.type(filter, 'nothing like it');
    expect(screen.queryByRole('button', { name: 'Tick all shown' })).toBeNull();

    await userEvent.clear(filter);
    await userEvent.type(filter, 'SALES');
    expect(within(codesTable()).getAllByRole('checkbox').map((check) => check.getAttribute('aria-label'))).toEqual([
      'Include 4000 Sales',
      'Include 4100 Sales returns',
    ]);
    await userEvent.click(button('Tick all shown'));
    expect(session.read(TICKED_CODES)).toEqual(['4000', '4100']);

    await userEvent.click(button('Clear filter'));
    expect(session.read(SCOPE_MEMORY).accountFilter).toBe('');
    expect(within(codesTable()).getAllByRole('checkbox')).toHaveLength(3);
    await userEvent.click(box('Include 1010/100'));
    await userEvent.click(box('Include 4000 Sales'));
    expect(session.read(TICKED_CODES)).toEqual(['4100', '1010/100']);

    await userEvent.click(button('Untick all'));
    expect(session.read(TICKED_CODES)).toEqual([]);
    expect(screen.queryByRole('button', { name: 'Untick all' })).toBeNull();
  });

  it('reads codes from a sheet, telling the rows it skipped, and changes nothing when cancelled', async () => {
    const { session, fake } = show({
      script: {
        readAccountCodes: {
          path: '/papers/codes.xlsx',
          sheetName: 'Codes',
          accountCodes: ['4000', '7777'],
          skippedRows: [3, 5],
        },
      },
    });
    await userEvent.click(button('Read codes from a sheet'));
    await settle();
    expect(session.read(TICKED_CODES)).toEqual(['4000']);
    expect(session.getState().failure?.lines).toEqual([
      'The imported ledger carries no account code 7777. Check the code against the table below.',
    ]);
    expect(session.getState().notice).toBe(
      '1 account ticked for this section. 2 rows read as numbers, not codes, and were skipped: 3, 5.',
    );

    fake.answer('readAccountCodes', null);
    await userEvent.click(button('Read codes from a sheet'));
    await settle();
    expect(session.getState().notice).toBe(CODES_CANCELLED);
    expect(session.getState().failure).toBeNull();
    expect(session.read(TICKED_CODES)).toEqual(['4000']);
  });
});

const EVIDENCE_NOTICE =
  'Zelvik records population and selection evidence only. It does not conclude that an assertion is satisfied or that the population is complete.';

function result(project: AuditProject, notice = ''): ProjectCommandResult {
  return { project, validationIssues: [], notice };
}

describe('saving the judgement and details', () => {
  it.each([
    ['the section is gone from the engagement', { sections: [sectionOf('Repairs')] }, ACCOUNT_GONE],
    ['no assertion is graded', { judgements: [] }, NO_JUDGEMENTS],
  ])('refuses when %s and sends nothing', async (_name, setup, message) => {
    const { session, fake } = show(setup);
    await userEvent.click(button('Save judgement and details'));
    await settle();
    expect(session.getState().failure?.lines).toEqual([message]);
    expect(sent(fake)).toEqual([]);
  });

  it('with unchanged grades sends only the details, then stores the project; the plan’s box must be ticked first', async () => {
    const reply = deferred<ProjectCommandResult>();
    const { session, fake } = show({
      project: projectWith(4, { riskConfig: riskConfigOf('A') }),
      script: {
        updateProjectDetails: () => reply.promise,
        setAccountProject: (engagement) => ({ ...engagement, revision: 4 }),
        saveEngagement: saved(PATH),
      },
    });
    const save = button('Save judgement and details');
    expect(save.disabled).toBe(true);
    await userEvent.click(
      box(
        'Changing the judgement or project details keeps the accepted import and population, but clears the current risk plan and preview. Finalised snapshots remain immutable.',
      ),
    );
    expect(save.disabled).toBe(false);
    await userEvent.click(save);
    await settle();
    expect(session.getState().busy).toBe('Saving judgement and details…');

    const returned = projectWith(5);
    returned.details = { ...returned.details, completenessPopulationDescription: 'Walked the cut-off' };
    await act(async () => reply.resolve(result(returned)));
    await act(() => session.savesSettled());

    expect(sent(fake)).toEqual(['updateProjectDetails', 'setAccountProject', 'saveEngagement']);
    const [project, details, actor] = fake.callsTo('updateProjectDetails')[0]!;
    expect(project.revision).toBe(4);
    expect(details).toEqual({
      glSourceDescription: 'GL',
      accountOrCycle: 'Revenue',
      auditObjective: 'Revenue occurred',
      completenessPopulationDescription: null,
    });
    expect(actor).toBe('JS');
    expect(session.getState().notice).toBe(
      'Project details updated. The accepted import and population remain; risk, plan and preview must be configured again.',
    );
    expect(session.getState().project?.revision).toBe(5);
    expect(session.read(SCOPE_MEMORY).invalidationConfirmed).toBe(false);
    expect(session.read(SCOPE_MEMORY).detailsForm.completenessPopulationDescription).toBe('Walked the cut-off');
  });

  it.each([
    [
      'the fallback notice',
      '',
      'Judgement and project details saved. The accepted import and population remain; risk, plan and preview must be configured again.',
    ],
    [
      'the step’s notice and the evidence notice after it',
      EVIDENCE_NOTICE,
      `Judgement and project details saved. The accepted import and population remain; risk, plan and preview must be configured again. ${EVIDENCE_NOTICE}`,
    ],
  ])('with changed grades sends upsert, sync, details and the store in turn, showing %s', async (_name, notice, shown) => {
    const synced = projectWith(5);
    const { session, fake } = show({
      script: {
        upsertEngagementAccount: (engagement, changed) => ({ ...engagement, revision: 4, accounts: [changed] }),
        syncEngagementFacts: result(synced),
        updateProjectDetails: result(projectWith(6), notice),
        setAccountProject: (engagement) => ({ ...engagement, revision: 5 }),
        saveEngagement: saved(PATH),
      },
    });
    await userEvent.click(box('Test Completeness'));
    const completeness = screen.getByRole('textbox', { name: /^Actual completeness population or alternative procedure/ });
    expect(completeness.closest('.warning-card')?.textContent).toMatch(
      /^A recorded GL sample does not ordinarily test omitted transactions\./,
    );

    // The required field, left empty, stops the save in the page.
    await userEvent.click(button('Save judgement and details'));
    await settle();
    expect(sent(fake)).toEqual([]);

    await userEvent.type(completeness, '  Cut-off tested from shipping records ');
    await userEvent.click(button('Save judgement and details'));
    await settle();
    await act(() => session.savesSettled());

    expect(sent(fake)).toEqual([
      'upsertEngagementAccount',
      'syncEngagementFacts',
      'updateProjectDetails',
      'setAccountProject',
      'saveEngagement',
    ]);
    const graded: AssertionJudgement[] = [...GRADED, { assertion: 'completeness', rmm: 'high', assuranceObtained: 'none' }];
    const [held, sentAccount] = fake.callsTo('upsertEngagementAccount')[0]!;
    expect(held.revision).toBe(3);
    expect(sentAccount).toEqual(sectionOf('Revenue', { judgements: graded }));
    const [syncedFrom, syncedWith, syncActor] = fake.callsTo('syncEngagementFacts')[0]!;
    expect([syncedFrom.revision, syncedWith.revision, syncActor]).toEqual([4, 4, 'JS']);
    const [detailsOf, details] = fake.callsTo('updateProjectDetails')[0]!;
    expect(detailsOf).toBe(synced);
    expect(details.completenessPopulationDescription).toBe('Cut-off tested from shipping records');
    expect(fake.callsTo('setAccountProject')[0]![0].revision).toBe(4);
    expect(session.getState().notice).toBe(shown);
    expect(session.getState().project?.revision).toBe(6);
  });

  it('keeps the ticked accounts on the section, so that a relaunch shows them ticked; unchanged grades need no sync', async () => {
    const { session, fake } = show({
      script: {
        upsertEngagementAccount: (engagement, changed) => ({ ...engagement, revision: 4, accounts: [changed] }),
        updateProjectDetails: result(projectWith(5)),
        setAccountProject: (engagement) => ({ ...engagement, revision: 5 }),
        saveEngagement: saved(PATH),
      },
    });
    act(() => session.change(TICKED_CODES, [LEDGER[1]!.accountCode, LEDGER[0]!.accountCode]));
    await userEvent.click(button('Save judgement and details'));
    await settle();
    await act(() => session.savesSettled());
    expect(sent(fake)).toEqual(['upsertEngagementAccount', 'updateProjectDetails', 'setAccountProject', 'saveEngagement']);
    expect(fake.callsTo('upsertEngagementAccount')[0]![1]).toEqual(
      sectionOf('Revenue', { judgements: GRADED, glAccountCodes: [LEDGER[1]!.accountCode, LEDGER[0]!.accountCode] }),
    );
    expect(session.getState().engagement?.accounts[0]?.glAccountCodes).toEqual([
      LEDGER[1]!.accountCode,
      LEDGER[0]!.accountCode,
    ]);
  });

  it('is closed to a finalised project, whose grid is disabled too', () => {
    show({
      project: projectWith(7, {
        status: 'finalised',
        riskConfig: riskConfigOf('A'),
        finalisedSnapshots: [{ snapshotId: 'snap-1' }],
      }),
    });
    expect(screen.getByText('Reopen the finalised project before changing its judgement or details.')).toBeTruthy();
    expect(button('Save judgement and details').disabled).toBe(true);
    expect(box('Test Completeness').disabled).toBe(true);
  });
});
