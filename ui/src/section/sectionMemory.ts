// The pieces of a section's memory that more than one stage reads: the scope stage's grades and
// ticks (which the method and populations stages build from), and what a build leaves behind
// (its unit ids, for the method stage's manual additions; its skipped sides, for the populations
// stage's notices). They live here, below the stages, since no stage may import another.
import type { AssertionJudgement, SkippedSide } from '../api/records';
import { sameCodes } from '../session/projectState';
import { defineSlice } from '../session/slices';

/** The section's graded assertions, in the order they were ticked; saved only on request. */
export const JUDGEMENTS = defineSlice<readonly AssertionJudgement[]>({
  name: 'judgements',
  initial: [],
  lasts: 'section',
  enter: ({ account }) => account.judgements,
  previewBuiltFrom: 'the assertion grades',
});

/** Distinct account codes in the order they were ticked. */
export const TICKED_CODES = defineSlice<readonly string[]>({
  name: 'tickedCodes',
  initial: [],
  lasts: 'section',
  enter: ({ account }) => account.glAccountCodes ?? [],
  previewBuiltFrom: 'the ticked accounts',
  // Codes edited on the engagement screen: the workspace follows the section as it now stands,
  // so the next build does not write the old list back.
  followCodes: (held, codes) => (sameCodes(codes, held) ? held : [...codes]),
});

/**
 * A unit of the last build as the manual-addition finder shows it: the user knows a line by its
 * GL row, reference or amount, never by its unit id.
 */
export interface BuiltUnit {
  readonly unitId: string;
  readonly side: 'debits' | 'credits';
  /** The source rows of its lines, in line order. */
  readonly rows: readonly number[];
  /** The first line's document number, else its journal number. */
  readonly reference: string | null;
  /** The first line's transaction date, else its posting or document date; absent when it has none. */
  readonly date?: string | null;
  readonly description: string | null;
  /** The unit's net amount, as the population states it. */
  readonly amount: string;
}

/**
 * The units of both sides of the last build, for manual additions: they outlive the preview
 * until another section is opened or the engagement's ledger changes.
 */
export const BUILT_UNITS = defineSlice<readonly BuiltUnit[]>({
  name: 'builtUnits',
  initial: [],
  lasts: 'section',
  ledgerBound: true,
});

/**
 * The sides the last build or finalisation skipped, with why, shown as notices while the section is
 * open. The working paper and the packet read a finalised run's skipped sides from the project
 * instead, since this memory is gone once the page is loaded again.
 */
export const SKIPPED_SIDES = defineSlice<readonly SkippedSide[]>({
  name: 'skippedSides',
  initial: [],
  lasts: 'section',
});
