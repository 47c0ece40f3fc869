import { describe, expect, it } from 'vitest';
import type { StratumDefinition, WorkingMethod } from '../api/records';
import {
  DETAILS,
  engagementOf,
  ledgerRefOf,
  projectFor,
  riskConfigOf,
  samplingPlanOf,
  sectionOf,
} from '../testing/engagements';
import {
  engagementLoss,
  heldFacts,
  leaveLabel,
  leavingHeading,
  leavingText,
  saveKeeps,
  saveLabel,
  type LeavingQuestion,
} from './unsavedWork';

describe('the question before unsaved work goes', () => {
  it.each<[LeavingQuestion, string, string[], string]>([
    [
      { kind: 'close', sections: ['Revenue'], engagement: null },
      'Method entries not yet finalised',
      [
        'Revenue holds method entries (method, sizes, seed, narrative, rules, strata or manual additions) that no finalised run carries. They are kept only in this window; closing the window loses them.',
      ],
      'Close and lose them',
    ],
    [
      { kind: 'open', sections: ['Revenue', 'Repairs', 'Payroll'], engagement: null },
      'Method entries not yet finalised',
      [
        'Revenue, Repairs and Payroll hold method entries (method, sizes, seed, narrative, rules, strata or manual additions) that no finalised run carries. They are kept only in this window; opening another engagement loses them.',
      ],
      'Open another engagement and lose them',
    ],
    [
      { kind: 'close', sections: [], engagement: { name: 'Acme Ltd', neverStored: true, parts: ['Revenue', 'Repairs'] } },
      'Engagement not saved',
      [
        'Acme Ltd has never been saved to a file; it is kept only in this window. Closing the window loses the engagement, its details and its sections Revenue and Repairs.',
      ],
      'Close and lose them',
    ],
    [
      { kind: 'close', sections: [], engagement: { name: 'Acme Ltd', neverStored: true, parts: [] } },
      'Engagement not saved',
      [
        'Acme Ltd has never been saved to a file; it is kept only in this window. Closing the window loses the engagement and its details.',
      ],
      'Close and lose them',
    ],
    [
      {
        kind: 'open',
        sections: ['Revenue'],
        engagement: { name: 'Acme Ltd', neverStored: false, parts: ['its details', 'Revenue'] },
      },
      'Work not yet saved',
      [
        'The file of Acme Ltd does not hold its details and Revenue as this window does: the last save was cancelled or failed, or a later step failed. Opening another engagement loses what the file does not hold.',
        'Revenue holds method entries (method, sizes, seed, narrative, rules, strata or manual additions) that no finalised run carries. They are kept only in this window; opening another engagement loses them.',
      ],
      'Open another engagement and lose them',
    ],
    [
      { kind: 'close', sections: [], engagement: null, methods: ['Revenue'] },
      'Work not yet saved',
      [
        'Revenue holds a method saved for its reopened revision that the engagement file does not hold yet; building both sides stores it. Closing the window without saving loses it.',
      ],
      'Close and lose them',
    ],
    [
      { kind: 'open', sections: ['Payroll'], engagement: null, methods: ['Revenue', 'Repairs'] },
      'Work not yet saved',
      [
        'Revenue and Repairs hold methods saved for their reopened revision that the engagement file does not hold yet; building both sides stores them. Opening another engagement without saving loses them.',
        'Payroll holds method entries (method, sizes, seed, narrative, rules, strata or manual additions) that no finalised run carries. They are kept only in this window; opening another engagement loses them.',
      ],
      'Open another engagement and lose them',
    ],
  ])('names what goes: %j', (question, heading, text, leave) => {
    expect([leavingHeading(question), leavingText(question), leaveLabel(question.kind)]).toEqual([heading, text, leave]);
  });

  // Method entries alone are in no file a save writes; an engagement or a saved method is.
  it.each<[string, LeavingQuestion, string | null]>([
    ['entries alone', { kind: 'close', sections: ['Revenue'], engagement: null }, null],
    ['a saved method', { kind: 'close', sections: [], engagement: null, methods: ['Revenue'] }, 'Save and close'],
    ['no saved method', { kind: 'open', sections: ['Revenue'], engagement: null, methods: [] }, null],
    [
      'an engagement its file does not hold',
      { kind: 'open', sections: [], engagement: { name: 'Acme Ltd', neverStored: true, parts: [] } },
      'Save and open another engagement',
    ],
  ])('offers a save where it keeps something: %s', (_name, question, offered) => {
    expect(saveKeeps(question) ? saveLabel(question.kind) : null).toBe(offered);
  });
});

