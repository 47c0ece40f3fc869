// Every feature's slice of the session's memory, handed to the session when the page starts
// (main.tsx) and when a test renders it (testing/renderWithSession.tsx). A feature declares its
// slices in its own folder; the session knows none of them.
import { FINALISE_FORM } from '../screens/finalise/finaliseMemory';
import { EXPORT_MEMORY } from '../screens/export/exportMemory';
import { LEDGER_DRAFTS } from '../screens/ledger/ledgerDrafts';
import { METHOD_FORMS } from '../screens/method/methodMemory';
import { TRIAL_BALANCE } from '../screens/populations/populationsMemory';
import { SCOPE_MEMORY } from '../screens/scope/scopeMemory';
import { METHOD_ENTRIES } from '../section/methodEntries';
import { BUILT_UNITS, JUDGEMENTS, SKIPPED_SIDES, TICKED_CODES } from '../section/sectionMemory';
import type { AnySlice } from '../session/slices';

export const SLICES: readonly AnySlice[] = [
  ...LEDGER_DRAFTS,
  JUDGEMENTS,
  TICKED_CODES,
  METHOD_ENTRIES,
  BUILT_UNITS,
  SKIPPED_SIDES,
  SCOPE_MEMORY,
  METHOD_FORMS,
  TRIAL_BALANCE,
  FINALISE_FORM,
  EXPORT_MEMORY,
];
