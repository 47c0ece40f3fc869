import { describe, expect, it } from 'vitest';
import type {
  AccountSummary,
  RuleMatch,
  SelectionCategory,
  SelectionIssue,
  SelectionIssueCode,
  SelectionPreview,
  SelectionReason,
  SideSelectionPreview,
  TrialBalanceReconciliation,
} from '../../api/records';
import { offWire } from '../../testing/fixtures';
import {
  blockedRowsNotice,
  builtNotice,
  categoryOverlapText,
  categoryTiles,
  issueNotice,
  reasonsText,
  reasonText,
  reconciledNotice,
  scopeListing,
  sideIssueNotices,
  sourceRowText,
  trialBalanceLine,
} from './selectionTexts';

const MATCH = { reason: 'Amount 12 000.00 at or above 10 000.00' } as RuleMatch;

describe('why a unit was selected', () => {
  it.each<[string, SelectionReason, string]>([
    ['a risk rule', { reason_type: 'risk_rule', matched: MATCH }, 'Amount 12 000.00 at or above 10 000.00'],
    [
      'a risk score',
      { reason_type: 'risk_score_threshold', score: 13, userThreshold: 10 },
      'Risk score 13 met user threshold 10',
    ],
    [
      'a draw in a stratum',
      { reason_type: 'random_draw', algorithmVersion: 'v1', stratumId: 'S-HIGH', drawIndex: 4 },
      'Random draw 4 · S-HIGH',
    ],
    [
      'a residual draw',
      { reason_type: 'random_draw', algorithmVersion: 'v1', stratumId: offWire(null), drawIndex: 1 },
      'Random draw 1 · residual',
    ],
    [
      'a draw with an empty stratum',
      { reason_type: 'random_draw', algorithmVersion: 'v1', stratumId: '', drawIndex: 2 },
      'Random draw 2 · residual',
    ],
    [
      'a monetary unit',
      {
        reason_type: 'monetary_unit_hit',
        intervalNumber: 3,
        monetaryUnit: '54321.07',
        samplingInterval: '26978.42',
        randomStart: '1.5',
        certain: false,
      },
      'Monetary unit 54321.07 · interval 3',
    ],
    [
      'a certain monetary unit',
      {
        reason_type: 'monetary_unit_hit',
        intervalNumber: 1,
        monetaryUnit: '100',
        samplingInterval: '50',
        randomStart: '1',
        certain: true,
      },
      'Monetary unit 100 · interval 1 · certain (at or above the interval)',
    ],
    [
      'a manual addition',
      { reason_type: 'manual_addition', actor: 'JS', reason: 'Asked by the partner', addedAt: '2026-03-01T10:00:00Z' },
      'Manual: Asked by the partner',
    ],
  ])('for %s', (_kind, reason, text) => {
    expect(reasonText(reason)).toBe(text);
  });

  it('joins several reasons with a middle dot', () => {
    expect(
      reasonsText([
        { reason_type: 'risk_rule', matched: MATCH },
        { reason_type: 'risk_score_threshold', score: 13, userThreshold: 10 },
      ]),
    ).toBe('Amount 12 000.00 at or above 10 000.00 · Risk score 13 met user threshold 10');
  });
});

const issue = (code: SelectionIssueCode, message: string): SelectionIssue => ({ code, message, affectedUnitIds: [] });
const BLOCKED_TAIL =
  ' ledger lines could not be read (usually a date such as 2025-14-03). They are already shown in the list above as “rows that could not be read”. The sample ran on the remaining lines.';

describe('a source row as its sheet and row', () => {
  it.each<[string, string, string]>([
    ['a plain name', 'Ledger', 'Ledger!12'],
    ['a name with a space and a dash', 'GL Sep-Feb', "'GL Sep-Feb'!12"],
    ['a name opening with a digit', '2024', "'2024'!12"],
    ['a name with an apostrophe', "Jan's GL", "'Jan''s GL'!12"],
  ])('%s', (_name, sheet, expected) => {
    expect(sourceRowText(sheet, 12)).toBe(expected);
  });
});

