import { describe, expect, it } from 'vitest';
import { monetaryUnitReading, shortfallFigures } from './monetaryUnitReading';

const PAST_END =
  ' the shortfall counts the hits that fell past the end of the population. That is a planned-size note, not a failed import.';

describe('a monetary-unit draw in plain words', () => {
  it.each([
    [
      'one hit on each item, none past the end',
      { planned: 5, pastEnd: 0, items: 5 },
      'Monetary-unit sampling planned 5 hits; 5 fell inside the population, on 5 distinct items.',
    ],
    [
      'several hits on one item, none past the end',
      { planned: 617, pastEnd: 0, items: 526 },
      'Monetary-unit sampling planned 617 hits; 617 fell inside the population, on 526 distinct items (a large item can take several hits and is tested once).',
    ],
    [
      'one item, hits past the end',
      { planned: 40, pastEnd: 3, items: 1 },
      `Monetary-unit sampling planned 40 hits; 37 fell inside the population, on 1 distinct item (a large item can take several hits and is tested once). The sample is 3 hits short of the planned size:${PAST_END}`,
    ],
    [
      'the only hit past the end',
      { planned: 1, pastEnd: 1, items: 0 },
      `Monetary-unit sampling planned 1 hit; 0 fell inside the population, on 0 distinct items. The sample is one hit short of the planned size:${PAST_END}`,
    ],
  ])('%s', (_name, draw, text) => {
    expect(monetaryUnitReading(draw)).toBe(text);
  });

  it('reads the figures of a stored shortfall, and nothing from another message', () => {
    expect(shortfallFigures("Stratum 'X' requested 617 but only 521 were available; shortfall 1.")).toEqual({
      requested: 617,
      available: 521,
      shortfall: 1,
    });
    expect(shortfallFigures('The draw fell short.')).toBeNull();
  });
});
