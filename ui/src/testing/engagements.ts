// Engagements as the native side returns them, small enough to read in a test.
import type {
  AssertionJudgement,
  AuditProject,
  Engagement,
  EngagementAccount,
  EngagementDetails,
  EngagementLedgerRef,
  EngagementOpenResult,
  EngagementSaveResult,
  LedgerImportOutcome,
  LedgerRemoval,
  LedgerView,
  PairedSelectionPreview,
  PopulationDefinition,
  ResolvedEngagementFacts,
  RiskConfig,
  SamplingMethod,
  SamplingPlan,
} from '../api/records';
import { sketch, type Sketch } from './fixtures';
import type { HeldPreview } from '../session/session';

export const DETAILS: EngagementDetails = {
  entityName: 'Acme Ltd',
  financialYearEnd: '2026-02-28',
  engagementReference: 'ACME-26',
  preparer: 'JS',
  reviewer: null,
  overallMateriality: '100000',
  performanceMateriality: '75000.00',
};

export function engagementOf(revision: number, accounts: EngagementAccount[] = [], details = DETAILS): Engagement {
  return {
    schemaVersion: 1,
    engagementId: 'ACME-26',
    revision,
    details,
    accounts,
    ledger: null,
    fingerprintVersion: 'v1',
    fingerprint: `fp-${revision}`,
  };
}

/** The reference an engagement keeps to its stored ledger; the fingerprint tells one ledger from another. */
export function ledgerRefOf(fingerprint: string, sourceFileName = 'gl.xlsx'): EngagementLedgerRef {
  return {
    ledgerId: 'gl-1',
    ledgerFingerprint: fingerprint,
    workbookFingerprint: 'wb-1',
    sourceFileName,
    sidecarFileName: 'audit-engagement.ledger.json',
    importedAt: '2026-03-01T10:00:00.000Z',
    importedBy: 'JS',
    accountCount: 2,
    rowCount: 12345,
  };
}

/** An engagement holding the ledger of this fingerprint, or none. */
export function engagementWithLedger(revision: number, fingerprint: string | null): Engagement {
  return { ...engagementOf(revision), ledger: fingerprint === null ? null : ledgerRefOf(fingerprint) };
}

/** The view of a stored ledger: no rows counted and nothing disclosed unless the test says so. */
export function ledgerViewOf(fingerprint: string, change: Partial<LedgerView> = {}): LedgerView {
  return {
    ledger: ledgerRefOf(fingerprint),
    disclosure: [],
    readyRows: 0,
    reviewRows: 0,
    setAsideRows: 0,
    blockedRows: 0,
    blocked: [],
    accounts: [],
    ...change,
  };
}

export function sectionOf(name: string, change: Partial<EngagementAccount> = {}): EngagementAccount {
  return {
    accountId: `acc-${name.toLowerCase()}`,
    accountName: name,
    auditObjective: `${name} occurred`,
    samplingUnitDescription: 'One general ledger line.',
    completenessConsideration: '',
    misstatementDefinition: '',
    specificMateriality: { source: 'inherited' },
    judgements: [],
    ...change,
  };
}

export function openResult(engagement: Engagement, path: string, recoveryNotice: string | null = null): EngagementOpenResult {
  return {
    path,
    engagement,
    recoveryNotice,
    recoveredFromBackup: recoveryNotice !== null,
    corruptEvidenceFileName: null,
    notConfirmedOnDisk: null,
  };
}

export const saved = (path: string) => ({
  path,
  priorValidBackupWritten: false,
  corruptActivePreservedAs: null,
  backupPreservedAs: null,
  notConfirmedOnDisk: null,
  activePreservedAs: null,
});

/** The import's reply: the engagement it stored and the view of its ledger, all confirmed on disk. */
export function importedOutcome(
  engagement: Engagement,
  view: LedgerView,
  change: Partial<LedgerImportOutcome> = {},
): LedgerImportOutcome {
  return { engagement, view, keptAside: [], notConfirmedOnDisk: null, leftHeld: [], ...change };
}