describe('the selection issues as notices', () => {
  it.each([
    [
      'blocked rows',
      issue('blocked_rows_not_admitted', '3 blocked source rows were not admitted to sampling units.'),
      `3${BLOCKED_TAIL}`,
      'notice',
    ],
    [
      'many blocked rows, grouped',
      issue('blocked_rows_not_admitted', '1234567 blocked source rows were not admitted to sampling units.'),
      `1 234 567${BLOCKED_TAIL}`,
      'notice',
    ],
    [
      'blocked rows without a count',
      issue('blocked_rows_not_admitted', 'Blocked source rows were not admitted.'),
      `Some${BLOCKED_TAIL}`,
      'notice',
    ],
    [
      'a shortfall of one',
      issue('stratum_shortfall', "Stratum 'Residual' requested 25 but only 24 were available; shortfall 1."),
      'The leftover population asked for 25 items and 24 were available, so the sample is one short of the planned size. That is a planned-size note, not a failed import.',
      'notice',
    ],
    [
      'a shortfall of three, in any case',
      issue('stratum_shortfall', "Stratum 'High' REQUESTED 10 BUT ONLY 7 WERE AVAILABLE; SHORTFALL 3."),
      'The leftover population asked for 10 items and 7 were available, so the sample is 3 short of the planned size. That is a planned-size note, not a failed import.',
      'notice',
    ],
    [
      'a shortfall without the pattern',
      issue('stratum_shortfall', 'The stratum fell short.'),
      'The stratum fell short.',
      'notice',
    ],
    [
      'another code',
      issue('user_exclusions_present', '2 user-excluded source rows remain visible in the population bridge.'),
      '2 user-excluded source rows remain visible in the population bridge.',
      'warning',
    ],
  ])('%s', (_name, given, text, tone) => {
    expect(issueNotice(given)).toEqual({ text, tone });
  });

  const preview = (...issues: SelectionIssue[]) => ({ issues }) as SelectionPreview;
  const blocked = issue('blocked_rows_not_admitted', '2 blocked source rows were not admitted to sampling units.');

  it('leaves blocked rows out of a side’s own notices and tells them once for the section, from the first side', () => {
    const debit = preview(blocked, issue('full_gl_unbalanced', 'Unbalanced.'));
    const credit = preview(issue('blocked_rows_not_admitted', '5 blocked source rows were not admitted.'));
    expect(sideIssueNotices(debit)).toEqual([{ text: 'Unbalanced.', tone: 'warning' }]);
    expect(sideIssueNotices(credit)).toEqual([]);
    expect(blockedRowsNotice([debit, credit])).toBe(`2${BLOCKED_TAIL}`);
    expect(blockedRowsNotice([null, credit])).toBe(`5${BLOCKED_TAIL}`);
    expect(blockedRowsNotice([preview(), undefined])).toBeNull();
  });
});

describe('a side’s shortfall, by how it was drawn', () => {
  const MUS_SHORT =
    "Stratum 'Residual eligible population (monetary-unit sampling)' requested 617 but only 524 were available; shortfall 1.";
  const drawn = (musPlan: unknown, message: string) =>
    ({ musPlan: musPlan ?? undefined, issues: [issue('stratum_shortfall', message)] }) as SelectionPreview;
  it.each([
    [
      'monetary units, one hit past the end',
      drawn({ sampleSize: 617 }, MUS_SHORT),
      'Monetary-unit sampling planned 617 hits; 616 fell inside the population, on 524 distinct items (a large item can take several hits and is tested once). The sample is one hit short of the planned size: the shortfall counts the hits that fell past the end of the population. That is a planned-size note, not a failed import.',
    ],
    [
      'monetary units, three hits past the end',
      drawn({ sampleSize: 40 }, "Stratum 'Residual eligible population (monetary-unit sampling)' requested 40 but only 1 were available; shortfall 3."),
      'Monetary-unit sampling planned 40 hits; 37 fell inside the population, on 1 distinct item (a large item can take several hits and is tested once). The sample is 3 hits short of the planned size: the shortfall counts the hits that fell past the end of the population. That is a planned-size note, not a failed import.',
    ],
    [
      'monetary units, a message without its figures',
      drawn({ sampleSize: 40 }, 'The draw fell short.'),
      'The draw fell short.',
    ],
    [
      'a random draw',
      drawn(null, "Stratum 'Representative residual' requested 25 but only 24 were available; shortfall 1."),
      'The leftover population asked for 25 items and 24 were available, so the sample is one short of the planned size. That is a planned-size note, not a failed import.',
    ],
  ])('%s', (_name, side, text) => {
    const message = side.issues[0]!.message;
    expect(sideIssueNotices(side)).toEqual([{ text, tone: 'notice' }]);
    // Only the page's words change: the stored issue keeps its message byte for byte.
    expect(side.issues[0]!.message).toBe(message);
  });
});

