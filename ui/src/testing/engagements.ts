// Engagements as the native side returns them, small enough to read in a test.
import type { AuditProject, Engagement, EngagementAccount, EngagementDetails, EngagementOpenResult } from '../api/records';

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
  return { path, engagement, recoveryNotice, recoveredFromBackup: recoveryNotice !== null, corruptEvidenceFileName: null };
}

export const saved = (path: string) => ({ path, priorValidBackupWritten: false, corruptActivePreservedAs: null });

/** A project as stored in a section: its id, revision and preparer, and whatever else is given. */
export function projectFor(accountId: string, revision: number, change: Record<string, unknown> = {}): AuditProject {
  return {
    schemaVersion: 1,
    projectId: accountId,
    revision,
    status: 'in_progress',
    details: { glSourceDescription: 'GL', accountOrCycle: accountId, auditObjective: '' },
    engagement: { details: DETAILS } as AuditProject['engagement'],
    finalisedSnapshots: [],
    history: [],
    ...change,
  } as AuditProject;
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
