import { describe, expect, it } from 'vitest';
import type { AuditProject } from '../../api/records';
import { projectFor } from '../../testing/engagements';
import { latestSnapshot } from '../../workingPaper/workingPaper';
import { monetaryUnitProject, pairedStratifiedProject } from '../../testing/fixtures';
import {
  finaliseRunIdRefusal,
  firmPolicyOverrideOf,
  skippedSidesNotice,
} from './finaliseRules';

const refusalOf = (id: string) =>
  `Run ID '${id}' begins with = + - or @, which a spreadsheet reads as a formula, so its working paper could never be exported. Start the run ID with a letter or digit.`;

describe('the run ID checked before finalising', () => {
  it.each([
    ['=Q4', '=Q4'],
    [' +1', '+1'],
    ['-x', '-x'],
    ['@a', '@a'],
    ['\t=SUM(A1) ', '=SUM(A1)'],
  ])('refuses %j, naming it as it would be sent', (typed, named) => {
    expect(finaliseRunIdRefusal(typed)).toBe(refusalOf(named));
  });

  it.each(['Q4', ' Q4 ', 'FY2025-REV', '4-x', 'a=b', ''])('lets %j through', (typed) => {
    expect(finaliseRunIdRefusal(typed)).toBeNull();
  });
});

describe('the firm-policy override', () => {
  const FORM = { overrideReason: '  Partner approved ', policyReference: ' FP-7 ' };
  const withControlTotal = (status: string | null): AuditProject =>
    projectFor('acc-revenue', 3, status === null ? {} : { population: { controlTotal: { status } } });

  it('is the trimmed texts while the control-total difference is unresolved', () => {
    expect(firmPolicyOverrideOf(withControlTotal('difference_unresolved'), FORM)).toEqual({
      reason: 'Partner approved',
      policyReference: 'FP-7',
    });
  });

  it.each([
    ['no population', null],
    ['a control total that agrees', 'agrees'],
    ['no control total', 'none_available'],
  ])('is null with %s, whatever the form holds', (_name, status) => {
    expect(firmPolicyOverrideOf(withControlTotal(status), FORM)).toBeNull();
  });
});

describe('the notice of skipped sides', () => {
  it.each([
    [[], null],
    [[{ side: 'Credits', reason: 'No Credits population.' }], 'Run finalised. No Credits population.'],
    [
      [
        { side: 'Debits', reason: 'No Debits population.' },
        { side: 'Credits', reason: 'No Credits population.' },
      ],
      'Run finalised. No Debits population. No Credits population.',
    ],
  ])('for %j is %j', (skipped, notice) => {
    expect(skippedSidesNotice(skipped)).toBe(notice);
  });
});

describe('the latest snapshot', () => {
  it('is the last one stored, or none', () => {
    const first = monetaryUnitProject('RUN-1').finalisedSnapshots[0]!;
    const second = pairedStratifiedProject().project.finalisedSnapshots[0]!;
    expect(latestSnapshot({ ...monetaryUnitProject(), finalisedSnapshots: [first, second] })).toBe(second);
    expect(latestSnapshot(projectFor('acc-revenue', 1))).toBeNull();
    expect(latestSnapshot(null)).toBeNull();
  });
});