describe('the build’s notice', () => {
  // The notice names the method in force, so a switch from the prefilled method reads as made.
  it.each([
    [[], 'monetary_unit_sampling', 'Both sides computed with monetary-unit sampling: debits and credits each carry their own interval and size.'],
    [[], 'random', 'Both sides computed with random selection: debits and credits each carry their own sample size.'],
    [[], 'stratified', 'Both sides computed with stratified random selection: debits and credits each carry their own strata sizes.'],
    [[{ side: 'credits', reason: 'No credit lines.' }], 'random', 'Both sides computed with random selection. No credit lines.'],
    [
      [
        { side: 'debits', reason: 'No debit lines.' },
        { side: 'credits', reason: 'No credit lines.' },
      ],
      'monetary_unit_sampling',
      'Both sides computed with monetary-unit sampling. No debit lines. No credit lines.',
    ],
  ] as const)('with %j skipped under %s', (skipped, method, notice) => {
    expect(builtNotice({ skippedSides: [...skipped] }, method)).toBe(notice);
  });

  // A side whose carve-outs cover every exposed unit drew nothing: it is not said to carry a size.
  const side = (issues: SelectionIssue[]) => ({ preview: { issues } }) as unknown as SideSelectionPreview;
  const NOTHING_LEFT: SelectionIssue = { code: 'no_residual_to_sample', message: 'No residual left to sample.', affectedUnitIds: [] };
  const MUS = 'monetary_unit_sampling';
  it.each([
    [
      'the debits',
      { debit: side([NOTHING_LEFT]), credit: side([]), skippedSides: [] },
      'Both sides computed with monetary-unit sampling: credits carry their own interval and size; debits have no residual left to sample, every unit being tested in full.',
    ],
    [
      'the credits',
      { debit: side([]), credit: side([NOTHING_LEFT]), skippedSides: [] },
      'Both sides computed with monetary-unit sampling: debits carry their own interval and size; credits have no residual left to sample, every unit being tested in full.',
    ],
    [
      'both sides',
      { debit: side([NOTHING_LEFT]), credit: side([NOTHING_LEFT]), skippedSides: [] },
      'Both sides computed with monetary-unit sampling: debits and credits have no residual left to sample, every unit being tested in full.',
    ],
    [
      'the debits, the credits skipped',
      { debit: side([NOTHING_LEFT]), credit: null, skippedSides: [{ side: 'credits', reason: 'No credit lines.' }] },
      'Both sides computed with monetary-unit sampling. Debits have no residual left to sample, every unit being tested in full. No credit lines.',
    ],
  ] as const)('with no residual left on %s', (_name, reply, notice) => {
    expect(builtNotice(reply, MUS)).toBe(notice);
  });
});

function reconciliation(reconciles: boolean, skippedRows: number[]): TrialBalanceReconciliation {
  return {
    path: '/papers/tb.xlsx',
    sheetName: 'TB',
    skippedRows,
    report: {
      version: 'tb-1',
      accounts: [],
      trialBalanceTotal: '0',
      ledgerMovementTotal: '0',
      differenceTotal: '0',
      reconciles,
    },
  };
}

describe('the trial balance’s texts', () => {
  it.each([
    [true, [], 'Every account agrees. The population is complete against the trial balance.', 'notice'],
    [
      true,
      [7],
      'Every account agrees. The population is complete against the trial balance. 1 row on that sheet read as neither a code nor an amount and were not used: 7.',
      'notice',
    ],
    [
      false,
      [4, 9, 12],
      'This population does not reconcile to the trial balance. 3 rows on that sheet read as neither a code nor an amount and were not used: 4, 9, 12.',
      'warning',
    ],
    [false, [], 'This population does not reconcile to the trial balance.', 'warning'],
  ])('reconciling %s with skipped rows %j', (reconciles, skipped, text, tone) => {
    expect(trialBalanceLine(reconciliation(reconciles, skipped))).toEqual({ text, tone });
  });

  it.each([
    [true, 'The population reconciles to /papers/tb.xlsx: every account agrees.'],
    [false, 'Read /papers/tb.xlsx. The population does NOT reconcile — see the comparison below.'],
  ])('notices a reconciliation that reconciles: %s', (reconciles, notice) => {
    expect(reconciledNotice(reconciliation(reconciles, [3]))).toBe(notice);
  });
});

