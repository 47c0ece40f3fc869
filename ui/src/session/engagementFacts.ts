// Whether the open section's project still carries the engagement's facts as they now stand, and
// the step that brings it up to date. A project records the engagement's facts when it is made;
// a later revision of the materiality, a section's override or its grades leaves the stored
// project on the old figures until it is synchronised, and a build or finalisation must never
// plan on those.
import type {
  AuditProject,
  Engagement,
  EngagementAccount,
  ProjectCommandResult,
  ResolvedEngagementFacts,
} from '../api/records';
import { sameDecimal } from '../lib/decimal';
import { sameJudgements } from './projectState';
import { isFinalised } from './projectState';
import { previewSetAside, type Session } from './session';

/** As the native check sorts a difference: none, facts only the paper prints, or what the plan is made from. */
export type FactsComparison = 'equal' | 'changed' | 'plan_inputs_changed';

/** Decimal texts compared by value (10000 equals 10000.00); texts that are not decimals compared as written. */
function sameAmount(left: string, right: string): boolean {
  return sameDecimal(left, right) ?? left === right;
}

function sameSource(recorded: ResolvedEngagementFacts, account: EngagementAccount): boolean {
  const [left, right] = [recorded.specificMaterialitySource, account.specificMateriality];
  if (left.source !== right.source) return false;
  if (left.source === 'inherited' || right.source === 'inherited') return true;
  return sameAmount(left.amount, right.amount) && left.reason === right.reason;
}

/**
 * The recorded facts against the engagement as it is now, as the native synchronisation compares
 * them, except the engagement's revision: every store of a project raises it, so it alone is no
 * news. Null when the engagement no longer holds the section.
 */
export function compareFacts(recorded: ResolvedEngagementFacts, engagement: Engagement): FactsComparison | null {
  const account = engagement.accounts.find((candidate) => candidate.accountId === recorded.accountId);
  if (account === undefined) return null;
  const [was, now] = [recorded.details, engagement.details];
  const specific =
    account.specificMateriality.source === 'override' ? account.specificMateriality.amount : now.performanceMateriality;
  const planInputsEqual =
    sameAmount(recorded.specificMateriality, specific) &&
    sameJudgements(recorded.judgements, account.judgements) &&
    sameAmount(was.overallMateriality, now.overallMateriality) &&
    sameAmount(was.performanceMateriality, now.performanceMateriality);
  if (!planInputsEqual) return 'plan_inputs_changed';
  const othersEqual =
    recorded.engagementId === engagement.engagementId &&
    was.entityName === now.entityName &&
    was.financialYearEnd === now.financialYearEnd &&
    was.engagementReference === now.engagementReference &&
    was.preparer === now.preparer &&
    (was.reviewer ?? null) === (now.reviewer ?? null) &&
    recorded.accountName === account.accountName &&
    recorded.samplingUnitDescription === account.samplingUnitDescription &&
    recorded.completenessConsideration === account.completenessConsideration &&
    recorded.misstatementDefinition === account.misstatementDefinition &&
    sameSource(recorded, account);
  return othersEqual ? 'equal' : 'changed';
}

/** True when a project's risk plan or stored preview would go in a synchronisation that changes the plan's inputs. */
function holdsPlan(project: AuditProject): boolean {
  return project.riskConfig != null || project.samplingPlan != null || project.currentPreview != null;
}

/** What the user is told of a synchronisation: the section now carries the current facts, and what went with the old ones. */
export function factsNotice(section: string, comparison: FactsComparison, cleared: boolean): string {
  if (comparison !== 'plan_inputs_changed') return `${section} now carries the engagement’s current details.`;
  const said = `${section} now carries the engagement’s revised materiality and grades.`;
  return cleared ? `${said} Its risk plan and preview were cleared; build both sides again.` : said;
}

export const FACTS_MOVED =
  'The engagement’s facts changed after both sides were built. Build both sides again on Populations & preview before finalising.';

/**
 * Synchronises `project` with the engagement when the facts it recorded no longer hold: the
 * reply with how the facts differed, or null when nothing was stale. Nothing is stored here.
 */
export async function syncWhenStale(
  session: Session,
  project: AuditProject,
  engagement: Engagement,
): Promise<{ reply: ProjectCommandResult; comparison: FactsComparison } | null> {
  const comparison = compareFacts(project.engagement, engagement);
  if (comparison === null || comparison === 'equal') return null;
  const reply = await session.api.syncEngagementFacts(project, engagement, engagement.details.preparer);
  return { reply, comparison };
}

/**
 * Within an action: brings the open section's project to the engagement's facts when they no
 * longer hold, stores it, and answers what to tell the user (the evidence notice after it), or
 * null when nothing was stale. A finalised project keeps the facts of its run.
 */
export async function refreshSectionFacts(session: Session): Promise<string | null> {
  const { project, engagement, preview } = session.getState();
  if (project === null || engagement === null || isFinalised(project)) return null;
  const synced = await syncWhenStale(session, project, engagement);
  if (synced === null) return null;
  const { reply, comparison } = synced;
  const account = engagement.accounts.find((candidate) => candidate.accountId === project.engagement.accountId);
  const cleared = comparison === 'plan_inputs_changed' && (holdsPlan(project) || preview !== null);
  const said = factsNotice(account?.accountName ?? project.engagement.accountName, comparison, cleared);
  await session.applyProjectResult(reply, said, project.engagement.accountId);
  if (preview !== null) session.update({ previewSetAside: previewSetAside('the engagement’s facts') });
  return session.getState().notice;
}
