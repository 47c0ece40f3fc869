// What a monetary-unit draw's shortfall really says, in the words both the window's notice and the
// working paper use. The stored shortfall message reads its figures as for an item draw ("requested
// 617 but only 521 were available"), but a monetary-unit draw plans hits, a large item takes
// several of them and is tested once, and the shortfall counts only the hits that fell past the
// population's end. The stored message is evidence and never changes; this is said beside it.

/** The issue code of a monetary-unit run whose every exposed unit was already tested in full. */
export const NO_RESIDUAL_TO_SAMPLE = 'no_residual_to_sample';

const SHORTFALL = /requested (\d+) but only (\d+) were available; shortfall (\d+)/i;

/** The three figures a stored shortfall message carries, in its own order. */
export interface ShortfallFigures {
  readonly requested: number;
  readonly available: number;
  readonly shortfall: number;
}

/** The figures of a stored shortfall message, or null when it does not carry them. */
export function shortfallFigures(message: string): ShortfallFigures | null {
  const found = SHORTFALL.exec(message);
  if (found === null) return null;
  const [requested, available, shortfall] = found.slice(1).map(Number) as [number, number, number];
  return { requested, available, shortfall };
}

/** A monetary-unit draw as it happened: hits planned, hits past the population's end, items hit. */
export interface MonetaryUnitDraw {
  readonly planned: number;
  readonly pastEnd: number;
  readonly items: number;
}

/** A monetary-unit draw's figures from a stored shortfall message, which names them otherwise. */
export function drawOfShortfall(figures: ShortfallFigures): MonetaryUnitDraw {
  return { planned: figures.requested, pastEnd: figures.shortfall, items: figures.available };
}

const hits = (count: number) => `${count} hit${count === 1 ? '' : 's'}`;

/**
 * The draw in plain words: the hits planned, those inside the population and the distinct items
 * they fell on; why the items are fewer when they are; and, when hits fell past the end, that the
 * shortfall counts those and nothing else.
 */
export function monetaryUnitReading(draw: MonetaryUnitDraw): string {
  const { planned, pastEnd, items } = draw;
  const inside = Math.max(0, planned - pastEnd);
  const shared = items < inside ? ' (a large item can take several hits and is tested once)' : '';
  const landed =
    `Monetary-unit sampling planned ${hits(planned)}; ${inside} fell inside the population, on ${items} distinct ` +
    `item${items === 1 ? '' : 's'}${shared}.`;
  if (pastEnd === 0) return landed;
  const size = pastEnd === 1 ? 'one hit short of the planned size' : `${pastEnd} hits short of the planned size`;
  return (
    `${landed} The sample is ${size}: the shortfall counts the hits that fell past the end of the population. ` +
    'That is a planned-size note, not a failed import.'
  );
}
