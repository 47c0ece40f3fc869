import { describe, expect, it } from 'vitest';
import type { Engagement, EngagementAccount } from '../../api/records';
import {
  EMPTY_DETAILS,
  YEAR_END_REFUSED,
  amountRefused,
  buildDetails,
  codesReadNotice,
  editedSection,
  engagementIdOf,
  newSection,
  refuseDetails,
  refuseSection,
  sectionFormOf,
  sectionHolding,
  sectionIdOf,
  sectionIdTaken,
  updatedNotice,
} from './rules';

const form = (change: Partial<typeof EMPTY_DETAILS>) => ({
  ...EMPTY_DETAILS,
  entityName: 'Acme Ltd',
  financialYearEnd: '2025-02-28',
  engagementReference: 'ACME-25',
  preparer: 'JS',
  overallMateriality: '100000',
  performanceMateriality: '75000',
  ...change,
});

const section = (accountId: string, source: 'inherited' | 'override' = 'inherited'): EngagementAccount => ({
  accountId,
  accountName: accountId,
  auditObjective: '',
  samplingUnitDescription: '',
  completenessConsideration: '',
  misstatementDefinition: '',
  specificMateriality: source === 'inherited' ? { source } : { source, amount: '5000', reason: 'Sensitive' },
  judgements: [],
});

describe('the section id of a name', () => {
  it.each([
    ['Trade receivables', 'acc-trade-receivables'],
    ['Revenue (sales)', 'acc-revenue-sales-'],
    ['  Revenue  ', 'acc-revenue'],
    ['Sales other', 'acc-sales-other'],
    ['Sales & other', 'acc-sales-other'],
    ['PPE -- 2025', 'acc-ppe-2025'],
    ['(Accruals)', 'acc--accruals-'],
    ['Créditeurs', 'acc-cr-diteurs'],
    ['売上高', 'acc-売上高'],
    ['売掛金', 'acc-売掛金'],
    ['المبيعات', 'acc-المبيعات'],
    ['Выручка', 'acc-выручка'],
    ['रेवेन्यू', 'acc-रेवेन्यू'],
    ['Revenue – 売上高 (2025)', 'acc-revenue-売上高-2025-'],
    // Typed decomposed, a kana with its voicing mark gives the id of the composed one.
    ['\u30ab\u3099\u30a4', 'acc-\u30ac\u30a4'],
  ])('%s gives %s', (name, id) => {
    expect(sectionIdOf(name)).toBe(id);
  });

  it('keeps names of other scripts apart, and their ids apart from every id of a-z and 0-9', () => {
    const names = ['売上高', '売掛金', 'المبيعات', 'الذمم المدينة', 'Выручка', 'Дебиторы', '(Accruals)', '—'];
    const ids = names.map(sectionIdOf);
    expect(new Set(ids).size).toBe(names.length);
    for (const id of ids.slice(0, 6)) expect(id).toMatch(/[^a-z0-9-]/);
  });

  it('finds the section holding an id by its stored id, or by the id its name gives now', () => {
    const engagement = {
      accounts: [
        { ...section('acc--'), accountName: '売上高' },
        { ...section('acc-revenue'), accountName: 'Revenue' },
      ],
    } as unknown as Engagement;
    expect(sectionHolding(engagement, sectionIdOf('売上高'))?.accountId).toBe('acc--');
    expect(sectionHolding(engagement, sectionIdOf(' revenue '))?.accountId).toBe('acc-revenue');
    expect(sectionHolding(engagement, sectionIdOf('売掛金'))).toBeUndefined();
    expect(sectionHolding(engagement, sectionIdOf('المبيعات'))).toBeUndefined();
  });

  it('adds nothing for a blank name, and sends the trimmed name with its id', () => {
    expect(newSection('   ', 'Occurrence')).toBeNull();
    expect(newSection(' Revenue ', ' Occurrence ')).toEqual({
      accountId: 'acc-revenue',
      accountName: 'Revenue',
      auditObjective: 'Occurrence',
      samplingUnitDescription: 'One general ledger line.',
      completenessConsideration: '',
      misstatementDefinition: '',
      specificMateriality: { source: 'inherited' },
      judgements: [],
    });
  });

  it('names the section that already has the id', () => {
    expect(sectionIdTaken('Sales & other', 'acc-sales-other', 'Sales other')).toBe(
      "The name 'Sales & other' gives the section id acc-sales-other, which 'Sales other' already has. Choose a name that differs in its letters or digits.",
    );
  });
});

