// The lifecycle window tests' section: a ledger of eight alternating debit and credit lines on
// account 4000, written by an independent writer (python3-xlsxwriter), and the engagement facts,
// project details, population definition, risk configuration and plan that the page sends for it.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, realpathSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { IMPORT_REQUEST } from './window.mjs';

/** Writes the ledger into a new scratch folder and answers its path. */
export function writeLedger() {
  const scratch = realpathSync(mkdtempSync(join(tmpdir(), 'quarrow-e2e-lifecycle-')));
  const ledger = join(scratch, 'ledger.xlsx');
  execFileSync('/usr/bin/python3', [
    '-c',
    `import datetime, sys, xlsxwriter
wb = xlsxwriter.Workbook(sys.argv[1])
gl = wb.add_worksheet("GL")
day = wb.add_format({"num_format": "yyyy-mm-dd"})
for col, heading in enumerate(["Date", "Account", "Description", "Reference", "Debit", "Credit"]):
    gl.write_string(0, col, heading)
for i in range(8):
    row = i + 1
    gl.write_datetime(row, 0, datetime.datetime(2024, 3, 1 + i), day)
    gl.write_string(row, 1, "4000")
    gl.write_string(row, 2, "Sale " + str(row))
    gl.write_string(row, 3, "INV-" + str(row))
    gl.write_number(row, 4 if i % 2 == 0 else 5, 100 + 25 * i)
wb.close()`,
    ledger,
  ]);
  return ledger;
}

export const FACTS = {
  engagementId: 'eng-1',
  engagementRevision: 3,
  details: {
    entityName: 'Northwind Ltd',
    financialYearEnd: '2025-02-28',
    engagementReference: 'NW-2025',
    preparer: 'P. Preparer',
    reviewer: 'R. Reviewer',
    overallMateriality: '100000.00',
    performanceMateriality: '75000',
  },
  accountId: 'acc-rev',
  accountName: 'Revenue',
  samplingUnitDescription: 'Invoice lines',
  completenessConsideration: 'Cut-off tested separately',
  misstatementDefinition: 'Any overstatement',
  specificMateriality: '1500.00',
  specificMaterialitySource: { source: 'override', amount: '1500.00', reason: 'Sensitive to the covenant' },
  judgements: [
    { assertion: 'existence_and_occurrence', rmm: 'high', assuranceObtained: 'low' },
    { assertion: 'completeness', rmm: 'medium', assuranceObtained: 'none' },
  ],
};

export const DETAILS = {
  glSourceDescription: 'General ledger FY2025',
  accountOrCycle: 'Revenue',
  auditObjective: 'Revenue occurred',
  completenessPopulationDescription: 'All revenue journals',
};

export const DEFINITION = {
  samplingUnit: 'line',
  sourceScope: 'full_general_ledger',
  requestFullGlBalanceCheck: false,
  controlTotal: { availability: 'unavailable' },
  signScope: 'all',
};

export const RULE_CONTROL = {
  version: '1',
  name: 'Rule',
  purpose: 'Purpose',
  active: true,
  priority: 1,
  changedBy: 'ann',
  changedAt: '2024-06-30T09:00:00Z',
};

export const RISK_CONFIG = {
  configVersion: 'v1',
  methodology: {
    auditObjective: DETAILS.auditObjective,
    assertions: ['Existence'],
    assessedRiskLevel: 'High',
    riskAssessmentReason: 'Cut-off pressure',
    controlsRelianceBasis: null,
    materiality: '100000',
    performanceMateriality: '75000',
    expectedMisstatement: null,
    sampleSizeBasis: 'Firm method',
    approvedMethodologySource: null,
  },
  rules: [
    {
      control: { ...RULE_CONTROL, ruleId: 'R1', points: 20, selectionBehavior: 'risk_targeted' },
      definition: { kind: 'individually_significant', absoluteThreshold: '250' },
    },
  ],
};

export const PLAN = {
  planVersion: 'plan-1',
  seed: '7'.repeat(64),
  algorithm: 'sha256_counter_fisher_yates_v1',
  method: { method: 'random', requestedSize: 2 },
  riskScoreTargetThreshold: null,
  manualAdditions: [],
};

/**
 * In-page statements that take the ledger the first dialog names through import, population, risk
 * and plan and preview to a finalised run "run-1", leaving it in `project`. They expect `api` (the
 * desktop api) and the arguments `facts`, `details`, `definition`, `riskConfig` and `plan`.
 */
export const FINALISE_IN_PAGE = `const scanned = await api.pickWorkbook();
        const proposal = await api.proposeLayout(scanned.path, 'GL');
        const request = (${IMPORT_REQUEST})(scanned, proposal, 'GL');
        const imported = await api.importWorkbook(request);
        let reply = await api.createProject({ projectId: facts.accountId, details, engagement: facts, actor: 'auditor' });
        reply = await api.acceptImport(reply.project, request, imported.acceptanceFingerprint, 'auditor');
        reply = await api.buildPopulation(reply.project, definition, 'auditor');
        reply = await api.setRiskAndPlan(reply.project, riskConfig, plan, 'auditor');
        reply = await api.createPreview(reply.project, 'auditor');
        reply = await api.finaliseSelection(reply.project, 'run-1', 'auditor');
        const project = reply.project;`;
