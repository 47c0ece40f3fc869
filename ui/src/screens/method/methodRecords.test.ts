import { describe, expect, it } from 'vitest';
import type { AssertionJudgement, AuditProject, ManualAddition, RiskRuleConfig, StratumDefinition } from '../../api/records';
import { STARTING_METHOD_FORM, type MethodForm } from '../../section/methodEntries';
import { SEED_PATTERN, buildRecords, wholeNumber, type RecordsInput } from '../../section/planRecords';
import { DETAILS, projectFor } from '../../testing/engagements';
import { STARTING_MANUAL_FORM, STARTING_RULE_FORM, STARTING_STRATUM_FORM, type RuleForm } from './methodMemory';
import { RULE_KINDS, buildManualAddition, buildRule, buildStratum, listOf, ruleAfterAdd } from './methodRecords';

const GRADES: AssertionJudgement[] = [
  { assertion: 'existence_and_occurrence', rmm: 'high', assuranceObtained: 'none' },
  { assertion: 'valuation_and_allocation', rmm: 'medium', assuranceObtained: 'low' },
];
const SEED = '0123456789abcdef'.repeat(4);
const NOW = '2026-03-02T09:30:00.000Z';

/** A section's project whose stored grades, specific materiality and preparer the records read. */
function projectWith(judgements: AssertionJudgement[] = GRADES, preparer = DETAILS.preparer): AuditProject {
  return projectFor('acc-revenue', 3, {
    details: { glSourceDescription: 'GL', accountOrCycle: 'Revenue', auditObjective: 'Revenue occurred' },
    engagement: { details: { ...DETAILS, preparer }, judgements, specificMateriality: '5000.00' },
  });
}

const RULE: RiskRuleConfig = {
  control: {
    ruleId: 'r0',
    version: '1',
    name: 'Existing',
    purpose: 'Already there',
    active: true,
    points: 10,
    priority: 1,
    selectionBehavior: 'risk_targeted',
    changedBy: 'JS',
    changedAt: NOW,
  },
  definition: { kind: 'weekend', dateField: 'transaction' },
};
const STRATUM: StratumDefinition = {
  stratumId: 'big',
  name: 'Big items',
  membership: { membership: 'amount_band', minimumInclusive: '1000.00', maximumExclusive: null },
  requestedSize: 5,
};
const ADDITION: ManualAddition = { unitId: 'D-7', actor: 'JS', reason: 'Unusual payee', addedAt: NOW };

function input(form: Partial<MethodForm> = {}, change: Partial<RecordsInput> = {}): RecordsInput {
  return {
    project: projectWith(),
    form: { ...STARTING_METHOD_FORM, ...form },
    judgements: GRADES.map((judgement) => ({ ...judgement })),
    rules: [],
    strata: [],
    manualAdditions: [],
    ...change,
  };
}

describe('whole numbers', () => {
  it.each([
    ['3', 3],
    [' 3 ', 3],
    ['\t12\n', 12],
    ['007', 7],
    ['9007199254740991', Number.MAX_SAFE_INTEGER],
    ['0', null],
    ['2.5', null],
    ['3.0', null],
    ['9007199254740992', null],
    ['99999999999999999999999', null],
    ['1e3', null],
    ['+3', null],
    ['-3', null],
    ['1 000', null],
    ['1,000', null],
    ['0x10', null],
    ['', null],
    ['   ', null],
  ])('%j reads as %s', (text, value) => {
    expect(wholeNumber(text)).toBe(value);
  });
});

describe('comma-separated lists', () => {
  it.each([
    ['a, b ,c', ['a', 'b', 'c']],
    ['A, b, A, a', ['A', 'b', 'a']],
    [' , ,', []],
    ['', []],
    ['one two', ['one two']],
  ])('%j gives %j', (text, items) => {
    expect(listOf(text)).toEqual(items);
  });
});