const account = (accountCode: string, accountName: string | null) => ({ accountCode, accountName }) as AccountSummary;
const LEDGER = [account('4000', 'Sales'), account('4100', null), account('4200', 'Returns')];

describe('the scope panel', () => {
  it.each([
    [
      'every account of a ledger of three',
      LEDGER,
      [],
      'This sample is drawn from every account in the imported ledger (3 accounts).',
      ['4000 · Sales', '4100', '4200 · Returns'],
    ],
    [
      'every account of a ledger of one',
      [account('4000', 'Sales')],
      [],
      'This sample is drawn from every account in the imported ledger (1 account).',
      ['4000 · Sales'],
    ],
    ['one ticked account', LEDGER, ['4100'], 'This sample is drawn from 1 account.', ['4100']],
    [
      'ticked accounts in the ledger’s order, then codes the ledger lacks',
      LEDGER,
      ['9999', '4200', '4000'],
      'This sample is drawn from 3 accounts.',
      ['4000 · Sales', '4200 · Returns', '9999'],
    ],
  ])('lists %s', (_name, ledger, ticked, sentence, accounts) => {
    expect(scopeListing(ledger, ticked)).toEqual({ sentence, accounts });
  });
});

describe('the category tiles of a side', () => {
  /** A preview whose coverage counts its selected units' categories, as the native side counts them. */
  function previewOf(units: SelectionCategory[][]): SelectionPreview {
    const count = (category: SelectionCategory) => ({
      unitCount: units.filter((categories) => categories.includes(category)).length,
      absoluteValue: '0',
    });
    return offWire({
      selectedUnits: units.map((categories, at) => ({ unitId: `U-${at + 1}`, primaryCategory: categories[0], categories })),
      coverage: {
        individuallySignificant: count('individually_significant'),
        riskTargeted: count('risk_targeted'),
        representativeSelected: count('representative'),
        manualAdditions: count('manual_addition'),
      },
      issues: [],
    });
  }
  const repeat = (times: number, categories: SelectionCategory[]) => Array.from({ length: times }, () => categories);

  it.each<[string, SelectionCategory[][], [string, number][], string | null]>([
    [
      'risk-targeted, key and representative items, one of them key and risk-targeted',
      [['individually_significant', 'risk_targeted'], ...repeat(125, ['risk_targeted']), ...repeat(517, ['representative'])],
      [
        ['Key items', 1],
        ['Risk-targeted', 126],
        ['Random/representative', 517],
      ],
      'A unit may appear in more than one selection category: 1 of the 643 selected items is counted under more than one ' +
        'tile, so the category tiles add up to 644.',
    ],
    [
      'risk-targeted and representative items, no key item',
      [...repeat(126, ['risk_targeted']), ...repeat(517, ['representative'])],
      [
        ['Key items', 0],
        ['Risk-targeted', 126],
        ['Random/representative', 517],
      ],
      null,
    ],
    [
      'only a representative draw',
      repeat(3, ['representative']),
      [
        ['Key items', 0],
        ['Random/representative', 3],
      ],
      null,
    ],
    [
      'a manual addition that is also key and risk-targeted, and two drawn items',
      [['individually_significant', 'risk_targeted', 'manual_addition'], ['manual_addition'], ...repeat(2, ['representative'])],
      [
        ['Key items', 1],
        ['Risk-targeted', 1],
        ['Random/representative', 2],
        ['Manual additions', 2],
      ],
      'A unit may appear in more than one selection category: 1 of the 4 selected items is counted under more than one ' +
        'tile, so the category tiles add up to 6.',
    ],
  ])('%s', (_name, units, tiles, overlap) => {
    const preview = previewOf(units);
    expect(categoryTiles(preview.coverage).map((tile) => [tile.label, tile.value])).toEqual(tiles);
    expect(categoryOverlapText(preview)).toBe(overlap);
  });
});
