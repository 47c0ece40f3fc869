// The texts stage 03 makes of the native replies: why each unit was selected, what the selection
// issues mean for the user and how loudly to say it, and what the build and the trial balance
// leave as notices. Apart from React, so each can be read against a table of cases.
import type {
  AccountSummary,
  SamplingMethod,
  SelectionCoverage,
  SelectionIssue,
  SelectionPreview,
  SelectionReason,
  SideSelectionPreview,
  SkippedSide,
  TrialBalanceReconciliation,
} from '../../api/records';
import { shownRuleReason } from '../../session/fieldLabels';
import {
  NO_RESIDUAL_TO_SAMPLE,
  drawOfShortfall,
  monetaryUnitReading,
  shortfallFigures,
} from '../../lib/monetaryUnitReading';

/**
 * A source row as a spreadsheet names a cell's sheet and row: Ledger!12, and a sheet whose name a
 * spreadsheet would quote (a space, a dash) in single quotes, 'GL Sep-Feb'!75, so each can be
 * found in the client's workbook.
 */
export function sourceRowText(sheetName: string, rowNumber: number): string {
  const sheet = /^[A-Za-z_][A-Za-z0-9_.]*$/.test(sheetName) ? sheetName : `'${sheetName.replaceAll("'", "''")}'`;
  return `${sheet}!${rowNumber}`;
}

export function reasonText(reason: SelectionReason): string {
  switch (reason.reason_type) {
    case 'risk_rule':
      return shownRuleReason(reason.matched.reason);
    case 'risk_score_threshold':
      return `Risk score ${reason.score} met user threshold ${reason.userThreshold}`;
    case 'random_draw':
      return `Random draw ${reason.drawIndex} · ${reason.stratumId ? reason.stratumId : 'residual'}`;
    case 'monetary_unit_hit':
      return `Monetary unit ${reason.monetaryUnit} · interval ${reason.intervalNumber}${
        reason.certain ? ' · certain (at or above the interval)' : ''
      }`;
    default:
      return `Manual: ${reason.reason}`;
  }
}

/** A unit's reasons as one cell. */
export function reasonsText(reasons: readonly SelectionReason[]): string {
  return reasons.map(reasonText).join(' · ');
}

export interface CategoryTile {
  readonly label: string;
  readonly value: number;
}

/**
 * The selection's categories as tiles, in the working paper's order: key items and the
 * representative draw always, risk-targeted and manual additions whenever they hold a unit, so
 * that every selected unit is under some tile.
 */
export function categoryTiles(coverage: SelectionCoverage): CategoryTile[] {
  const tiles: [label: string, value: number, always: boolean][] = [
    ['Key items', coverage.individuallySignificant.unitCount, true],
    ['Risk-targeted', coverage.riskTargeted.unitCount, false],
    ['Random/representative', coverage.representativeSelected.unitCount, true],
    ['Manual additions', coverage.manualAdditions.unitCount, false],
  ];
  return tiles.filter(([, value, always]) => always || value > 0).map(([label, value]) => ({ label, value }));
}

/**
 * Beside the tiles when some selected unit falls in more than one category, which its tiles then
 * each count; null when none does and the tiles add up to the selection.
 */
export function categoryOverlapText(preview: SelectionPreview): string | null {
  const selected = preview.selectedUnits;
  const shared = selected.filter((unit) => new Set(unit.categories).size > 1).length;
  if (shared === 0) return null;
  const total = categoryTiles(preview.coverage).reduce((sum, tile) => sum + tile.value, 0);
  return (
    `A unit may appear in more than one selection category: ${shared} of the ${selected.length} selected ` +
    `item${selected.length === 1 ? '' : 's'} ${shared === 1 ? 'is' : 'are'} counted under more than one tile, ` +
    `so the category tiles add up to ${total}.`
  );
}

/** How an issue shows: a notice reads as information, a warning as something to look at. */
export type Tone = 'notice' | 'warning';

export interface IssueNotice {
  readonly text: string;
  readonly tone: Tone;
}

