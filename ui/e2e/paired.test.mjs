// One section previewed and finalised on its debit and its credit side through the page's
// DesktopApi in the real window, as the page's live workflow does it.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, realpathSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { DEFINITION, DETAILS, FACTS, PLAN, RISK_CONFIG, RULE_CONTROL, writeLedger } from './support/lifecycle.mjs';
import { IMPORT_REQUEST, inPage, openWindow } from './support/window.mjs';

const LEDGER = writeLedger();
const SCRATCH = realpathSync(mkdtempSync(join(tmpdir(), 'quarrow-e2e-paired-')));
const PAPER = join(SCRATCH, 'carved-paper.xlsx');
// A sale of 4 321.00 on 10 March and its reversal two days later, among other sales on one account.
const REVERSAL_LEDGER = join(SCRATCH, 'reversal.xlsx');
execFileSync('/usr/bin/python3', [
  '-c',
  `import datetime, sys, xlsxwriter
wb = xlsxwriter.Workbook(sys.argv[1])
gl = wb.add_worksheet("GL")
day = wb.add_format({"num_format": "yyyy-mm-dd"})
for col, heading in enumerate(["Date", "Account", "Description", "Reference", "Debit", "Credit"]):
    gl.write_string(0, col, heading)
lines = [(10, 4, 4321), (12, 5, 4321), (14, 4, 180), (16, 5, 95), (18, 4, 260), (20, 5, 40)]
for i, (d, col, amount) in enumerate(lines):
    gl.write_datetime(i + 1, 0, datetime.datetime(2024, 3, d), day)
    gl.write_string(i + 1, 1, "4000")
    gl.write_string(i + 1, 2, "Sale " + str(i + 1))
    gl.write_string(i + 1, 3, "INV-" + str(i + 1))
    gl.write_number(i + 1, col, amount)
wb.close()`,
  REVERSAL_LEDGER,
]);
const DEBITS = { ...DEFINITION, signScope: 'debits' };
const CREDITS = { ...DEFINITION, signScope: 'credits' };
// In-page steps that import the picked ledger into a new project and accept it as `accepted`.
const ACCEPTED_PROJECT = `
        const api = window.quarrowDesktopApi;
        const scanned = await api.pickWorkbook();
        const proposal = await api.proposeLayout(scanned.path, 'GL');
        const request = (${IMPORT_REQUEST})(scanned, proposal, 'GL');
        const imported = await api.importWorkbook(request);
        let reply = await api.createProject({ projectId: facts.accountId, details, engagement: facts, actor: 'auditor' });
        reply = await api.acceptImport(reply.project, request, imported.acceptanceFingerprint, 'auditor');
        const accepted = reply.project;`;

