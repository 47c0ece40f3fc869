import { describe, expect, it } from 'vitest';
import type { AccountSummary, AssertionJudgement, AuditProject } from '../../api/records';
import { DETAILS, engagementOf, projectFor, riskConfigOf, sectionOf } from '../../testing/engagements';
import {
  ACCOUNT_GONE,
  CONFIRM_INVALIDATION,
  DEFAULT_GL_SOURCE,
  NO_JUDGEMENTS,
  addCodes,
  blockedFiguresNote,
  checkSave,
  codesNotice,
  detailsSent,
  filterAccounts,
  gridPopulation,
  includeLabel,
  missingCodesLine,
  splitCodes,
  type SaveInput,
} from './scopeRules';

function account(accountCode: string, accountName: string | null = null): AccountSummary {
  return {
    accountCode,
    accountName,
    rowCount: 1,
    debitTotal: '0',
    creditTotal: '0',
    netMovement: '0',
    absoluteMonetaryValue: '0',
  };
}

const LEDGER = [account('4000', 'Sales'), account('4100', 'Sales returns'), account('1010/100', null)];

describe('codes typed or pasted', () => {
  it.each([
    ['4000; 4100\n9999', ['4000', '4100', '9999']],
    [' 1010/100,1010/101\r\n\t4000 ;; ', ['1010/100', '1010/101', '4000']],
    [' ,;\n ', []],
  ])('splits %j', (text, codes) => {
    expect(splitCodes(text)).toEqual(codes);
  });

  it('ticks the ledger’s codes once each after those already ticked, and names the rest once', () => {
    const added = addCodes(['4100'], ['4000', '9999', '4100', '4000', '8888', '9999'], LEDGER);
    expect(added).toEqual({ ticked: ['4100', '4000'], known: 2, missing: ['9999', '8888'] });
    expect(missingCodesLine(added.missing)).toBe(
      'The imported ledger carries no account code 9999, 8888. Check the code against the table below.',
    );
  });

  it.each([
    [2, [], '2 accounts ticked for this section.'],
    [1, [], '1 account ticked for this section.'],
    [0, [], null],
    [3, [7], '3 accounts ticked for this section. 1 row read as numbers, not codes, and was skipped: 7.'],
    [
      0,
      [2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13],
      '12 rows read as numbers, not codes, and were skipped: 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, ….',
    ],
  ])('notices %i known with skipped rows %j', (known, skipped, notice) => {
    expect(codesNotice(known, skipped)).toBe(notice);
  });

  it('filters on code or name, ignoring case and the spaces around the filter', () => {
    expect(filterAccounts(LEDGER, ' sALes ').map((row) => row.accountCode)).toEqual(['4000', '4100']);
    expect(filterAccounts(LEDGER, '1010').map((row) => row.accountCode)).toEqual(['1010/100']);
    expect(filterAccounts(LEDGER, '   ')).toBe(LEDGER);
  });

  it('labels a check box with the code, and the name when there is one', () => {
    expect(includeLabel(LEDGER[0])).toBe('Include 4000 Sales');
    expect(includeLabel(LEDGER[2])).toBe('Include 1010/100');
  });

  it('says beside an account\'s figures how many of its rows could not be read', () => {
    expect(blockedFiguresNote({ ...account('1000'), blockedRows: 1721 })).toBe(
      '1 721 rows could not be read — these figures may be incomplete',
    );
    expect(blockedFiguresNote({ ...account('1000'), blockedRows: 1 })).toBe(
      '1 row could not be read — these figures may be incomplete',
    );
    expect(blockedFiguresNote({ ...account('1000'), blockedRows: 0 })).toBeNull();
    expect(blockedFiguresNote(account('1000'))).toBeNull();
  });
});

const GRADED: AssertionJudgement[] = [{ assertion: 'existence_and_occurrence', rmm: 'high', assuranceObtained: 'none' }];

