// The engagement screen's rules, apart from React: what a form sends, what it refuses before
// sending, and the notices its actions leave.
import type { AccountCodeList, AuditProject, Engagement, EngagementAccount, EngagementDetails } from '../../api/records';
import { readDate } from '../../lib/dates';
import { sameDecimal } from '../../lib/decimal';
import { moneyForOwner, parseMoney } from '../../lib/money';
import { storedMethod, type MethodChoice } from '../../section/methodEntries';
import { stageEntry } from '../../section/stages';
import type { StageId } from '../../session/stageId';
import { skippedRowsSuffix } from '../../session/texts';

/** The engagement details form, as typed, keyed by field name. */
export interface DetailsForm {
  entityName: string;
  financialYearEnd: string;
  engagementReference: string;
  preparer: string;
  reviewer: string;
  overallMateriality: string;
  performanceMateriality: string;
}

export const EMPTY_DETAILS: DetailsForm = {
  entityName: '',
  financialYearEnd: '',
  engagementReference: '',
  preparer: '',
  reviewer: '',
  overallMateriality: '',
  performanceMateriality: '',
};

/** The section details form; `materialitySource` is "inherited" or "override". */
export interface SectionForm {
  samplingUnitDescription: string;
  completenessConsideration: string;
  misstatementDefinition: string;
  materialitySource: string;
  overrideAmount: string;
  overrideReason: string;
  codes: readonly string[];
}

/** A message for the field it refuses, by the field's name. */
export type FieldErrors = Readonly<Record<string, string>>;

export const YEAR_END_REFUSED = 'Financial year end must be a date written yyyy-mm-dd, for example 2025-02-28.';

export function amountRefused(label: string): string {
  return `${label} must be an amount, for example 75 000.00 or 75,000.00.`;
}

export function detailsFormOf(engagement: Engagement | null): DetailsForm {
  if (engagement === null) return EMPTY_DETAILS;
  const details = engagement.details;
  return { ...details, reviewer: details.reviewer ?? '' };
}

/** What the form's fields refuse before anything is sent; empty fields are the browser's to refuse. */
export function refuseDetails(form: DetailsForm): FieldErrors {
  const errors: Record<string, string> = {};
  if (form.financialYearEnd.trim() !== '' && readDate(form.financialYearEnd) === null) {
    errors.financialYearEnd = YEAR_END_REFUSED;
  }
  if (parseMoney(form.overallMateriality).kind === 'invalid') {
    errors.overallMateriality = amountRefused('Overall materiality');
  }
  if (parseMoney(form.performanceMateriality).kind === 'invalid') {
    errors.performanceMateriality = amountRefused('Performance materiality');
  }
  return errors;
}

export function buildDetails(form: DetailsForm): EngagementDetails {
  const reviewer = form.reviewer.trim();
  return {
    entityName: form.entityName.trim(),
    financialYearEnd: form.financialYearEnd,
    engagementReference: form.engagementReference.trim(),
    preparer: form.preparer.trim(),
    reviewer: reviewer === '' ? null : reviewer,
    overallMateriality: moneyForOwner(form.overallMateriality),
    performanceMateriality: moneyForOwner(form.performanceMateriality),
  };
}

/** The trimmed reference, or the trimmed entity name when the reference is blank. */
export function engagementIdOf(form: DetailsForm): string {
  const reference = form.engagementReference.trim();
  return reference !== '' ? reference : form.entityName.trim();
}

// A letter or digit of a script other than Latin (a mark goes with its letter).
const OTHER_SCRIPT = /(?![\p{Script=Latin}0-9])[\p{L}\p{N}]/u;
const NOT_LETTER_OR_DIGIT = /[^\p{L}\p{M}\p{N}]+/gu;

/**
 * "acc-" and the name in lower case, every run of other characters than a-z and 0-9 one hyphen.
 * A name with letters or digits of another script keeps them all, composed, since that run-of-a-z
 * slug would give every such name one id ("acc--"); its id holds a character outside a-z and so
 * can never be an id of the first kind.
 */
export function sectionIdOf(name: string): string {
  const lower = name.trim().toLowerCase();
  if (!OTHER_SCRIPT.test(lower)) return `acc-${lower.replace(/[^a-z0-9]+/g, '-')}`;
  return `acc-${lower.normalize('NFC').replace(NOT_LETTER_OR_DIGIT, '-')}`;
}

export function sectionIdTaken(name: string, id: string, existing: string): string {
  return `The name '${name}' gives the section id ${id}, which '${existing}' already has. Choose a name that differs in its letters or digits.`;
}

/** A new section from the add form; null when the name is blank. */
export function newSection(name: string, objective: string): EngagementAccount | null {
  const accountName = name.trim();
  if (accountName === '') return null;
  return {
    accountId: sectionIdOf(accountName),
    accountName,
    auditObjective: objective.trim(),
    samplingUnitDescription: 'One general ledger line.',
    completenessConsideration: '',
    misstatementDefinition: '',
    specificMateriality: { source: 'inherited' },
    judgements: [],
  };
}

/**
 * The section that already holds the id a new one would take, if any: by its stored id, or by the
 * id its name gives now (a section stored under an earlier id of the same name).
 */
export function sectionHolding(engagement: Engagement, accountId: string): EngagementAccount | undefined {
  return (
    engagement.accounts.find((account) => account.accountId === accountId) ??
    engagement.accounts.find((account) => sectionIdOf(account.accountName) === accountId)
  );
}