describe('the engagement details', () => {
  it.each<[string, Partial<typeof EMPTY_DETAILS>, Record<string, unknown>]>([
    ['a reviewer of spaces is null', { reviewer: '   ' }, { reviewer: null }],
    ['a reviewer is trimmed', { reviewer: ' RV ' }, { reviewer: 'RV' }],
    ['an amount with its currency and grouping is cleaned', { overallMateriality: 'R 75,000.00' }, { overallMateriality: '75000.00' }],
    ['a decimal comma with a space grouping', { performanceMateriality: '1 234,50' }, { performanceMateriality: '1234.50' }],
    ['names are trimmed', { entityName: ' Acme ', preparer: ' JS ' }, { entityName: 'Acme', preparer: 'JS' }],
    ['the year end goes as typed', { financialYearEnd: '2025-02-28' }, { financialYearEnd: '2025-02-28' }],
    ['zero goes to the native checks', { overallMateriality: '0' }, { overallMateriality: '0' }],
    ['a negative goes to the native checks', { overallMateriality: '-5' }, { overallMateriality: '-5' }],
  ])('%s', (_name, change, expected) => {
    expect(buildDetails(form(change))).toMatchObject(expected);
  });

  it.each<[string, Partial<typeof EMPTY_DETAILS>, Record<string, string>]>([
    ['a well-formed form', {}, {}],
    ['a year end not written yyyy-mm-dd', { financialYearEnd: '28/02/2025' }, { financialYearEnd: YEAR_END_REFUSED }],
    ['a year end that is no day', { financialYearEnd: '2025-02-30' }, { financialYearEnd: YEAR_END_REFUSED }],
    ['an amount with letters', { overallMateriality: '12abc' }, { overallMateriality: amountRefused('Overall materiality') }],
    [
      'both amounts unreadable',
      { overallMateriality: 'lots', performanceMateriality: '1.2.3.4x' },
      {
        overallMateriality: amountRefused('Overall materiality'),
        performanceMateriality: amountRefused('Performance materiality'),
      },
    ],
    ['empty fields, left to the browser', { financialYearEnd: '', overallMateriality: '' }, {}],
  ])('%s', (_name, change, errors) => {
    expect(refuseDetails(form(change))).toEqual(errors);
  });

  it('the amount message reads as the ruling gives it', () => {
    expect(amountRefused('Overall materiality')).toBe(
      'Overall materiality must be an amount, for example 75 000.00 or 75,000.00.',
    );
  });

  it.each([
    ['the reference', { engagementReference: ' ACME-25 ' }, 'ACME-25'],
    ['the entity name when the reference is spaces', { engagementReference: '   ', entityName: ' Acme Ltd ' }, 'Acme Ltd'],
  ])('the engagement id is %s', (_name, change, id) => {
    expect(engagementIdOf(form(change))).toBe(id);
  });
});

describe('the section form', () => {
  it('keeps the judgements and project, sends the edited codes and an override', () => {
    const stored = { ...section('acc-revenue'), judgements: [{ assertion: 'accuracy' }], project: { revision: 4 } } as never;
    const edited = editedSection(stored, {
      ...sectionFormOf(stored),
      samplingUnitDescription: ' Invoice lines ',
      materialitySource: 'override',
      overrideAmount: 'R 5,000.00',
      overrideReason: ' Sensitive ',
      codes: ['4000', '4010'],
    });
    expect(edited).toMatchObject({
      judgements: [{ assertion: 'accuracy' }],
      project: { revision: 4 },
      glAccountCodes: ['4000', '4010'],
      samplingUnitDescription: 'Invoice lines',
      specificMateriality: { source: 'override', amount: '5000.00', reason: 'Sensitive' },
    });
  });

  it('fills from an override and refuses an unreadable amount', () => {
    const filled = sectionFormOf(section('acc-x', 'override'));
    expect(filled).toMatchObject({ materialitySource: 'override', overrideAmount: '5000', overrideReason: 'Sensitive', codes: [] });
    expect(refuseSection({ ...filled, overrideAmount: 'five' })).toEqual({ overrideAmount: amountRefused('Amount') });
    expect(refuseSection({ ...filled, materialitySource: 'inherited', overrideAmount: 'five' })).toEqual({});
  });
});

describe('notices', () => {
  const finalised = (account: EngagementAccount) =>
    ({ ...account, project: { status: 'finalised' } }) as unknown as EngagementAccount;
  const withPerformance = (performanceMateriality: string, accounts: EngagementAccount[]) =>
    ({ details: { performanceMateriality }, accounts }) as unknown as Engagement;
  it.each([
    ['7500.00', [], 'Engagement updated.'],
    ['7500.00', [section('a', 'override')], 'Engagement updated.'],
    ['7500.00', [section('a')], 'Engagement updated. 1 inheriting account now sample against the revised performance materiality.'],
    [
      '7500.00',
      [section('a'), section('b'), section('c', 'override')],
      'Engagement updated. 2 inheriting accounts now sample against the revised performance materiality.',
    ],
    // The figure did not move: nothing samples against anything new.
    ['6000', [section('a'), section('b')], 'Engagement updated.'],
    [
      '7500.00',
      [section('a'), finalised(section('b'))],
      'Engagement updated. 1 inheriting account now sample against the revised performance materiality. 1 finalised section keeps the figures of its run until reopened.',
    ],
    [
      '7500.00',
      [finalised(section('a')), finalised(section('b'))],
      'Engagement updated. 2 finalised sections keep the figures of their run until reopened.',
    ],
  ])('after an update to performance materiality %s with %j', (performance, accounts, notice) => {
    expect(updatedNotice(withPerformance('6000.00', []), withPerformance(performance, accounts))).toBe(notice);
  });

  const list = (codes: number, skippedRows: number[]) => ({
    path: '/x.xlsx',
    sheetName: 'Codes',
    accountCodes: Array.from({ length: codes }, (_, i) => String(4000 + i)),
    skippedRows,
  });
  it.each([
    [list(1, []), 'Read 1 account code from Codes. Save the section to keep them.'],
    [list(0, []), 'Read 0 account codes from Codes. Save the section to keep them.'],
    [
      list(3, [7]),
      'Read 3 account codes from Codes. Save the section to keep them. 1 row read as numbers, not codes, and was skipped: 7.',
    ],
    [
      list(2, [2, 5]),
      'Read 2 account codes from Codes. Save the section to keep them. 2 rows read as numbers, not codes, and were skipped: 2, 5.',
    ],
    [
      list(2, [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]),
      'Read 2 account codes from Codes. Save the section to keep them. 10 rows read as numbers, not codes, and were skipped: 1, 2, 3, 4, 5, 6, 7, 8, 9, 10.',
    ],
    [
      list(2, [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]),
      'Read 2 account codes from Codes. Save the section to keep them. 12 rows read as numbers, not codes, and were skipped: 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, ….',
    ],
  ])('after reading a code sheet (%#)', (read, notice) => {
    expect(codesReadNotice(read)).toBe(notice);
  });
});
