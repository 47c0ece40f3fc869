import { describe, expect, it } from 'vitest';
import { MUS_BASIS, STARTING_METHOD_FORM, withMethod, type MethodChoice } from './methodMemory';
import { leaveLabel, leavingText } from './unsavedWork';

describe('the sample-size basis when the method changes', () => {
  const form = (method: MethodChoice, sampleSizeBasis: string) => ({ ...STARTING_METHOD_FORM, method, sampleSizeBasis });
  it.each([
    ['the untouched prefill, to random', form('mus', MUS_BASIS), 'random', false, ''],
    ['the untouched prefill, to stratified', form('mus', MUS_BASIS), 'stratified', false, ''],
    ['an emptied field, back to MUS', form('random', ''), 'mus', false, MUS_BASIS],
    ['spaces only, back to MUS', form('random', '  '), 'mus', false, MUS_BASIS],
    ['a basis the user wrote, to MUS', form('random', 'Forty items, firm table 3.'), 'mus', false, 'Forty items, firm table 3.'],
    ['a basis the user wrote, to stratified', form('random', 'Forty items.'), 'stratified', false, 'Forty items.'],
    ['the prefill read from a stored project, to random', form('mus', MUS_BASIS), 'random', true, MUS_BASIS],
    ['an empty stored basis, to MUS', form('random', ''), 'mus', true, ''],
  ] as const)('%s', (_name, held, method, loaded, basis) => {
    expect(withMethod(held, method, loaded)).toEqual({ ...held, method, sampleSizeBasis: basis });
  });
});

describe('the question before unsaved entries go', () => {
  it.each([
    [
      { kind: 'close', sections: ['Revenue'] },
      'Revenue holds method entries (method, sizes, seed, narrative, rules, strata or manual additions) that no finalised run carries. They are kept only in this window; closing the window loses them.',
      'Close and lose them',
    ],
    [
      { kind: 'open', sections: ['Revenue', 'Repairs', 'Payroll'] },
      'Revenue, Repairs and Payroll hold method entries (method, sizes, seed, narrative, rules, strata or manual additions) that no finalised run carries. They are kept only in this window; opening another engagement loses them.',
      'Open another engagement and lose them',
    ],
  ] as const)('names the sections: %j', (question, text, leave) => {
    expect([leavingText(question), leaveLabel(question.kind)]).toEqual([text, leave]);
  });
});
