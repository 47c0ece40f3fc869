import { describe, expect, it } from 'vitest';
import { STARTING_METHOD_FORM, type MethodChoice } from '../../section/methodEntries';
import { MUS_BASIS, withMethod } from './methodMemory';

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