describe('the seed pattern', () => {
  it('takes 64 lowercase hexadecimal characters and nothing else', () => {
    const whole = new RegExp(`^${SEED_PATTERN}$`);
    expect(whole.test(SEED)).toBe(true);
    expect(whole.test(SEED.toUpperCase())).toBe(false);
    expect(whole.test(SEED.slice(1))).toBe(false);
  });
});

describe('building the records', () => {
  const UNSAVED =
    'The assertion grid on Scope & risk has unsaved changes. Save judgement and details there first, so the sample and the working paper use the same grades.';
  const SEED_REFUSED = 'Seed must be 64 characters of 0–9 and a–f, or left blank.';
  const RANDOM_REFUSED = 'Requested representative residual sample size must be a whole number of at least 1.';
  const THRESHOLD_REFUSED = 'Risk-score target threshold must be a whole number of at least 1.';

  // Each case also breaks every later check, so the message shows which check runs first.
  it.each<[string, RecordsInput, string, string | undefined]>([
    [
      'no project',
      input({ method: 'random', sampleSize: '0', seed: 'x' }, { project: null }),
      'Open an account first.',
      undefined,
    ],
    [
      'a grid graded differently from the stored grades',
      input(
        { method: 'stratified', riskScoreTargetThreshold: '0', seed: 'x' },
        { judgements: [{ ...GRADES[0], rmm: 'low' }, GRADES[1]] },
      ),
      UNSAVED,
      undefined,
    ],
    [
      'a grid with an assertion not yet stored',
      input({}, { judgements: [...GRADES, { ...GRADES[0], assertion: 'completeness' }] }),
      UNSAVED,
      undefined,
    ],
    ['a grid in another order', input({}, { judgements: [GRADES[1], GRADES[0]] }), UNSAVED, undefined],
    [
      'stratified without strata',
      input({ method: 'stratified', unassignedPolicy: 'sample_as_stratum', unassignedSampleSize: '0', seed: 'x' }),
      'Add at least one user-defined stratum.',
      undefined,
    ],
    ...['', '0', '2.5'].map(
      (size): [string, RecordsInput, string, string | undefined] => [
        `sample_as_stratum with the unassigned size ${JSON.stringify(size)}`,
        input(
          {
            method: 'stratified',
            unassignedPolicy: 'sample_as_stratum',
            unassignedSampleSize: size,
            riskScoreTargetThreshold: '0',
          },
          { strata: [STRATUM] },
        ),
        'Unassigned sample size must be a whole number of at least 1.',
        undefined,
      ],
    ),
    [
      'mus without stored grades',
      input({ method: 'mus', riskScoreTargetThreshold: '0', seed: 'x' }, { project: projectWith([]), judgements: [] }),
      'Select at least one assertion to test before sampling by monetary unit.',
      undefined,
    ],
    ...['0', '2.5', '9007199254740992', ''].map(
      (size): [string, RecordsInput, string, string | undefined] => [
        `random with the size ${JSON.stringify(size)}`,
        input({ method: 'random', sampleSize: size, riskScoreTargetThreshold: '0', seed: 'x' }),
        RANDOM_REFUSED,
        'sampleSize',
      ],
    ),
    ['the threshold 0', input({ riskScoreTargetThreshold: '0', seed: 'x' }), THRESHOLD_REFUSED, 'riskScoreTargetThreshold'],
    ['the threshold 1.5', input({ riskScoreTargetThreshold: '1.5' }), THRESHOLD_REFUSED, 'riskScoreTargetThreshold'],
    [
      'an expected misstatement that is no amount',
      input({ expectedMisstatement: 'about 5k', seed: 'x' }),
      'Expected misstatement must be an amount, for example 10 000.00.',
      'expectedMisstatement',
    ],
    ['a seed too short', input({ seed: SEED.slice(1) }), SEED_REFUSED, 'seed'],
    ['a seed too long', input({ seed: `${SEED}0` }), SEED_REFUSED, 'seed'],
    ['a seed in capitals', input({ seed: SEED.toUpperCase() }), SEED_REFUSED, 'seed'],
    ['a seed of other letters', input({ seed: `${SEED.slice(1)}g` }), SEED_REFUSED, 'seed'],
  ])('refuses %s', (_, given, message, field) => {
    const result = buildRecords(given);
    expect(result).toEqual({ ok: false, message, field });
  });

  it('reads whole numbers with their spaces and sends them as numbers', () => {
    const random = buildRecords(input({ method: 'random', sampleSize: ' 3 ', riskScoreTargetThreshold: ' 40 ' }));
    if (!random.ok) throw new Error(random.message);
    expect(random.value.samplingPlan.method).toEqual({ method: 'random', requestedSize: 3 });
    expect(random.value.samplingPlan.riskScoreTargetThreshold).toBe(40);
    const largest = buildRecords(input({ method: 'random', sampleSize: '9007199254740991' }));
    expect(largest.ok && largest.value.samplingPlan.method).toEqual({ method: 'random', requestedSize: Number.MAX_SAFE_INTEGER });
  });

  it('takes a blank threshold as none and sends the seed trimmed', () => {
    const result = buildRecords(input({ riskScoreTargetThreshold: '   ', seed: ` ${SEED} ` }));
    if (!result.ok) throw new Error(result.message);
    expect(result.value.samplingPlan.riskScoreTargetThreshold).toBeNull();
    expect(result.value.samplingPlan.seed).toBe(SEED);
  });

  it('accepts a grid that holds the stored grades in a list of its own', () => {
    expect(buildRecords(input()).ok).toBe(true);
  });

  describe('the records sent, keys in order', () => {
    const narrative: Partial<MethodForm> = {
      assessedRiskLevel: '  High for occurrence ',
      riskAssessmentReason: ' Cut-off pressure. ',
      controlsRelianceBasis: '  ',
      expectedMisstatement: ' 1200.00 ',
      sampleSizeBasis: ' Firm table ',
      approvedMethodologySource: '',
      seed: SEED,
      riskScoreTargetThreshold: '20',
    };
    const lists = { rules: [RULE], strata: [STRATUM], manualAdditions: [ADDITION] };

    function recordsOf(form: Partial<MethodForm>) {
      const result = buildRecords(input({ ...narrative, ...form }, lists));
      if (!result.ok) throw new Error(result.message);
      return result.value;
    }

    const planOf = (method: string) =>
      '{"planVersion":"audit-sampling-plan-ui-v1",' +
      `"seed":"${SEED}",` +
      '"algorithm":"sha256_counter_fisher_yates_v1",' +
      `"method":${method},` +
      '"riskScoreTargetThreshold":20,' +
      '"manualAdditions":[{"unitId":"D-7","actor":"JS","reason":"Unusual payee","addedAt":"2026-03-02T09:30:00.000Z"}]}';
    const stratumJson =
      '{"stratumId":"big","name":"Big items",' +
      '"membership":{"membership":"amount_band","minimumInclusive":"1000.00","maximumExclusive":null},"requestedSize":5}';

    it('the risk configuration: the stored grades’ assertions, the engagement’s materiality, blanks as null', () => {
      expect(JSON.stringify(recordsOf({}).riskConfig)).toBe(
        '{"configVersion":"audit-risk-config-ui-v1",' +
          '"methodology":{"auditObjective":"Revenue occurred",' +
          '"assertions":["existence_and_occurrence","valuation_and_allocation"],' +
          '"assessedRiskLevel":"High for occurrence",' +
          '"riskAssessmentReason":"Cut-off pressure.",' +
          '"controlsRelianceBasis":null,' +
          '"materiality":"100000",' +
          '"performanceMateriality":"75000",' +
          '"expectedMisstatement":"1200",' +
          '"sampleSizeBasis":"Firm table",' +
          '"approvedMethodologySource":null},' +
          '"rules":[{"control":{"ruleId":"r0","version":"1","name":"Existing","purpose":"Already there","active":true,' +
          '"points":10,"priority":1,"selectionBehavior":"risk_targeted",' +
          '"changedBy":"JS","changedAt":"2026-03-02T09:30:00.000Z"},' +
          '"definition":{"kind":"weekend","dateField":"transaction"}}]}',
      );
    });

    it.each([
      [
        'monetary-unit sampling, with the stored grades and the placeholder policy',
        { method: 'mus' as const },
        '{"method":"monetary_unit_sampling","judgement":{"specificMateriality":"5000",' +
          '"judgements":[{"assertion":"existence_and_occurrence","rmm":"high","assuranceObtained":"none"},' +
          '{"assertion":"valuation_and_allocation","rmm":"medium","assuranceObtained":"low"}],' +
          '"policy":{"policyVersion":"","high":"0","medium":"0","low":"0"}}}',
      ],
      ['random', { method: 'random' as const, sampleSize: '25' }, '{"method":"random","requestedSize":25}'],
      [
        'stratified, the unassigned rows excluded',
        { method: 'stratified' as const, unassignedSampleSize: '4' },
        `{"method":"stratified","strata":[${stratumJson}],"unassigned":{"policy":"exclude_with_issue"}}`,
      ],
      [
        'stratified, the unassigned rows sampled as a stratum',
        { method: 'stratified' as const, unassignedPolicy: 'sample_as_stratum' as const, unassignedSampleSize: ' 4 ' },
        `{"method":"stratified","strata":[${stratumJson}],` +
          '"unassigned":{"policy":"sample_as_stratum","stratumId":"unassigned","name":"Unassigned residual","requestedSize":4}}',
      ],
    ])('the plan for %s', (_, form, method) => {
      expect(JSON.stringify(recordsOf(form).samplingPlan)).toBe(planOf(method));
    });

    it('hands over copies of the lists, not the page’s own', () => {
      const records = recordsOf({ method: 'stratified' });
      expect(records.riskConfig.rules).not.toBe(lists.rules);
      expect(records.samplingPlan.manualAdditions).not.toBe(lists.manualAdditions);
    });
  });
});

