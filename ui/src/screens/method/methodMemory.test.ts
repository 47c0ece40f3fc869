import { describe, expect, it } from 'vitest';
import { STARTING_METHOD, STARTING_METHOD_FORM, methodFromProject, type MethodChoice } from '../../section/methodEntries';
import { projectFor, riskConfigOf, samplingPlanOf } from '../../testing/engagements';
import { MUS_BASIS, PREFILLED_TAG, REQUIRED_TAG, prefillTag, withMethod, type PrefilledField } from './methodMemory';

describe('the sample-size basis when the method changes', () => {
  const form = (method: MethodChoice, sampleSizeBasis: string) => ({ ...STARTING_METHOD_FORM, method, sampleSizeBasis });
  // A stored monetary-unit run, as "Reopen project" leaves it: the form is read back from it.
  const loaded = methodFromProject(
    STARTING_METHOD,
    projectFor('acc-revenue', 4, {
      riskConfig: { ...riskConfigOf('mus'), methodology: { ...riskConfigOf('mus').methodology, sampleSizeBasis: MUS_BASIS } },
      samplingPlan: samplingPlanOf('e'.repeat(64), { method: 'monetary_unit_sampling' } as never),
    }),
  ).form;
  it.each([
    ['the untouched prefill, to random', form('mus', MUS_BASIS), 'random', ''],
    ['the untouched prefill, to stratified', form('mus', MUS_BASIS), 'stratified', ''],
    ['the MUS text read from a stored run, to random', loaded, 'random', ''],
    ['the MUS text with spaces around it, to stratified', form('mus', ` ${MUS_BASIS}\n`), 'stratified', ''],
    ['an emptied field, back to MUS', form('random', ''), 'mus', MUS_BASIS],
    ['spaces only, back to MUS', form('random', '  '), 'mus', MUS_BASIS],
    ['a basis the user wrote, to MUS', form('random', 'Forty items, firm table 3.'), 'mus', 'Forty items, firm table 3.'],
    ['a basis the user wrote, to stratified', form('random', 'Forty items.'), 'stratified', 'Forty items.'],
    ['the MUS text with words added, to random', form('mus', `${MUS_BASIS} Firm table 3.`), 'random', `${MUS_BASIS} Firm table 3.`],
  ] as const)('%s', (_name, held, method, basis) => {
    expect(loaded.sampleSizeBasis).toBe(MUS_BASIS);
    expect(withMethod(held, method)).toEqual({ ...held, method, sampleSizeBasis: basis });
  });
});

describe('the tag of a prefilled box under the method in force', () => {
  const form = (method: MethodChoice, change: Partial<typeof STARTING_METHOD_FORM> = {}) => ({
    ...STARTING_METHOD_FORM,
    method,
    ...change,
  });
  it.each([
    ['the MUS basis under MUS', form('mus'), 'sampleSizeBasis', PREFILLED_TAG],
    // Random and stratified do not size by the MUS arithmetic, even while the box still holds it.
    ['the MUS basis left under random', form('random'), 'sampleSizeBasis', REQUIRED_TAG],
    ['the basis emptied under random', form('random', { sampleSizeBasis: '' }), 'sampleSizeBasis', REQUIRED_TAG],
    ['the MUS basis left under stratified', form('stratified'), 'sampleSizeBasis', REQUIRED_TAG],
    ['a basis the user wrote under MUS', form('mus', { sampleSizeBasis: 'Firm table 3.' }), 'sampleSizeBasis', REQUIRED_TAG],
    // The grid grades the risk whatever the method.
    ['the risk level under random', form('random'), 'assessedRiskLevel', PREFILLED_TAG],
    ['the risk reason under stratified', form('stratified'), 'riskAssessmentReason', PREFILLED_TAG],
    ['a risk level the user wrote', form('mus', { assessedRiskLevel: 'High' }), 'assessedRiskLevel', REQUIRED_TAG],
  ] as const)('%s', (_name, held, field: PrefilledField, tag) => {
    expect(prefillTag(held, field)).toBe(tag);
  });
});
