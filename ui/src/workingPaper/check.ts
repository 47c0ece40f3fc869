// The checks a model passes before any sheet of it is written, in the order the export reports
// them; the first failure stops the workbook.

import { WorkbookError, parseDateTime, parseIsoDate, startsLikeFormula } from './cells';
import { sameDecimal, selectedRowTotal } from '../lib/decimal';
import type { PopulationSummaryRow, SelectionWorkbookModel } from './model';

export type ModelCheck = { ok: true; overall: PopulationSummaryRow } | { ok: false; message: string };

function nonNegativeInteger(value: number): boolean {
  return Number.isInteger(value) && value >= 0;
}

/**
 * A run ID that a spreadsheet would read as a formula reaches the memo and the item IDs with an
 * apostrophe in front, and the export's read-back then can never match it. Null when the run ID
 * is fine; the finalise stage asks the same question before a run is made.
 */
export function runIdRefusal(runId: string): string | null {
  if (!startsLikeFormula(runId)) return null;
  return (
    `Run ID '${runId}' begins with a character that a spreadsheet reads as a formula, so the working paper ` +
    'would store it with an apostrophe and its export check would refuse it. Reopen the selection and ' +
    'finalise it again under a run ID that starts with a letter or digit.'
  );
}

function firstFailure(model: SelectionWorkbookModel): string | PopulationSummaryRow {
  const overallRows = model.populationSummary.filter((row) => row.summaryType === 'overall');
  if (overallRows.length !== 1) return 'Population summary must contain exactly one overall row.';
  const overall = overallRows[0]!;
  const items = model.selectedItems;
  if (overall.selectedItems !== items.length) {
    return `Selected item reconciliation failed: summary ${overall.selectedItems}, rows ${items.length}.`;
  }
  const rowTotal = selectedRowTotal(items.map((item) => item.amount));
  if (sameDecimal(overall.selectedAmount, rowTotal) !== true) {
    return `Selected amount reconciliation failed: summary ${overall.selectedAmount}, rows ${rowTotal}.`;
  }
  const memo = model.selectionMemo;
  if (!nonNegativeInteger(memo.requestedSampleSize)) {
    return 'Requested representative residual sample size must be a non-negative integer.';
  }
  const counts = memo.stratifiedResidualRequestedCounts;
  const bad = counts.find((count) => !nonNegativeInteger(count.requestedCount));
  if (bad) return `Stratified residual requested count must be a non-negative integer: ${bad.stratumId}.`;
  if (memo.method === 'stratified') {
    const sum = counts.reduce((total, count) => total + count.requestedCount, 0);
    if (sum !== memo.requestedSampleSize) {
      return `Stratified residual requested counts do not reconcile: ${sum} strata, ${memo.requestedSampleSize} aggregate.`;
    }
  } else if (counts.length > 0) {
    return 'Stratified residual requested counts are only valid for a stratified selection method.';
  }
  try {
    if (model.project.financialYearEnd) parseIsoDate(model.project.financialYearEnd, 'Financial year end');
    parseDateTime(memo.finalisedAt, 'Selection finalised at');
    if (model.generatedAt) parseDateTime(model.generatedAt, 'Workbook generated at');
  } catch (error) {
    return (error as Error).message;
  }
  return runIdRefusal(memo.runId) ?? overall;
}

/** The overall summary row of a sound model, or the first failure. */
export function checkSelectionWorkbookModel(model: SelectionWorkbookModel): ModelCheck {
  let outcome: string | PopulationSummaryRow;
  try {
    outcome = firstFailure(model);
  } catch (error) {
    // A sum over a text that is no decimal.
    outcome = (error as Error).message;
  }
  return typeof outcome === 'string' ? { ok: false, message: outcome } : { ok: true, overall: outcome };
}

export function requireSoundModel(model: SelectionWorkbookModel): PopulationSummaryRow {
  const check = checkSelectionWorkbookModel(model);
  if (!check.ok) throw new WorkbookError(check.message);
  return check.overall;
}