/** The ledger removal's reply: the engagement it saved and that save's report, confirmed on disk. */
export function removedOutcome(engagement: Engagement, change: Partial<EngagementSaveResult> = {}): LedgerRemoval {
  return { engagement, saved: { ...saved('/papers/audit-engagement.json'), ...change } };
}

/** The engagement's facts as a section's project carries them: Revenue, graded as given. */
export function factsOf(
  judgements: AssertionJudgement[],
  change: Partial<ResolvedEngagementFacts> = {},
): ResolvedEngagementFacts {
  return {
    engagementId: 'ACME-26',
    engagementRevision: 3,
    details: DETAILS,
    accountId: 'acc-revenue',
    accountName: 'Revenue',
    samplingUnitDescription: 'One general ledger line.',
    completenessConsideration: '',
    misstatementDefinition: '',
    specificMateriality: '75000.00',
    specificMaterialitySource: { source: 'inherited' },
    judgements,
    ...change,
  };
}

/** The name `sectionOf` gives the section of an id: acc-revenue is Revenue. */
function sectionNameOf(accountId: string): string {
  const name = accountId.replace(/^acc-/, '');
  return name.charAt(0).toUpperCase() + name.slice(1);
}

/** A project as stored in a section: its id, revision and preparer, and whatever else is given. */
export function projectFor(accountId: string, revision: number, change: Record<string, unknown> = {}): AuditProject {
  return sketch<AuditProject>({
    schemaVersion: 1,
    projectId: accountId,
    revision,
    status: 'in_progress',
    details: { glSourceDescription: 'GL', accountOrCycle: accountId, auditObjective: '' },
    // The facts the section of `sectionOf` resolves to, so that nothing reads as stale.
    engagement: factsOf([], { accountId, accountName: sectionNameOf(accountId) }),
    finalisedSnapshots: [],
    history: [],
    ...(change as Sketch<AuditProject>),
  });
}

/** A stored risk configuration: its methodology's narrative named by `tag`, no rules unless given. */
export function riskConfigOf(tag: string, rules: RiskConfig['rules'] = []): RiskConfig {
  return {
    configVersion: 'audit-risk-config-ui-v1',
    methodology: {
      auditObjective: 'Revenue occurred',
      assertions: ['existence_and_occurrence'],
      assessedRiskLevel: `${tag} level`,
      riskAssessmentReason: `${tag} reason`,
      controlsRelianceBasis: null,
      materiality: '100000',
      performanceMateriality: '75000.00',
      expectedMisstatement: null,
      sampleSizeBasis: `${tag} basis`,
      approvedMethodologySource: `${tag} source`,
    },
    rules,
  };
}

/** A stored sampling plan of the method given, its seed `seed`. */
export function samplingPlanOf(seed: string, method: SamplingMethod = { method: 'random', requestedSize: 25 }): SamplingPlan {
  return {
    planVersion: 'audit-sampling-plan-ui-v1',
    seed,
    algorithm: 'sha256_counter_fisher_yates_v1',
    method,
    riskScoreTargetThreshold: null,
    manualAdditions: [],
  };
}

/** The definition of one side of a section drawn from every account. */
export function sideDefinition(signScope: 'debits' | 'credits', accountCodes: string[] = []): PopulationDefinition {
  return {
    samplingUnit: 'line',
    sourceScope: 'account_or_filtered_extract',
    requestFullGlBalanceCheck: false,
    controlTotal: { availability: 'unavailable' },
    accountCodes,
    signScope,
  };
}

/** A paired preview held for `project`, as a build leaves it. */
export function heldPreviewOf(
  project: AuditProject,
  preview: PairedSelectionPreview = { debit: null, credit: null, skippedSides: [] },
): HeldPreview {
  return {
    preview,
    project,
    debitDefinition: sideDefinition('debits'),
    creditDefinition: sideDefinition('credits'),
    riskConfig: riskConfigOf('held'),
    samplingPlan: samplingPlanOf('held-seed'),
  };
}

/** A reply the test hands over when it chooses. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}