export const BLOCKED_ROWS = 'blocked_rows_not_admitted';

/** Groups a run of digits in threes by spaces, as the tables group counts. */
function groupDigits(digits: string): string {
  const whole = digits.replace(/^0+(?=\d)/, '');
  return whole.replace(/\B(?=(\d{3})+$)/g, ' ');
}

/** The blocked-rows notice for one issue's message; its leading count, or "Some" without one. */
export function blockedRowsText(message: string): string {
  const count = /^\d+/.exec(message)?.[0];
  return `${count === undefined ? 'Some' : groupDigits(count)} ledger lines could not be read (usually a date such as 2025-14-03). They are already shown in the list above as “rows that could not be read”. The sample ran on the remaining lines.`;
}

/** The shortfall's message in plain words, or null when the message does not carry its figures. */
export function shortfallText(message: string): string | null {
  const found = shortfallFigures(message);
  if (found === null) return null;
  const { requested, available, shortfall } = found;
  const size = shortfall === 1 ? 'one short of the planned size' : `${shortfall} short of the planned size`;
  return `The leftover population asked for ${requested} items and ${available} were available, so the sample is ${size}. That is a planned-size note, not a failed import.`;
}

/**
 * The shortfall of a monetary-unit draw in plain words, or null without its figures. The stored
 * message counts the planned hits as requested and the distinct items hit as available, so the
 * page says what happened rather than repeating those words; the working paper says the same.
 */
export function monetaryUnitShortfallText(message: string): string | null {
  const found = shortfallFigures(message);
  return found === null ? null : monetaryUnitReading(drawOfShortfall(found));
}

/** One issue of a side as it shows; `monetaryUnit` when the side was drawn by monetary-unit sampling. */
export function issueNotice(issue: SelectionIssue, monetaryUnit = false): IssueNotice {
  if (issue.code === BLOCKED_ROWS) return { text: blockedRowsText(issue.message), tone: 'notice' };
  if (issue.code === 'stratum_shortfall') {
    const text = monetaryUnit ? monetaryUnitShortfallText(issue.message) : shortfallText(issue.message);
    return { text: text ?? issue.message, tone: 'notice' };
  }
  return { text: issue.message, tone: 'warning' };
}

/** A side's issues other than blocked rows, which the section shows once for both sides. */
export function sideIssueNotices(preview: SelectionPreview): IssueNotice[] {
  // Only a monetary-unit draw carries a plan of its own.
  const monetaryUnit = preview.musPlan != null;
  return preview.issues.filter((issue) => issue.code !== BLOCKED_ROWS).map((issue) => issueNotice(issue, monetaryUnit));
}

/** The blocked-rows notice of the section, from the first side that carries one; null when none does. */
export function blockedRowsNotice(previews: readonly (SelectionPreview | null | undefined)[]): string | null {
  for (const preview of previews) {
    const issue = preview?.issues.find((held) => held.code === BLOCKED_ROWS);
    if (issue !== undefined) return blockedRowsText(issue.message);
  }
  return null;
}

// ---------------------------------------------------------------------------------------------
// The build's and the trial balance's notices.

export const SECTION_SCOPED = 'Section scoped to its accounts.';

/** How each method sizes a side, as the build's notice names the method in force. */
const BUILT_WITH: Record<SamplingMethod['method'], { name: string; sized: string }> = {
  monetary_unit_sampling: { name: 'monetary-unit sampling', sized: 'their own interval and size' },
  random: { name: 'random selection', sized: 'their own sample size' },
  stratified: { name: 'stratified random selection', sized: 'their own strata sizes' },
};

const NOTHING_LEFT = 'no residual left to sample, every unit being tested in full';

/** A side that drew nothing because its carve-outs already cover it, as the native run says. */
const nothingLeft = (side: SideSelectionPreview | null | undefined) =>
  side?.preview.issues.some((issue) => issue.code === NO_RESIDUAL_TO_SAMPLE) ?? false;