function projectWith(change: Record<string, unknown> = {}, judgements: AssertionJudgement[] = GRADED): AuditProject {
  return projectFor('acc-revenue', 4, {
    engagement: { accountId: 'acc-revenue', details: DETAILS, judgements },
    ...change,
  });
}

describe('the save’s checks', () => {
  const engagement = engagementOf(3, [sectionOf('Revenue')]);
  const configured = projectWith({ riskConfig: riskConfigOf('A') });

  it.each<[string, SaveInput, string]>([
    ['no engagement', { project: configured, engagement: null, judgements: [], invalidationConfirmed: false }, ACCOUNT_GONE],
    [
      'the section gone from the engagement',
      { project: configured, engagement: engagementOf(3, [sectionOf('Repairs')]), judgements: [], invalidationConfirmed: false },
      ACCOUNT_GONE,
    ],
    ['no grades', { project: configured, engagement, judgements: [], invalidationConfirmed: false }, NO_JUDGEMENTS],
    [
      'a risk plan not confirmed as cleared',
      { project: configured, engagement, judgements: GRADED, invalidationConfirmed: false },
      CONFIRM_INVALIDATION,
    ],
  ])('refuses %s, earlier checks first', (_name, input, message) => {
    expect(checkSave(input)).toEqual({ ok: false, message });
  });

  it.each([
    ['unchanged grades', GRADED, false],
    ['another grade', [{ ...GRADED[0], rmm: 'low' } as AssertionJudgement], true],
    ['another order', [...GRADED, { ...GRADED[0], assertion: 'completeness' } as AssertionJudgement].reverse(), true],
  ])('passes with %s, telling whether they changed', (_name, judgements, changed) => {
    const check = checkSave({ project: configured, engagement, judgements, invalidationConfirmed: true });
    expect(check).toEqual({ ok: true, account: engagement.accounts[0], changed });
  });
});

describe('the details sent', () => {
  it.each([
    ['  GL  ', ' Cut-off tested on the sales ledger ', 'GL', 'Cut-off tested on the sales ledger'],
    ['   ', '   ', DEFAULT_GL_SOURCE, null],
  ])('from source %j and completeness %j', (source, completeness, sentSource, sentCompleteness) => {
    const project = projectWith({
      details: { glSourceDescription: source, accountOrCycle: 'Revenue', auditObjective: 'Revenue occurred' },
    });
    expect(detailsSent(project, { completenessPopulationDescription: completeness })).toEqual({
      glSourceDescription: sentSource,
      accountOrCycle: 'Revenue',
      auditObjective: 'Revenue occurred',
      completenessPopulationDescription: sentCompleteness,
    });
  });
});

describe('the population the grid plans on', () => {
  const population = { bridge: { eligibleRows: { rowCount: 9, absoluteMonetaryValue: '5000.00' } } };

  const nothingLeft = { code: 'no_residual_to_sample', message: 'No residual left to sample: every unit is tested in full.' };
  it.each([
    ['no project', null, { amount: null, residual: false, nothingLeft: null }],
    ['no population', projectWith(), { amount: null, residual: false, nothingLeft: null }],
    ['a population', projectWith({ population }), { amount: '5000.00', residual: false, nothingLeft: null }],
    [
      'a preview with a MUS plan',
      projectWith({ population, currentPreview: { musPlan: { populationAmount: '4200.00' }, issues: [] } }),
      { amount: '4200.00', residual: true, nothingLeft: null },
    ],
    [
      'a preview without a MUS plan',
      projectWith({ population, currentPreview: { musPlan: null, issues: [] } }),
      { amount: '5000.00', residual: false, nothingLeft: null },
    ],
    // Its carve-outs cover the side: nothing is planned, the whole side least of all.
    [
      'a preview with no residual left to sample',
      projectWith({ population, currentPreview: { issues: [nothingLeft] } }),
      { amount: null, residual: true, nothingLeft: nothingLeft.message },
    ],
  ])('with %s', (_name, project, expected) => {
    expect(gridPopulation(project)).toEqual(expected);
  });
});
