// One section's project carried from creation to a finalised selection through the page's
// DesktopApi in the real window: create, accept the import, build the population, configure
// risk and plan, preview and finalise.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { DEFINITION, DETAILS, FACTS, PLAN, RISK_CONFIG, writeLedger } from './support/lifecycle.mjs';
import { IMPORT_REQUEST, inPage, openWindow } from './support/window.mjs';

const LEDGER = writeLedger();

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
