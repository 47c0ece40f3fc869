import { describe, expect, it } from 'vitest';
import type { Engagement, EngagementAccount, ResolvedEngagementFacts } from '../api/records';
import { DETAILS, engagementOf, factsOf, sectionOf } from '../testing/engagements';
import { compareFacts, factsNotice } from './engagementFacts';

const GRADES = [{ assertion: 'completeness', rmm: 'high', assuranceObtained: 'none' }] as const;
const recorded = factsOf([...GRADES]);
const revenue = (change: Partial<EngagementAccount> = {}) => sectionOf('Revenue', { judgements: [...GRADES], ...change });
const engagement = (change: Partial<Engagement['details']> = {}, account = revenue()): Engagement =>
  engagementOf(9, [account], { ...DETAILS, ...change });

describe('the facts a project recorded against the engagement now', () => {
  it.each<[string, ResolvedEngagementFacts, Engagement, ReturnType<typeof compareFacts>]>([
    ['the same, the engagement some revisions on', recorded, engagement(), 'equal'],
    ['the same figures written with other decimals', recorded, engagement({ performanceMateriality: '75000' }), 'equal'],
    ['a revised performance materiality', recorded, engagement({ performanceMateriality: '60000.00' }), 'plan_inputs_changed'],
    ['a revised overall materiality', recorded, engagement({ overallMateriality: '120000' }), 'plan_inputs_changed'],
    [
      'an override of the section',
      recorded,
      engagement({}, revenue({ specificMateriality: { source: 'override', amount: '50000', reason: 'Sensitive' } })),
      'plan_inputs_changed',
    ],
    ['other grades', recorded, engagement({}, revenue({ judgements: [] })), 'plan_inputs_changed'],
    ['another entity name', recorded, engagement({ entityName: 'Acme Holdings' }), 'changed'],
    ['a reviewer named', recorded, engagement({ reviewer: 'KB' }), 'changed'],
    ['another sampling unit', recorded, engagement({}, revenue({ samplingUnitDescription: 'One invoice.' })), 'changed'],
    [
      'an override whose reason was reworded',
      factsOf([...GRADES], { specificMaterialitySource: { source: 'override', amount: '75000', reason: 'Old' } }),
      engagement({}, revenue({ specificMateriality: { source: 'override', amount: '75000.00', reason: 'New' } })),
      'changed',
    ],
    ['a section the engagement no longer holds', recorded, engagementOf(9, [sectionOf('Repairs')]), null],
  ])('%s', (_name, facts, now, expected) => {
    expect(compareFacts(facts, now)).toBe(expected);
  });
});

describe('what a synchronisation tells the user', () => {
  it.each([
    ['changed', false, 'Revenue now carries the engagement’s current details.'],
    ['plan_inputs_changed', false, 'Revenue now carries the engagement’s revised materiality and grades.'],
    [
      'plan_inputs_changed',
      true,
      'Revenue now carries the engagement’s revised materiality and grades. Its risk plan and preview were cleared; build both sides again.',
    ],
  ] as const)('%s, with a plan cleared: %s', (comparison, cleared, notice) => {
    expect(factsNotice('Revenue', comparison, cleared)).toBe(notice);
  });
});
