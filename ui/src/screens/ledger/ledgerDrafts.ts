// What the general-ledger section keeps while the window lasts, so that it outlives the
// engagement screen: the hand-layout mapping form, the row decisions for the file being read and
// the decision being typed.
import { defineSlice } from '../../session/slices';
import { STARTING_MAPPING_FORM, type MappingForm } from './mappingForm';
import { NO_ROW_DECISIONS, STARTING_DECISION_FORM, type DecisionForm, type RowDecisions } from './rowDecisions';

export const MAPPING_FORM = defineSlice<MappingForm>({
  name: 'ledger.mappingForm',
  initial: STARTING_MAPPING_FORM,
  lasts: 'window',
});

export const ROW_DECISIONS = defineSlice<RowDecisions>({
  name: 'ledger.rowDecisions',
  initial: NO_ROW_DECISIONS,
  lasts: 'window',
});

export const DECISION_FORM = defineSlice<DecisionForm>({
  name: 'ledger.decisionForm',
  initial: STARTING_DECISION_FORM,
  lasts: 'window',
});

/**
 * The file the stored ledger was last imported from in this window, for adjusting its reading, and
 * the answers it was imported with: a reading adjusted is read again with them, so that what the
 * auditor settled then (a decimal mark, a date order) is not asked again.
 */
export interface LedgerSource {
  readonly path: string;
  readonly ledgerFingerprint: string;
  readonly answers: Readonly<Record<string, string>>;
}

export const LEDGER_SOURCE = defineSlice<LedgerSource | null>({
  name: 'ledger.source',
  initial: null,
  lasts: 'window',
});

export const LEDGER_DRAFTS = [MAPPING_FORM, ROW_DECISIONS, DECISION_FORM, LEDGER_SOURCE];
