// What the populations stage keeps of its own for the open section: the last reconciliation to
// the trial balance. What a build leaves for later stages lives in section/sectionMemory.ts.
import type { TrialBalanceReconciliation } from '../../api/records';
import { defineSlice } from '../../session/slices';

export const TRIAL_BALANCE = defineSlice<TrialBalanceReconciliation | null>({
  name: 'populations.trialBalance',
  initial: null,
  lasts: 'section',
});
