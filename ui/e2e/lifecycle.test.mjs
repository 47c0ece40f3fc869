// One section's project carried from creation to a finalised selection through the page's
// DesktopApi in the real window: create, accept the import, build the population, configure
// risk and plan, preview and finalise. The ledger is written by an independent writer
// (python3-xlsxwriter).
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, realpathSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { IMPORT_REQUEST, inPage, openWindow } from './support/window.mjs';

const scratch = realpathSync(mkdtempSync(join(tmpdir(), 'quarrow-e2e-lifecycle-')));
const LEDGER = join(scratch, 'ledger.xlsx');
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
  LEDGER,
]);

const FACTS = {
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

const DETAILS = {
  glSourceDescription: 'General ledger FY2025',
  accountOrCycle: 'Revenue',
  auditObjective: 'Revenue occurred',
  completenessPopulationDescription: 'All revenue journals',
};

const DEFINITION = {
  samplingUnit: 'line',
  sourceScope: 'full_general_ledger',
  requestFullGlBalanceCheck: false,
  controlTotal: { availability: 'unavailable' },
  signScope: 'all',
};

const RULE_CONTROL = {
  version: '1',
  name: 'Rule',
  purpose: 'Purpose',
  active: true,
  priority: 1,
  changedBy: 'ann',
  changedAt: '2024-06-30T09:00:00Z',
};

const RISK_CONFIG = {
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

const PLAN = {
  planVersion: 'plan-1',
  seed: '7'.repeat(64),
  algorithm: 'sha256_counter_fisher_yates_v1',
  method: { method: 'random', requestedSize: 2 },
  riskScoreTargetThreshold: null,
  manualAdditions: [],
};

describe('a project carried to a finalised selection through the window', () => {
  let opened;
  let driver;

  before(async () => {
    opened = await openWindow({ dialogs: [LEDGER] });
    driver = opened.driver;
  });

  after(async () => {
    if (opened) await opened.close();
  });

  it('creates, accepts, builds, configures, previews and finalises', async () => {
    const answer = await inPage(
      driver,
      `async (facts, details, definition, riskConfig, plan) => {
        const api = window.quarrowDesktopApi;
        const scanned = await api.pickWorkbook();
        const proposal = await api.proposeLayout(scanned.path, 'GL');
        const request = (${IMPORT_REQUEST})(scanned, proposal, 'GL');
        const imported = await api.importWorkbook(request);
        const stages = {};
        let reply = await api.createProject({ projectId: facts.accountId, details, engagement: facts, actor: 'auditor' });
        stages.created = reply;
        reply = await api.acceptImport(reply.project, request, imported.acceptanceFingerprint, 'auditor');
        stages.accepted = reply;
        reply = await api.buildPopulation(reply.project, definition, 'auditor');
        stages.built = reply;
        reply = await api.setRiskAndPlan(reply.project, riskConfig, plan, 'auditor');
        stages.configured = reply;
        reply = await api.createPreview(reply.project, 'auditor');
        stages.previewed = reply;
        reply = await api.finaliseSelection(reply.project, 'run-1', 'auditor');
        stages.finalised = reply;
        let again = null;
        try {
          await api.finaliseSelection(reply.project, 'run-2', 'auditor');
        } catch (error) {
          again = error.message;
        }
        return { stages, again };
      }`,
      FACTS,
      DETAILS,
      DEFINITION,
      RISK_CONFIG,
      PLAN,
    );
    assert.equal(answer.ok, true, JSON.stringify(answer));
    const { stages, again } = answer.value;

    for (const [stage, reply] of Object.entries(stages)) {
      assert.deepEqual(reply.validationIssues, [], `${stage}: ${JSON.stringify(reply.validationIssues)}`);
      assert.match(reply.notice, /^Zelvik records population and selection evidence only\./, stage);
    }
    assert.equal(stages.created.project.status, 'draft');
    assert.equal(stages.accepted.project.status, 'in_progress');
    assert.equal(stages.accepted.project.acceptedImport.import.rows.length, 8);
    assert.equal(stages.built.project.population.units.length, 8);
    assert.notEqual(stages.previewed.project.currentPreview, null);

    const finalised = stages.finalised.project;
    assert.equal(finalised.status, 'finalised');
    assert.equal(finalised.finalisedSnapshots.length, 1);
    const snapshot = finalised.finalisedSnapshots[0];
    assert.equal(snapshot.sampleRun.runId, 'run-1');
    assert.equal(snapshot.finalisedBy, 'auditor');
    assert.match(snapshot.snapshotFingerprint, /^[0-9a-f]{64}$/);
    assert.deepEqual(
      finalised.history.map((event) => event.kind),
      ['created', 'import_accepted', 'population_built', 'risk_or_plan_updated', 'preview_created', 'selection_finalised'],
    );
    assert.equal(again, 'Use the revision command after reopening a project with a prior finalised selection.');
  });
});