export function sectionFormOf(account: EngagementAccount): SectionForm {
  const materiality = account.specificMateriality;
  return {
    samplingUnitDescription: account.samplingUnitDescription,
    completenessConsideration: account.completenessConsideration,
    misstatementDefinition: account.misstatementDefinition,
    materialitySource: materiality.source,
    overrideAmount: materiality.source === 'override' ? materiality.amount : '',
    overrideReason: materiality.source === 'override' ? materiality.reason : '',
    codes: account.glAccountCodes ?? [],
  };
}

export function refuseSection(form: SectionForm): FieldErrors {
  if (form.materialitySource === 'override' && parseMoney(form.overrideAmount).kind === 'invalid') {
    return { overrideAmount: amountRefused('Amount') };
  }
  return {};
}

/** The stored section with the form's edits; its judgements and project stay. */
export function editedSection(account: EngagementAccount, form: SectionForm): EngagementAccount {
  return {
    ...account,
    glAccountCodes: [...form.codes],
    samplingUnitDescription: form.samplingUnitDescription.trim(),
    completenessConsideration: form.completenessConsideration.trim(),
    misstatementDefinition: form.misstatementDefinition.trim(),
    specificMateriality:
      form.materialitySource === 'override'
        ? { source: 'override', amount: moneyForOwner(form.overrideAmount), reason: form.overrideReason.trim() }
        : { source: 'inherited' },
  };
}

const plural = (count: number, one: string, many: string) => (count === 1 ? one : many);

const METHOD_NAMES: Record<MethodChoice, string> = {
  mus: 'monetary-unit sampling',
  random: 'random selection',
  stratified: 'stratified selection',
};

/**
 * The stage a section with a project opens on: its finalised run once it has one, else its scope.
 * The engagement file keeps no stage, so this is where the section opens after a relaunch too.
 */
export function openingStage(project: AuditProject): StageId {
  return project.finalisedSnapshots.length > 0 ? 'finalise' : 'project';
}

/**
 * What opening a section with a project says: the stage it opens on, by number and label, since
 * the stage worked last is not kept. A reopened revision names the method the method stage shows
 * and where it came from: as last saved for the revision, or the last finalised run's.
 */
export function reopenedNotice(account: EngagementAccount, project: AuditProject): string {
  const stage = stageEntry(openingStage(project));
  const left = `${account.accountName} reopened on Stage ${stage.number}, ${stage.label}.`;
  if (project.status !== 'reopened') return left;
  const { form, rules, manualAdditions } = storedMethod(account);
  const size = form.method === 'random' && form.sampleSize !== '' ? ` of ${form.sampleSize}` : '';
  const what =
    `${METHOD_NAMES[form.method]}${size}, ${rules.length} ${plural(rules.length, 'rule', 'rules')} and ` +
    `${manualAdditions.length} manual ${plural(manualAdditions.length, 'addition', 'additions')}`;
  const from =
    account.workingMethod !== undefined
      ? `revision ${project.revision}'s method as last saved`
      : `no method saved for revision ${project.revision} yet, so the last finalised run's`;
  return `${left} The method stage holds ${from}: ${what}.`;
}

export function addedNotice(accountName: string): string {
  return `${accountName} added. Open it to import and sample.`;
}

// What a step whose save failed says in place of its confirmation: what the engagement file lacks
// and what this window still holds. The save's own lines follow on the error panel.
export const DETAILS_NOT_SAVED =
  'The revised engagement details were not saved to the engagement file; this window still holds them.';

export function sectionNotSaved(accountName: string): string {
  return `${accountName} was not saved to the engagement file; this window still holds it.`;
}

export function sectionEditNotSaved(accountName: string): string {
  return `The working paper details of ${accountName} were not saved to the engagement file; this window still holds them.`;
}

export function removalNotSaved(accountName: string): string {
  return `${accountName} was removed in this window only: the engagement file still holds the section.`;
}

/**
 * The notice of a details update. It says that the inheriting sections sample against the revised
 * performance materiality only when that figure moved, and counts only the sections that can: a
 * finalised run keeps the figures it was drawn on until it is reopened.
 */
export function updatedNotice(before: Engagement, after: Engagement): string {
  const [was, now] = [before.details.performanceMateriality, after.details.performanceMateriality];
  if (sameDecimal(was, now) ?? was === now) return 'Engagement updated.';
  const inheriting = after.accounts.filter((a) => a.specificMateriality.source === 'inherited');
  const kept = inheriting.filter((a) => a.project?.status === 'finalised').length;
  const moving = inheriting.length - kept;
  let notice = 'Engagement updated.';
  if (moving > 0) {
    notice += ` ${moving} inheriting account${plural(moving, '', 's')} now sample against the revised performance materiality.`;
  }
  if (kept > 0) {
    notice += ` ${kept} finalised section${plural(kept, '', 's')} keep${plural(kept, 's', '')} the figures of ${plural(kept, 'its', 'their')} run until reopened.`;
  }
  return notice;
}

/** The notice of a code sheet read: the codes taken, and the rows skipped as numbers. */
export function codesReadNotice(list: AccountCodeList): string {
  const count = list.accountCodes.length;
  const notice = `Read ${count} account code${plural(count, '', 's')} from ${list.sheetName}. Save the section to keep them.`;
  return notice + skippedRowsSuffix(list.skippedRows ?? []);
}