/** What a paired build answered, as far as its notice reads it. */
export interface BuiltSides {
  readonly debit?: SideSelectionPreview | null;
  readonly credit?: SideSelectionPreview | null;
  readonly skippedSides: readonly SkippedSide[];
}

/**
 * The build's notice: the method in force, and what each side carries; a side with no residual
 * left to sample is named as such rather than as sized, and a skipped side by its reason.
 */
export function builtNotice(reply: BuiltSides, method: SamplingMethod['method']): string {
  const { name, sized } = BUILT_WITH[method];
  const skippedSides = reply.skippedSides;
  const emptied = [
    ...(nothingLeft(reply.debit) ? ['debits'] : []),
    ...(nothingLeft(reply.credit) ? ['credits'] : []),
  ];
  if (skippedSides.length === 0) {
    if (emptied.length === 0) return `Both sides computed with ${name}: debits and credits each carry ${sized}.`;
    if (emptied.length === 2) return `Both sides computed with ${name}: debits and credits have ${NOTHING_LEFT}.`;
    const sampled = emptied[0] === 'debits' ? 'credits' : 'debits';
    return `Both sides computed with ${name}: ${sampled} carry ${sized}; ${emptied[0]} have ${NOTHING_LEFT}.`;
  }
  const left = emptied.map((side) => `${side === 'debits' ? 'Debits' : 'Credits'} have ${NOTHING_LEFT}.`);
  return `Both sides computed with ${name}. ${[...left, ...skippedSides.map((side) => side.reason)].join(' ')}`;
}

export const TRIAL_BALANCE_CANCELLED = 'Trial-balance selection cancelled; nothing was reconciled.';

export function reconciledNotice(result: TrialBalanceReconciliation): string {
  return result.report.reconciles
    ? `The population reconciles to ${result.path}: every account agrees.`
    : `Read ${result.path}. The population does NOT reconcile — see the comparison below.`;
}

/** The line above the comparison: whether it reconciles, and the sheet's rows that were not used. */
export function trialBalanceLine(result: TrialBalanceReconciliation): IssueNotice {
  const skipped = result.skippedRows;
  const rows =
    skipped.length === 0
      ? ''
      : ` ${skipped.length} ${skipped.length === 1 ? 'row' : 'rows'} on that sheet read as neither a code nor an amount and were not used: ${skipped.join(', ')}.`;
  return result.report.reconciles
    ? { text: `Every account agrees. The population is complete against the trial balance.${rows}`, tone: 'notice' }
    : { text: `This population does not reconcile to the trial balance.${rows}`, tone: 'warning' };
}

// ---------------------------------------------------------------------------------------------
// The scope panel.

export interface ScopeListing {
  readonly sentence: string;
  /** Each account as its code, " · " and its name, or its code alone. */
  readonly accounts: readonly string[];
}

const listed = (code: string, name: string | null) => (name ? `${code} · ${name}` : code);

/**
 * What the sample is drawn from: every ledger account when none is ticked, else the ticked ones in
 * the ledger's order, then ticked codes the ledger lacks.
 */
export function scopeListing(ledger: readonly AccountSummary[], ticked: readonly string[]): ScopeListing {
  if (ticked.length === 0) {
    const count = ledger.length;
    const accounts = `${count} ${count === 1 ? 'account' : 'accounts'}`;
    return {
      sentence: `This sample is drawn from every account in the imported ledger (${accounts}).`,
      accounts: ledger.map((account) => listed(account.accountCode, account.accountName)),
    };
  }
  const chosen = new Set(ticked);
  const known = new Set(ledger.map((account) => account.accountCode));
  const accounts = [
    ...ledger
      .filter((account) => chosen.has(account.accountCode))
      .map((account) => listed(account.accountCode, account.accountName)),
    ...ticked.filter((code) => !known.has(code)),
  ];
  const count = ticked.length;
  return {
    sentence: count === 1 ? 'This sample is drawn from 1 account.' : `This sample is drawn from ${count} accounts.`,
    accounts,
  };
}
