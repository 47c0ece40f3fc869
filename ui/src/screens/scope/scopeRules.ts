// Stage 01's rules apart from React: reading typed codes, ticking them against the ledger, the
// notices this leaves, the checks a save makes before sending anything, what it sends, and the
// population amount the judgement grid plans against.
import type {
  AccountSummary,
  AssertionJudgement,
  AuditProject,
  AuditProjectDetails,
  Engagement,
  EngagementAccount,
} from '../../api/records';
import type { DetailsForm } from './scopeMemory';
import { NO_RESIDUAL_TO_SAMPLE } from '../../lib/monetaryUnitReading';
import { incompleteFiguresNote } from '../../section/figuresNote';
import { sameJudgements } from '../../session/projectState';
import { skippedRowsSuffix, statusLabel } from '../../session/texts';

export const SAVING_JUDGEMENT = 'Saving judgement and details…';
export const NOT_SAVED_YET = 'Kept in memory until the engagement is saved';
export const DEFAULT_GL_SOURCE = 'Recorded general ledger supplied by management';

export const ACCOUNT_GONE = 'This account is no longer part of the open engagement.';
export const NO_JUDGEMENTS =
  'Grade at least one assertion. The risk factor that sets the sampling interval is the mean across the assertions being tested, so an ungraded account has no sample size.';
export const CONFIRM_INVALIDATION =
  'Confirm that changing the judgement or project details invalidates the current risk plan and preview.';

const plural = (count: number, one: string, many: string) => (count === 1 ? one : many);

/** The codes of a typed or pasted list: split at spaces, commas, semicolons and line breaks. */
export function splitCodes(text: string): string[] {
  return text.split(/[\s,;]+/).filter((piece) => piece !== '');
}

/** What ticking a list of codes against the ledger gives. */
export interface CodesAdded {
  /** The ticked list with the ledger's codes of the list added, without repeats. */
  readonly ticked: string[];
  /** How many distinct codes of the list the ledger carries. */
  readonly known: number;
  /** The distinct codes of the list the ledger lacks, in the list's order. */
  readonly missing: string[];
}

export function addCodes(
  ticked: readonly string[],
  codes: readonly string[],
  accounts: readonly AccountSummary[],
): CodesAdded {
  const inLedger = new Set(accounts.map((account) => account.accountCode));
  const next = [...ticked];
  const known = new Set<string>();
  const missing: string[] = [];
  for (const code of codes) {
    if (!inLedger.has(code)) {
      if (!missing.includes(code)) missing.push(code);
      continue;
    }
    known.add(code);
    if (!next.includes(code)) next.push(code);
  }
  return { ticked: next, known: known.size, missing };
}

/** The error line naming the codes the ledger lacks. */
export function missingCodesLine(missing: readonly string[]): string {
  return `The imported ledger carries no account code ${missing.join(', ')}. Check the code against the table below.`;
}

export function tickedNotice(known: number): string {
  return `${known} account${plural(known, '', 's')} ticked for this section.`;
}

/** The notice after codes are ticked, from the entry (no rows skipped) or from a sheet; null for none. */
export function codesNotice(known: number, skippedRows: readonly number[] = []): string | null {
  const notice = (known > 0 ? tickedNotice(known) : '') + skippedRowsSuffix(skippedRows);
  return notice === '' ? null : notice.trim();
}

/** The ledger's accounts whose code or name holds the filter text, ignoring case; all of them for a blank filter. */
export function filterAccounts(accounts: readonly AccountSummary[], filter: string): readonly AccountSummary[] {
  const wanted = filter.trim().toLowerCase();
  if (wanted === '') return accounts;
  return accounts.filter(
    (account) =>
      account.accountCode.toLowerCase().includes(wanted) || (account.accountName ?? '').toLowerCase().includes(wanted),
  );
}

export function toggleCode(ticked: readonly string[], code: string, on: boolean): string[] {
  if (on) return ticked.includes(code) ? [...ticked] : [...ticked, code];
  return ticked.filter((held) => held !== code);
}