describe('a section previewed and finalised on both sides through the window', () => {
  let opened;
  let driver;

  before(async () => {
    opened = await openWindow({ dialogs: [LEDGER, LEDGER, PAPER, REVERSAL_LEDGER] });
    await opened.driver.manage().setTimeouts({ script: 120000 });
    driver = opened.driver;
  });

  after(async () => {
    if (opened) await opened.close();
  });

  it('previews both sides, then finalises them under one pair id', async () => {
    const answer = await inPage(
      driver,
      `async (facts, details, debits, credits, riskConfig, plan) => {
        ${ACCEPTED_PROJECT}
        const preview = await api.previewSelectionPair(accepted, debits, credits, riskConfig, plan, 'auditor');
        const finalised = await api.finaliseSelectionPair(accepted, debits, credits, riskConfig, plan, ' Q4 ', 'lead');
        return { accepted, preview, finalised };
      }`,
      FACTS,
      DETAILS,
      DEBITS,
      CREDITS,
      RISK_CONFIG,
      PLAN,
    );
    assert.equal(answer.ok, true, JSON.stringify(answer));
    const { accepted, preview, finalised } = answer.value;

    assert.deepEqual(preview.skippedSides, []);
    assert.deepEqual(preview.debit.definition, DEBITS);
    assert.deepEqual(preview.credit.definition, CREDITS);
    assert.equal(preview.debit.population.units.length, 4);
    assert.equal(preview.credit.population.units.length, 4);
    // Each side draws from its own population only: the random two and the significant line.
    for (const side of [preview.debit, preview.credit]) {
      const units = new Set(side.population.units.map((unit) => unit.unitId));
      assert.equal(side.preview.selectedUnits.length, 3);
      assert.ok(side.preview.selectedUnits.every((unit) => units.has(unit.unitId)));
    }
    assert.ok(preview.debit.population.units.every((unit) => !unit.metrics.netAmount.startsWith('-')));
    assert.ok(preview.credit.population.units.every((unit) => unit.metrics.netAmount.startsWith('-')));

    assert.deepEqual(finalised.workspace.validationIssues, []);
    assert.match(finalised.workspace.notice, /^Zelvik records population and selection evidence only\./);
    assert.deepEqual(finalised.outcome, { skippedSides: [] });
    const project = finalised.workspace.project;
    assert.equal(project.status, 'finalised');
    assert.equal(project.revision, accepted.revision + 1);
    assert.deepEqual(
      project.finalisedSnapshots.map((snapshot) => [snapshot.sampleRun.runId, snapshot.pairId]),
      [
        ['Q4 \u2014 Debits', 'Q4'],
        ['Q4 \u2014 Credits', 'Q4'],
      ],
    );
    assert.deepEqual(
      project.history.slice(accepted.history.length).map((event) => event.kind),
      [
        'population_built',
        'risk_or_plan_updated',
        'preview_created',
        'selection_finalised',
        'reopened',
        'population_built',
        'risk_or_plan_updated',
        'preview_created',
        'selection_finalised',
      ],
    );
  });
  it('builds and finalises a monetary-unit side whose every line is tested in full, saying it has nothing left to sample', async () => {
    const judgement = {
      specificMateriality: '100',
      judgements: [{ assertion: 'existence_and_occurrence', rmm: 'high', assuranceObtained: 'none' }],
      policy: { policyVersion: 'wqj-2.78-1.74-0.96-v1', high: '2.78', medium: '1.74', low: '0.96' },
    };
    const mus = { ...PLAN, method: { method: 'monetary_unit_sampling', judgement } };
    const answer = await inPage(
      driver,
      `async (facts, details, debits, credits, riskConfig, plan) => {
        ${ACCEPTED_PROJECT}
        const first = await api.previewSelectionPair(accepted, debits, credits, riskConfig, plan, 'auditor');
        // Every debit line forced into the sample leaves that side nothing to draw from.
        const manualAdditions = first.debit.population.units.map((unit) => ({
          unitId: unit.unitId, actor: 'auditor', reason: 'Tested in full', addedAt: '2020-01-01T09:00:00Z',
        }));
        const carved = { ...plan, manualAdditions };
        const preview = await api.previewSelectionPair(accepted, debits, credits, riskConfig, carved, 'auditor');
        const finalised = await api.finaliseSelectionPair(accepted, debits, credits, riskConfig, carved, 'Q5', 'lead');
        // The paper and packet of that pair, exported: the native read-back takes the side as it stands.
        const project = finalised.workspace.project;
        const builders = window.quarrowWorkbooks;
        const paper = await builders.buildWorkingPaper(project);
        const sides = await builders.packetSides(project);
        const packet = builders.encodeAuditSamplePacket(
          builders.buildAuditSamplePacket('2025-03-05T12:30:45.678Z', sides.pairId, [], sides.sides));
        const exported = await api.exportWorkbook(project, paper, 'Revenue selection', 'auditor', packet);
        const packetText = new TextDecoder().decode(packet);
        return { preview, finalised, exported: exported.path, packetText };
      }`,
      FACTS,
      DETAILS,
      DEBITS,
      CREDITS,
      RISK_CONFIG,
      mus,
    );
    assert.equal(answer.ok, true, JSON.stringify(answer).slice(0, 2000));
    const { preview, finalised } = answer.value;
    assert.deepEqual(preview.skippedSides, []);
    assert.equal(preview.debit.preview.selectedUnits.length, 4);
    assert.equal(preview.debit.preview.musPlan, undefined);
    assert.ok(preview.debit.preview.issues.some((issue) => issue.code === 'no_residual_to_sample'));
    assert.ok(preview.credit.preview.musPlan);
    assert.ok(!preview.credit.preview.issues.some((issue) => issue.code === 'no_residual_to_sample'));

    assert.deepEqual(finalised.workspace.validationIssues, []);
    const snapshots = finalised.workspace.project.finalisedSnapshots;
    assert.deepEqual(
      snapshots.map((snapshot) => [snapshot.sampleRun.runId, snapshot.sampleRun.musPlan === undefined]),
      [
        ['Q5 \u2014 Debits', true],
        ['Q5 \u2014 Credits', false],
      ],
    );
    assert.equal(answer.value.exported, PAPER);
    assert.ok(existsSync(PAPER));
    assert.match(answer.value.packetText, /No residual left to sample/);
  });
  it('finds a reversal across the two sides: each side targets its own member and names the other', async () => {
    const reversals = {
      ...RISK_CONFIG,
      rules: [
        {
          control: { ...RULE_CONTROL, ruleId: 'V1', points: 20, selectionBehavior: 'risk_targeted' },
          definition: {
            kind: 'reversal_pair',
            dateField: 'transaction',
            from: '2024-03-01',
            to: '2024-03-31',
            requireSameAccount: true,
            requireSameDocumentReference: false,
          },
        },
      ],
    };
    const answer = await inPage(
      driver,
      `async (facts, details, debits, credits, riskConfig, plan) => {
        ${ACCEPTED_PROJECT}
        const preview = await api.previewSelectionPair(accepted, debits, credits, riskConfig, plan, 'auditor');
        const finalised = await api.finaliseSelectionPair(accepted, debits, credits, riskConfig, plan, 'Q6', 'lead');
        return { preview, finalised };
      }`,
      FACTS,
      DETAILS,
      DEBITS,
      CREDITS,
      reversals,
      PLAN,
    );
    assert.equal(answer.ok, true, JSON.stringify(answer).slice(0, 2000));
    const { preview, finalised } = answer.value;
    const matchesOf = (side) =>
      side.preview.riskEvaluation.unitAssessments.flatMap((unit) => unit.matches.filter((m) => m.ruleId === 'V1'));
    const window = 'Unit has an exact opposite-sign candidate within configured reversal window 2024-03-01 to 2024-03-31.';
    // The sale on row 2 and its reversal on row 3, each found from the other side.
    assert.deepEqual(
      matchesOf(preview.debit).map((m) => m.reason),
      [`${window} Counterpart: row 3 on the Credits side.`],
    );
    assert.deepEqual(
      matchesOf(preview.credit).map((m) => m.reason),
      [`${window} Counterpart: row 2 on the Debits side.`],
    );
    assert.equal(preview.debit.preview.sectionOtherSide, 'credits');
    assert.equal(preview.credit.preview.sectionOtherSide, 'debits');
    for (const side of [preview.debit, preview.credit]) {
      const summary = side.preview.riskEvaluation.ruleSummaries.find((s) => s.rule.control.ruleId === 'V1');
      assert.equal(summary.matchCount, 1);
    }
    // Finalised, both sides verify as drawn.
    assert.deepEqual(finalised.workspace.validationIssues, []);
    assert.deepEqual(
      finalised.workspace.project.finalisedSnapshots.map((s) => s.sampleRun.sectionOtherSide),
      ['credits', 'debits'],
    );
  });
});