describe('adding a rule', () => {
  const rule = (change: Partial<RuleForm>): RuleForm => ({
    ...STARTING_RULE_FORM,
    ruleId: 'r1',
    name: 'Rule one',
    purpose: 'Targets something',
    ...change,
  });
  const context = (project: AuditProject | null = projectWith()) => ({ project, rules: [RULE], now: NOW });

  const AMOUNT = (label: string) => `${label} must be an amount, for example 10 000.00.`;
  const DATE = (label: string) => `${label} must be a date written yyyy-mm-dd.`;
  const KEYWORD_FIELDS = 'Keyword fields must contain one or more of description, counterparty, source_type.';

  // In check order; each case also breaks what is checked after it where the form allows.
  it.each<[string, Partial<RuleForm>, string, string]>([
    ['a blank rule id', { ruleId: ' ', points: '0' }, 'Rule ID, name and purpose are required.', 'ruleId'],
    ['a blank name', { name: '', kind: 'weekend' }, 'Rule ID, name and purpose are required.', 'name'],
    ['a blank purpose', { purpose: '  ' }, 'Rule ID, name and purpose are required.', 'purpose'],
    ['an id already used', { ruleId: ' r0 ', points: '0' }, "Rule ID 'r0' is already used in this section.", 'ruleId'],
    ['points of 0', { points: '0', priority: '0' }, 'Rule points must be a whole number of at least 1.', 'points'],
    ['points of 2.5', { points: '2.5' }, 'Rule points must be a whole number of at least 1.', 'points'],
    ['a blank priority', { priority: '', parameter: 'ten' }, 'Rule priority must be a whole number of at least 1.', 'priority'],
    ['a threshold that is no amount', { parameter: 'ten' }, AMOUNT('Absolute threshold'), 'parameter'],
    [
      'a blank window start',
      { kind: 'period_end_window', fromDate: ' ', toDate: 'soon' },
      'Window start is required.',
      'fromDate',
    ],
    [
      'a window start that is no day',
      { kind: 'period_end_window', fromDate: '2026-02-30', toDate: '' },
      DATE('Window start'),
      'fromDate',
    ],
    [
      'a blank window end',
      { kind: 'period_end_window', fromDate: '2026-02-20', toDate: '' },
      'Window end is required.',
      'toDate',
    ],
    [
      'a window end not yyyy-mm-dd',
      { kind: 'period_end_window', fromDate: '2026-02-20', toDate: '28/02/2026' },
      DATE('Window end'),
      'toDate',
    ],
    ['an exact set without values', { kind: 'exact_set', keywords: ' , ' }, 'Exact-match values are required.', 'keywords'],
    [
      'keyword fields naming memo',
      { kind: 'keywords', keywordFields: 'description, memo', keywords: '' },
      KEYWORD_FIELDS,
      'keywordFields',
    ],
    ['no keyword fields', { kind: 'keywords', keywordFields: ' ', keywords: '' }, KEYWORD_FIELDS, 'keywordFields'],
    [
      'a keyword field in capitals',
      { kind: 'keywords', keywordFields: 'Description', keywords: 'refund' },
      KEYWORD_FIELDS,
      'keywordFields',
    ],
    ['no keywords', { kind: 'keywords', keywords: ',' }, 'At least one keyword is required.', 'keywords'],
    [
      'a blank minimum description length',
      { kind: 'blank_description', parameter: '' },
      'Minimum description length must be a whole number of at least 1.',
      'parameter',
    ],
    [
      'a minimum description length of 0',
      { kind: 'blank_description', parameter: '0' },
      'Minimum description length must be a whole number of at least 1.',
      'parameter',
    ],
    [
      'a blank round-amount multiple',
      { kind: 'round_amount', secondaryParameter: 'x' },
      'Round-amount multiple is required.',
      'parameter',
    ],
    [
      'a multiple that is no amount',
      { kind: 'round_amount', parameter: '1 000 rand', secondaryParameter: 'x' },
      AMOUNT('Round-amount multiple'),
      'parameter',
    ],
    [
      'a minimum absolute that is no amount',
      { kind: 'round_amount', parameter: '1000', secondaryParameter: '5k' },
      AMOUNT('Minimum absolute amount'),
      'secondaryParameter',
    ],
    [
      'an in-set predicate without values, before the column',
      { kind: 'custom_column', customPredicate: 'in_set', keywords: '' },
      'Custom in-set predicate values are required.',
      'keywords',
    ],
    [
      'an equals predicate without a value, before the column',
      { kind: 'custom_column', customPredicate: 'equals', parameter: ' ' },
      'Custom predicate value is required.',
      'parameter',
    ],
    [
      'a contains predicate without a value',
      { kind: 'custom_column', customPredicate: 'contains', customColumn: 'Risk' },
      'Custom predicate value is required.',
      'parameter',
    ],
    [
      'a blank custom column',
      { kind: 'custom_column', customPredicate: 'is_blank' },
      'Custom risk column name is required.',
      'customColumn',
    ],
    ['a blank boundary', { kind: 'date_comparison', boundary: '' }, 'Comparison boundary is required.', 'boundary'],
    ['a boundary that is no day', { kind: 'date_comparison', boundary: '2026-13-01' }, DATE('Boundary date'), 'boundary'],
    ['a blank reversal start', { kind: 'reversal_pair', toDate: 'x' }, 'Reversal window start is required.', 'fromDate'],
    [
      'a reversal start out of range',
      { kind: 'reversal_pair', fromDate: '1899-12-31' },
      DATE('Reversal window start'),
      'fromDate',
    ],
    ['a blank reversal end', { kind: 'reversal_pair', fromDate: '2026-03-01' }, 'Reversal window end is required.', 'toDate'],
    [
      'a reversal end that is no day',
      { kind: 'reversal_pair', fromDate: '2026-03-01', toDate: '2026-3-5' },
      DATE('Reversal window end'),
      'toDate',
    ],
    [
      'counterparty occurrences of 0',
      { kind: 'rare_counterparty', maximumPopulationOccurrences: '0' },
      'Maximum counterparty occurrences must be a whole number of at least 1.',
      'maximumPopulationOccurrences',
    ],
    ['an unknown kind', { kind: 'memo_match' as RuleForm['kind'] }, "Unsupported risk-rule kind 'memo_match'.", 'kind'],
  ])('refuses %s', (_, change, message, field) => {
    expect(buildRule(rule(change), context())).toEqual({ ok: false, message, field });
  });

  it('refuses a blank threshold with no project to take the specific materiality from', () => {
    expect(buildRule(rule({}), context(null))).toEqual({
      ok: false,
      message: 'Absolute threshold is required.',
      field: 'parameter',
    });
  });

  it('sends a blank threshold as the specific materiality, and the control in its key order', () => {
    const form = rule({ ruleId: ' big ', name: ' Big ', purpose: ' Large items ', points: ' 15 ', priority: '2', active: false });
    const result = buildRule(form, context());
    expect(JSON.stringify(result)).toBe(
      '{"ok":true,"value":{"control":{"ruleId":"big","version":"1","name":"Big","purpose":"Large items","active":false,' +
        '"points":15,"priority":2,"selectionBehavior":"risk_targeted","changedBy":"JS","changedAt":"2026-03-02T09:30:00.000Z"},' +
        '"definition":{"kind":"individually_significant","absoluteThreshold":"5000"}}}',
    );
  });

  it.each([
    ['typed', '  AB ', projectWith(), 'AB'],
    ['blank, from the preparer', ' ', projectWith(GRADES, 'MK'), 'MK'],
    ['blank without a project', '', null, ''],
  ])('records who changed it: %s', (_, changedBy, project, recorded) => {
    const result = buildRule(rule({ kind: 'weekend', changedBy }), context(project));
    expect(result.ok && result.value.control.changedBy).toBe(recorded);
  });

  // Every kind of the picker, filled in, with the definition it sends (compared as text, so in key order).
  it.each<[string, Partial<RuleForm>, object]>([
    [
      'individually_significant',
      { parameter: 'R 10 000,00' },
      { kind: 'individually_significant', absoluteThreshold: '10000' },
    ],
    [
      'period_end_window',
      { dateField: 'posting', fromDate: ' 2026-02-14 ', toDate: '2026-02-28' },
      { kind: 'period_end_window', dateField: 'posting', from: '2026-02-14', to: '2026-02-28' },
    ],
    ['weekend', { dateField: 'document' }, { kind: 'weekend', dateField: 'document' }],
    [
      'exact_set',
      { exactField: 'counterparty', keywords: 'Acme, Beta, Acme', caseSensitive: true },
      { kind: 'exact_set', field: 'counterparty', values: ['Acme', 'Beta'], caseSensitive: true },
    ],
    [
      'keywords',
      { keywordFields: 'description, source_type, description', keywords: 'refund, ,write-off' },
      { kind: 'keywords', fields: ['description', 'source_type'], keywords: ['refund', 'write-off'], caseSensitive: false },
    ],
    ['duplicate_rows', {}, { kind: 'duplicate_rows' }],
    ['duplicate_references', {}, { kind: 'duplicate_references' }],
    [
      'unusual_sign',
      { expectedSign: 'credit', includeZero: true },
      { kind: 'unusual_sign', expectedSign: 'credit', includeZero: true },
    ],
    ['blank_description', { parameter: ' 3 ' }, { kind: 'blank_description', minimumTrimmedLength: 3 }],
    [
      'round_amount',
      { parameter: 'R 1 000', secondaryParameter: ' ' },
      { kind: 'round_amount', multiple: '1000', minimumAbsolute: null },
    ],
    [
      'custom_column',
      { customColumn: ' Risk flag ', customPredicate: 'in_set', keywords: 'Y, N, Y', caseSensitive: true },
      { kind: 'custom_column', column: 'Risk flag', predicate: { predicate: 'in_set', values: ['Y', 'N'], caseSensitive: true } },
    ],
    [
      'date_comparison',
      { dateComparison: 'after', boundary: '2026-02-28' },
      { kind: 'date_comparison', dateField: 'transaction', comparison: 'after', boundary: '2026-02-28' },
    ],
    [
      'reversal_pair',
      { fromDate: '2026-02-25', toDate: '2026-03-10', requireSameAccount: false, requireSameDocumentReference: true },
      {
        kind: 'reversal_pair',
        dateField: 'transaction',
        from: '2026-02-25',
        to: '2026-03-10',
        requireSameAccount: false,
        requireSameDocumentReference: true,
      },
    ],
    [
      'rare_counterparty',
      { counterpartyField: 'code', maximumPopulationOccurrences: '2' },
      { kind: 'rare_counterparty', field: 'code', maximumPopulationOccurrences: 2, caseSensitive: false },
    ],
  ])('builds %s', (kind, change, definition) => {
    const result = buildRule(rule({ kind: kind as RuleForm['kind'], ...change }), context());
    if (!result.ok) throw new Error(result.message);
    expect(JSON.stringify(result.value.definition)).toBe(JSON.stringify(definition));
  });

  it('offers every kind it builds, in the picker’s order', () => {
    expect(RULE_KINDS.map((entry) => entry.kind)).toEqual([
      'individually_significant',
      'period_end_window',
      'weekend',
      'exact_set',
      'keywords',
      'duplicate_rows',
      'duplicate_references',
      'unusual_sign',
      'blank_description',
      'round_amount',
      'custom_column',
      'date_comparison',
      'reversal_pair',
      'rare_counterparty',
    ]);
    expect(RULE_KINDS[0].label).toBe('Individually significant threshold');
    expect(RULE_KINDS[8].label).toBe('Blank/short description');
  });

  it.each([
    ['equals', { predicate: 'equals', value: 'yes', caseSensitive: false }],
    ['contains', { predicate: 'contains', value: 'yes', caseSensitive: false }],
    ['is_blank', { predicate: 'is_blank' }],
    ['is_not_blank', { predicate: 'is_not_blank' }],
  ] as const)('sends the %s predicate with only its own members', (customPredicate, predicate) => {
    const form = rule({ kind: 'custom_column', customColumn: 'Flag', customPredicate, parameter: ' yes ', keywords: 'a' });
    const result = buildRule(form, context());
    expect(result.ok && JSON.stringify(result.value.definition)).toBe(
      JSON.stringify({ kind: 'custom_column', column: 'Flag', predicate }),
    );
  });

  it('sends a round amount’s minimum as its cleaned amount', () => {
    const result = buildRule(rule({ kind: 'round_amount', parameter: '100', secondaryParameter: '(R 2,500.50)' }), context());
    expect(result.ok && result.value.definition).toEqual({ kind: 'round_amount', multiple: '100', minimumAbsolute: '-2500.5' });
  });

  describe('the form after an add', () => {
    const filled = rule({ kind: 'keywords', keywords: 'refund', points: '20', active: false });

    it.each([
      ['keeps a typed name as typed', ' AB ', projectWith(), ' AB '],
      ['puts the preparer in a blank one', ' ', projectWith(GRADES, 'MK'), 'MK'],
      ['leaves it blank without a project', '', null, ''],
    ])('%s', (_, changedBy, project, kept) => {
      expect(ruleAfterAdd({ ...filled, changedBy }, project)).toEqual({ ...STARTING_RULE_FORM, changedBy: kept });
    });
  });
});