/** The code, and " · " and the name when the ledger gives one. */
export function accountText(account: AccountSummary): string {
  return account.accountName ? `${account.accountCode} · ${account.accountName}` : account.accountCode;
}

/** Beside an account's figures when some of its rows could not be read; null when none did. */
export function blockedFiguresNote(account: AccountSummary): string | null {
  return incompleteFiguresNote(account.blockedRows);
}

/** The label of an account's check box. */
export function includeLabel(account: AccountSummary): string {
  return account.accountName ? `Include ${account.accountCode} ${account.accountName}` : `Include ${account.accountCode}`;
}

export type SaveCheck =
  | { readonly ok: true; readonly account: EngagementAccount; readonly changed: boolean }
  | { readonly ok: false; readonly message: string };

export interface SaveInput {
  readonly project: AuditProject;
  readonly engagement: Engagement | null;
  readonly judgements: readonly AssertionJudgement[];
  readonly invalidationConfirmed: boolean;
}

/** The save's three checks, in order, made before anything is sent; and whether the grades changed. */
export function checkSave({ project, engagement, judgements, invalidationConfirmed }: SaveInput): SaveCheck {
  const account = engagement?.accounts.find((held) => held.accountId === project.engagement.accountId);
  if (account === undefined) return { ok: false, message: ACCOUNT_GONE };
  if (judgements.length === 0) return { ok: false, message: NO_JUDGEMENTS };
  const changed = !sameJudgements(judgements, project.engagement.judgements ?? []);
  if (hasRiskConfig(project) && !invalidationConfirmed) return { ok: false, message: CONFIRM_INVALIDATION };
  return { ok: true, account, changed };
}

export function hasRiskConfig(project: AuditProject): boolean {
  return project.riskConfig !== undefined && project.riskConfig !== null;
}

/** The project details a save sends: the form's completeness text, the rest the project's own. */
export function detailsSent(project: AuditProject, form: DetailsForm): AuditProjectDetails {
  const source = project.details.glSourceDescription.trim();
  const completeness = form.completenessPopulationDescription.trim();
  return {
    glSourceDescription: source === '' ? DEFAULT_GL_SOURCE : source,
    accountOrCycle: project.details.accountOrCycle,
    auditObjective: project.details.auditObjective,
    completenessPopulationDescription: completeness === '' ? null : completeness,
  };
}

export function savedNotice(changed: boolean): string {
  return changed
    ? 'Judgement and project details saved. The accepted import and population remain; risk, plan and preview must be configured again.'
    : 'Project details updated. The accepted import and population remain; risk, plan and preview must be configured again.';
}

/** The amount the grid plans a sample size for, and whether it is the residual after the carve-outs. */
export interface GridPopulation {
  readonly amount: string | null;
  readonly residual: boolean;
  /**
   * The current preview's own words when its side has no residual left to sample (every exposed
   * unit tested in full); null otherwise.
   */
  readonly nothingLeft: string | null;
}

/**
 * The current preview's MUS population when there is one (the residual); nothing to plan on when
 * that preview found no residual left to sample; else the population's eligible rows, else none.
 */
export function gridPopulation(project: AuditProject | null): GridPopulation {
  if (project === null) return { amount: null, residual: false, nothingLeft: null };
  const preview = project.currentPreview ?? null;
  const musPlan = preview?.musPlan ?? null;
  if (musPlan !== null) return { amount: musPlan.populationAmount, residual: true, nothingLeft: null };
  // The side stands on its carve-outs: planning on its whole population would size a draw it never makes.
  const nothingLeft = preview?.issues.find((issue) => issue.code === NO_RESIDUAL_TO_SAMPLE);
  if (nothingLeft !== undefined) return { amount: null, residual: true, nothingLeft: nothingLeft.message };
  return {
    amount: project.population?.bridge?.eligibleRows?.absoluteMonetaryValue ?? null,
    residual: false,
    nothingLeft: null,
  };
}

/** The project's status as the header shows it. */
export function statusLine(project: AuditProject): string {
  return `${statusLabel(project.status)} · revision ${project.revision}`;
}
