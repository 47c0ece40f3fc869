// The note that stands beside an account's figures when some of its ledger rows could not be read.
// Stage 01's account table and stage 03's movement and trial-balance tables all show it, in these
// words, so it lives here, below them.
import { formatCount } from '../lib/money';

/** The note for an account of which `blockedRows` rows could not be read; null when none (or unknown). */
export function incompleteFiguresNote(blockedRows: number | undefined): string | null {
  const n = blockedRows ?? 0;
  if (n <= 0) return null;
  return `${formatCount(n)} ${n === 1 ? 'row' : 'rows'} could not be read — these figures may be incomplete`;
}
