// @vitest-environment jsdom
// Every step that changes the engagement and then writes its file, met by a file that cannot be
// written (its folder replaced by a file): the step says only that the save failed and what this
// window still holds, never its confirmation, and the window keeps the change.
import { afterEach, describe, expect, it } from 'vitest';
import { act, cleanup, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { ReactElement } from 'react';
import { DesktopError } from '../api/desktopError';
import type { AuditProject, Engagement } from '../api/records';
import type { FakeScript } from '../api/testing/fakeApi';
import { EngagementScreen } from '../screens/engagement/EngagementScreen';
import { DETAILS_NOT_SAVED, removalNotSaved, sectionEditNotSaved, sectionNotSaved } from '../screens/engagement/rules';
import { FinaliseStage } from '../screens/finalise/FinaliseStage';
import { GeneralLedgerSection } from '../screens/ledger/GeneralLedgerSection';
import { ScopeStage } from '../screens/scope/ScopeStage';
import type { Session, SessionDocuments, View } from '../session/session';
import { projectNotSaved } from '../session/texts';
import {
  DETAILS,
  engagementOf,
  engagementWithLedger,
  factsOf,
  ledgerRefOf,
  ledgerViewOf,
  projectFor,
  saved,
  sectionOf,
} from '../testing/engagements';
import { monetaryUnitProject } from '../testing/fixtures';
import { renderWithSession } from '../testing/renderWithSession';

afterEach(cleanup);

const PATH = '/papers/acme/audit-engagement.json';
const UNWRITABLE = new DesktopError(
  'The engagement file could not be written: /papers/acme is not a folder.',
  'AUDIT_PROJECT_ERROR',
);
const GRADED = [{ assertion: 'existence_and_occurrence', rmm: 'medium', assuranceObtained: 'none' }] as const;
const revenue = sectionOf('Revenue', { judgements: [...GRADED] });
const held = engagementOf(3, [revenue]);
const bumped = (engagement: Engagement) => ({ ...engagement, revision: engagement.revision + 1 });

const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const field = (label: RegExp) => screen.getByLabelText(label) as HTMLInputElement;

interface Step {
  /** The screen the step is taken on, and what the window holds before it. */
  readonly ui: ReactElement;
  readonly view: View;
  readonly documents?: Partial<SessionDocuments>;
  /** The section the workspace has open, with its project. */
  readonly section?: AuditProject;
  readonly script: FakeScript;
  take(): Promise<void>;
  /** The first line of the error panel: what the file lacks and this window still holds. */
  readonly said: string;
  /** What the window still holds once the save failed. */
  held(session: Session): unknown;
  readonly holds: unknown;
}

const judged = projectFor('acc-revenue', 4, {
  details: { glSourceDescription: 'GL', accountOrCycle: 'Revenue', auditObjective: 'Revenue occurred' },
  engagement: factsOf([...GRADED]),
});
const detailsSaved = projectFor('acc-revenue', 5, { engagement: factsOf([...GRADED]) });
const finalisedRun = monetaryUnitProject('Q4');
const reopenedRun: AuditProject = { ...finalisedRun, status: 'reopened', revision: 2 };

const STEPS: [string, Step][] = [
  [
    'the engagement’s details',
    {
      ui: <EngagementScreen />,
      view: 'engagement',
      script: { updateEngagementDetails: engagementOf(4, [revenue], { ...DETAILS, reviewer: 'Kim' }) },
      async take() {
        await userEvent.type(field(/^Reviewer/), 'Kim');
        await userEvent.click(button('Update engagement details'));
      },
      said: DETAILS_NOT_SAVED,
      held: (session) => session.getState().engagement?.details.reviewer,
      holds: 'Kim',
    },
  ],
  [
    'a section added',
    {
      ui: <EngagementScreen />,
      view: 'engagement',
      script: {
        upsertEngagementAccount: (engagement, account) => ({ ...bumped(engagement), accounts: [revenue, account] }),
      },
      async take() {
        await userEvent.type(field(/^New account name/), 'Repairs');
        await userEvent.type(field(/^Audit objective/), 'Repairs occurred');
        await userEvent.click(button('Add account'));
      },
      said: sectionNotSaved('Repairs'),
      held: (session) => [
        session.getState().engagement?.accounts.map((account) => account.accountName),
        field(/^New account name/).value,
      ],
      // Emptied: the window keeps the section, so adding it again would be refused.
      holds: [['Revenue', 'Repairs'], ''],
    },
  ],
  [
    'a section’s working paper details',
    {
      ui: <EngagementScreen />,
      view: 'engagement',
      script: { upsertEngagementAccount: (engagement, account) => ({ ...bumped(engagement), accounts: [account] }) },
      async take() {
        await userEvent.click(button('Edit Revenue'));
        await userEvent.type(field(/^How completeness of the population was considered/), 'Cut-off tested');
        await userEvent.click(button('Save working paper details'));
      },
      said: sectionEditNotSaved('Revenue'),
      held: (session) => session.getState().engagement?.accounts[0]?.completenessConsideration,
      holds: 'Cut-off tested',
    },
  ],
  [
    'a section removed',
    {
      ui: <EngagementScreen />,
      view: 'engagement',
      script: { removeEngagementAccount: (engagement) => ({ ...bumped(engagement), accounts: [] }) },
      take: () => userEvent.click(button('Remove Revenue')),
      said: removalNotSaved('Revenue'),
      held: (session) => session.getState().engagement?.accounts,
      holds: [],
    },
  ],
  [
    'the section’s judgement and details',
    {
      ui: <ScopeStage />,
      view: 'stages',
      documents: { engagement: { ...held, ledger: ledgerRefOf('gl-fp') }, ledgerView: ledgerViewOf('gl-fp') },
      section: judged,
      script: {
        deriveAccountFactor: () => new Promise(() => undefined),
        updateProjectDetails: { project: detailsSaved, validationIssues: [], notice: 'Evidence only.' },
        setAccountProject: bumped,
      },
      take: () => userEvent.click(button('Save judgement and details')),
      said: projectNotSaved('Revenue'),
      held: (session) => session.getState().project,
      holds: detailsSaved,
    },
  ],
  [
    'the finalised run reopened for new method work',
    {
      ui: <FinaliseStage />,
      view: 'stages',
      section: finalisedRun,
      script: { reopenProject: { project: reopenedRun, validationIssues: [], notice: '' }, setAccountProject: bumped },
      async take() {
        await userEvent.type(screen.getByRole('textbox', { name: /^Reason/ }), 'Late credit notes');
        await userEvent.click(button('Reopen project'));
      },
      said: projectNotSaved('Revenue'),
      held: (session) => session.getState().project,
      holds: reopenedRun,
    },
  ],
];

async function run(step: Step) {
  const rendered = renderWithSession(step.ui, {
    script: { saveEngagement: UNWRITABLE, ...step.script },
    documents: { engagement: held, engagementPath: PATH, ...step.documents },
    view: step.view,
  });
  const { session } = rendered;
  if (step.section !== undefined) {
    const section = step.section;
    act(() => {
      session.enterSection(revenue, section);
      if (section.status === 'finalised') session.update({ stage: 'finalise' });
    });
  }
  await step.take();
  await waitFor(() => expect(session.getState().failure).not.toBeNull());
  await waitFor(() => expect(session.getState().busy).toBeNull());
  return rendered;
}

describe('a step whose engagement save fails', () => {
  it.each(STEPS)('after %s says it was not saved and what the window holds, not done', async (_name, step) => {
    const { session, fake } = await run(step);
    expect(fake.callsTo('saveEngagement')).toHaveLength(1);
    const { notice, failure } = session.getState();
    expect(notice).toBeNull();
    expect(failure).toMatchObject({
      lines: [step.said, 'The engagement file could not be written: /papers/acme is not a folder.'],
      code: 'AUDIT_PROJECT_ERROR',
    });
    expect(step.held(session)).toEqual(step.holds);
    // The next change saves it again.
    fake.answer('saveEngagement', saved(PATH));
    await act(async () => {
      await session.runAction(null, async () => {
        await session.saveEngagement();
      });
    });
    expect(session.getState().storedEngagement).toBe(session.getState().engagement);
  });
});

describe('a step whose file the command writes itself', () => {
  it('a ledger removal that cannot write the file keeps the ledger and says nothing of its removal', async () => {
    const withLedger = engagementWithLedger(2, 'fp-old');
    const { session } = renderWithSession(<GeneralLedgerSection />, {
      script: { removeEngagementLedger: UNWRITABLE },
      documents: { engagement: withLedger, engagementPath: PATH, ledgerView: ledgerViewOf('fp-old') },
      view: 'engagement',
    });
    await userEvent.click(button('Remove'));
    await waitFor(() => expect(session.getState().busy).toBeNull());
    expect(session.getState()).toMatchObject({
      notice: null,
      engagement: withLedger,
      failure: { lines: ['The engagement file could not be written: /papers/acme is not a folder.'] },
    });
  });
});