describe('what the engagement’s file does not hold', () => {
  const revenue = sectionOf('Revenue');
  const repairs = sectionOf('Repairs');
  const stored = engagementOf(4, [revenue, repairs]);
  const graded = { ...revenue, judgements: [{ assertion: 'completeness', rmm: 'high', assuranceObtained: 'none' }] } as typeof revenue;

  it.each<[string, ReturnType<typeof engagementOf> | null, ReturnType<typeof engagementOf>, ReturnType<typeof engagementLoss>]>([
    ['nothing, when it is the stored one', stored, stored, null],
    ['nothing, when the revision and fingerprint match', stored, { ...engagementOf(4, [revenue, repairs]) }, null],
    ['the whole engagement, never saved', null, stored, { name: 'Acme Ltd', neverStored: true, parts: ['Revenue', 'Repairs'] }],
    [
      'changed details',
      stored,
      engagementOf(5, [revenue, repairs], { ...DETAILS, reviewer: 'KP' }),
      { name: 'Acme Ltd', neverStored: false, parts: ['its details'] },
    ],
    [
      'grades of a section, and a section added',
      stored,
      engagementOf(6, [graded, repairs, sectionOf('Payroll')]),
      { name: 'Acme Ltd', neverStored: false, parts: ['Revenue', 'Payroll'] },
    ],
    [
      'a section’s newer project, and a section removed',
      engagementOf(4, [{ ...revenue, project: projectFor('acc-revenue', 2) }, repairs]),
      engagementOf(6, [{ ...revenue, project: projectFor('acc-revenue', 3) }]),
      { name: 'Acme Ltd', neverStored: false, parts: ['Revenue', 'the removal of Repairs'] },
    ],
    [
      'its ledger',
      stored,
      { ...engagementOf(5, [revenue, repairs]), ledger: ledgerRefOf('gl-2') },
      { name: 'Acme Ltd', neverStored: false, parts: ['its general ledger'] },
    ],
    ['its latest changes, when no part tells', stored, engagementOf(5, [revenue, repairs]), { name: 'Acme Ltd', neverStored: false, parts: ['its latest changes'] }],
  ])('%s', (_name, file, held, loss) => {
    expect(engagementLoss(file, held)).toEqual(loss);
  });
});

describe('the facts the window words once the page has gone', () => {
  const planned = (method: WorkingMethod['samplingPlan']['method']): WorkingMethod => ({
    riskConfig: riskConfigOf('revision 3'),
    samplingPlan: samplingPlanOf('a'.repeat(64), method),
  });
  const stratum: StratumDefinition = {
    stratumId: 's1',
    name: 'Large',
    membership: { membership: 'amount_band', minimumInclusive: '1000', maximumExclusive: null },
    requestedSize: 2,
  };
  const policy = { policyVersion: '', high: '0', medium: '0', low: '0' };

  it('names each held piece of work, a saved method with the method it was', () => {
    const question: LeavingQuestion = {
      kind: 'close',
      sections: ['Repairs'],
      engagement: { name: 'Acme Ltd', neverStored: false, parts: ['its details', 'Revenue'] },
      methods: ['Revenue', 'Payroll', 'Sales'],
    };
    const methods = [
      planned({ method: 'random', requestedSize: 12 }),
      planned({ method: 'stratified', strata: [stratum, stratum], unassigned: { policy: 'exclude_with_issue' } }),
      planned({ method: 'monetary_unit_sampling', judgement: { specificMateriality: '100', judgements: [], policy } }),
    ];
    expect(heldFacts(question, methods)).toEqual([
      ['engagement', 'Acme Ltd', 'its details and Revenue'],
      ['saved_method', 'Revenue', 'random, 12'],
      ['saved_method', 'Payroll', 'stratified, 2 strata'],
      ['saved_method', 'Sales', 'monetary-unit sampling'],
      ['method_entries', 'Repairs', ''],
    ]);
  });

  it('says of an engagement no file ever held nothing a file lacks', () => {
    const question: LeavingQuestion = {
      kind: 'close',
      sections: [],
      engagement: { name: 'Acme Ltd', neverStored: true, parts: ['Revenue'] },
    };
    expect(heldFacts(question, [])).toEqual([['engagement', 'Acme Ltd', '']]);
  });
});
