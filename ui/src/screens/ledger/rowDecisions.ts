// The auditor's decisions on single source rows, sent with a hand-described layout: rows to
// exclude, and set-aside rows to restore for review.
import type { RowDecision } from '../../api/records';

export interface RowDecisions {
  userExclusions: RowDecision[];
  structuralInclusionOverrides: RowDecision[];
}

export const NO_ROW_DECISIONS: RowDecisions = { userExclusions: [], structuralInclusionOverrides: [] };

export interface DecisionForm {
  kind: 'exclude' | 'restore';
  rowNumber: string;
  reason: string;
}

export const STARTING_DECISION_FORM: DecisionForm = { kind: 'exclude', rowNumber: '', reason: '' };

/** A value a form gave, or the one message that refuses it. */
export type Checked<T> = { ok: true; value: T } | { ok: false; message: string };

/** A whole number of at least 1 once surrounding spaces are ignored, else null. */
export function wholeNumberOf(text: string): number | null {
  const trimmed = text.trim();
  if (!/^\d+$/.test(trimmed)) return null;
  const value = Number(trimmed);
  return value >= 1 && Number.isSafeInteger(value) ? value : null;
}

function listOf(decisions: RowDecisions, kind: DecisionForm['kind']): RowDecision[] {
  return kind === 'exclude' ? decisions.userExclusions : decisions.structuralInclusionOverrides;
}

function withList(decisions: RowDecisions, kind: DecisionForm['kind'], list: RowDecision[]): RowDecisions {
  return kind === 'exclude'
    ? { userExclusions: list, structuralInclusionOverrides: decisions.structuralInclusionOverrides }
    : { userExclusions: decisions.userExclusions, structuralInclusionOverrides: list };
}

/** The decisions with the form's one added; the import refuses two decisions for a row in one list. */
export function addRowDecision(
  decisions: RowDecisions,
  form: DecisionForm,
  actor: string,
  decidedAt: string,
): Checked<RowDecisions> {
  const rowNumber = wholeNumberOf(form.rowNumber);
  if (rowNumber === null) return { ok: false, message: 'Source row must be a whole number of at least 1.' };
  const reason = form.reason.trim();
  if (reason === '') return { ok: false, message: 'A row-decision reason is required.' };
  const list = listOf(decisions, form.kind);
  if (list.some((decision) => decision.rowNumber === rowNumber)) {
    return { ok: false, message: `Row ${rowNumber} already has a decision in this list.` };
  }
  const decision: RowDecision = { rowNumber, reason, actor, decidedAt };
  return { ok: true, value: withList(decisions, form.kind, [...list, decision]) };
}

/** The decisions without the one at `index` of the list of `kind`; the rest keep their order. */
export function removeRowDecision(decisions: RowDecisions, kind: 'exclude' | 'restore', index: number): RowDecisions {
  return withList(
    decisions,
    kind,
    listOf(decisions, kind).filter((_decision, at) => at !== index),
  );
}

export function decisionLine(decision: RowDecision): string {
  return `Row ${decision.rowNumber}: ${decision.reason} · ${decision.actor}`;
}
