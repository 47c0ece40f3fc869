import { describe, expect, it } from 'vitest';
import { sideDefinition } from '../../testing/engagements';
import { pairedDefinitions } from './definitions';

describe('the two definitions', () => {
  it('carry the ticked codes and each its sign, keys in the order the native side writes them', () => {
    const { debitDefinition, creditDefinition } = pairedDefinitions(['4000', '4100']);
    expect(Object.keys(debitDefinition)).toEqual([
      'samplingUnit',
      'sourceScope',
      'requestFullGlBalanceCheck',
      'controlTotal',
      'accountCodes',
      'signScope',
    ]);
    expect(debitDefinition).toEqual(sideDefinition('debits', ['4000', '4100']));
    expect(creditDefinition).toEqual(sideDefinition('credits', ['4000', '4100']));
  });
});
