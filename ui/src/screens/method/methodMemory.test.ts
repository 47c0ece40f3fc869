import { describe, expect, it } from 'vitest';
import { STARTING_METHOD, STARTING_METHOD_FORM, methodFromProject, type MethodChoice } from '../../section/methodEntries';
import { projectFor, riskConfigOf, samplingPlanOf } from '../../testing/engagements';
import { MUS_BASIS, withMethod } from './methodMemory';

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