describe('adding a stratum', () => {
  const stratum = (change: Partial<typeof STARTING_STRATUM_FORM>) => ({
    ...STARTING_STRATUM_FORM,
    stratumId: 'mid',
    name: 'Middle band',
    requestedSize: '3',
    ...change,
  });

  it.each<[string, Partial<typeof STARTING_STRATUM_FORM>, string, string]>([
    ['a blank id', { stratumId: ' ', requestedSize: '0' }, 'Stratum ID and name are required.', 'stratumId'],
    ['a blank name', { name: '' }, 'Stratum ID and name are required.', 'name'],
    ['an id already used', { stratumId: ' big ', minimumInclusive: 'x' }, "Stratum ID 'big' is already used.", 'stratumId'],
    [
      'a minimum that is no amount',
      { minimumInclusive: 'ten', maximumExclusive: 'x', requestedSize: '0' },
      'Minimum inclusive must be an amount, for example 10 000.00.',
      'minimumInclusive',
    ],
    [
      'a maximum that is no amount',
      { maximumExclusive: '1-000', requestedSize: '0' },
      'Maximum exclusive must be an amount, for example 10 000.00.',
      'maximumExclusive',
    ],
    ...['', '0', '1.5'].map((requestedSize): [string, Partial<typeof STARTING_STRATUM_FORM>, string, string] => [
      `a count of ${JSON.stringify(requestedSize)}`,
      { requestedSize },
      'Requested representative residual stratum count must be a whole number of at least 1.',
      'requestedSize',
    ]),
  ])('refuses %s', (_, change, message, field) => {
    expect(buildStratum(stratum(change), [STRATUM])).toEqual({ ok: false, message, field });
  });

  it('sends a typed minimum cleaned, a blank maximum as null, in key order', () => {
    const form = stratum({ stratumId: ' mid ', name: ' Middle ', minimumInclusive: 'R 1 000,00', requestedSize: ' 2 ' });
    const result = buildStratum(form, [STRATUM]);
    expect(JSON.stringify(result)).toBe(
      '{"ok":true,"value":{"stratumId":"mid","name":"Middle",' +
        '"membership":{"membership":"amount_band","minimumInclusive":"1000","maximumExclusive":null},"requestedSize":2}}',
    );
  });
});

describe('adding a manual item', () => {
  const DEBITS = ['D-1', 'D-2'];
  const CREDITS = ['C-1', 'C-2'];
  const manual = (unitId: string, reason = 'Unusual payee') => ({ ...STARTING_MANUAL_FORM, unitId, reason });
  const context = (knownUnitIds: readonly string[], project: AuditProject | null = projectWith()) => ({
    project,
    knownUnitIds,
    manualAdditions: [{ ...ADDITION, unitId: 'D-1' }],
    now: NOW,
  });

  it.each<[string, ReturnType<typeof manual>, readonly string[], string, string]>([
    ['a blank unit id', manual(' ', ''), [], 'Manual unit ID and reason are required.', 'unitId'],
    ['a blank reason', manual('C-1', '  '), [], 'Manual unit ID and reason are required.', 'reason'],
    [
      'an item before any build',
      manual('C-1'),
      [],
      'Build the debit and credit populations first, then find the unit by its GL row, reference or amount.',
      'unitId',
    ],
    [
      'a unit of no built side',
      manual('X-9'),
      [...DEBITS, ...CREDITS],
      'That unit ID is not in this population. Find the unit by its GL row, reference or amount and pick it from the list.',
      'unitId',
    ],
    ['a unit already added', manual(' D-1 '), [...DEBITS, ...CREDITS], "Unit 'D-1' is already a manual addition.", 'unitId'],
  ])('refuses %s', (_, form, known, message, field) => {
    expect(buildManualAddition(form, context(known))).toEqual({ ok: false, message, field });
  });

  it('takes a credit-side unit after a build, trimmed, with the preparer as actor, in key order', () => {
    const result = buildManualAddition(manual(' C-2 ', ' Year-end credit note '), context([...DEBITS, ...CREDITS]));
    expect(JSON.stringify(result)).toBe(
      '{"ok":true,"value":{"unitId":"C-2","actor":"JS","reason":"Year-end credit note","addedAt":"2026-03-02T09:30:00.000Z"}}',
    );
  });

  it('records no actor without a project', () => {
    const result = buildManualAddition(manual('C-2'), context(CREDITS, null));
    expect(result.ok && result.value.actor).toBe('');
  });
});
