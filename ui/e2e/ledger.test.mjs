// A client's general ledger through the page's DesktopApi in the real window: picked in the
// ledger dialog, read again with an answer to each open question, imported beside an engagement
// the page created and saved, shown, and sliced into a new section project.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, realpathSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { DETAILS, FACTS, writeLedger } from './support/lifecycle.mjs';
import { inPage, openWindow } from './support/window.mjs';

const LEDGER = writeLedger();
const FOLDER = realpathSync(mkdtempSync(join(tmpdir(), 'quarrow-e2e-ledger-')));
const ENGAGEMENT_FILE = join(FOLDER, 'audit-engagement.json');

const ACCOUNT = {
  accountId: FACTS.accountId,
  accountName: FACTS.accountName,
  auditObjective: 'Revenue occurred',
  samplingUnitDescription: FACTS.samplingUnitDescription,
  completenessConsideration: FACTS.completenessConsideration,
  misstatementDefinition: FACTS.misstatementDefinition,
  specificMateriality: { source: 'inherited' },
  judgements: FACTS.judgements,
};

describe('a ledger read, imported beside a saved engagement, shown and sliced into a section', () => {
  let opened;
  let driver;

  before(async () => {
    // The save dialog answers with the engagement's file, the ledger dialog with the workbook.
    opened = await openWindow({ dialogs: [ENGAGEMENT_FILE, LEDGER] });
    driver = opened.driver;
  });

  after(async () => {
    if (opened) await opened.close();
  });

  it('imports the picked ledger and slices its revenue account into the section', async () => {
    const answer = await inPage(
      driver,
      `async (engagementDetails, account, details) => {
        const api = window.quarrowDesktopApi;
        let engagement = await api.createEngagement('eng-ledger', engagementDetails);
        engagement = await api.upsertEngagementAccount(engagement, account);
        const saved = await api.saveEngagement(engagement, null, 'audit-engagement.json');
        let read = await api.pickAndReadEngagementLedger();
        const answers = {};
        const questionsAsked = [];
        while (read.read.questions.some((q) => q.options.length > 0 && !(q.id in answers))) {
          for (const question of read.read.questions) {
            questionsAsked.push(question.id);
            if (question.options.length > 0) answers[question.id] = question.options[0].id;
          }
          read = await api.readEngagementLedgerPath(read.path, answers);
        }
        const imported = await api.importEngagementLedger(engagement, saved.path, read.path, 'P. Preparer', answers);
        engagement = imported.engagement;
        const view = await api.getEngagementLedgerView(engagement, saved.path);
        const facts = await api.resolveAccountFacts(engagement, account.accountId);
        const created = await api.createProject({ projectId: account.accountId, details, engagement: facts,
                                                  actor: 'P. Preparer' });
        const sliced = await api.sliceEngagementLedgerToSection(engagement, saved.path, created.project, ['4000'],
                                                                'P. Preparer');
        engagement = await api.setAccountProject(engagement, account.accountId, sliced.project);
        const resaved = await api.saveEngagement(engagement, saved.path, 'audit-engagement.json');
        return { saved, read, questionsAsked, imported, view, sliced, engagement, resaved };
      }`,
      FACTS.details,
      ACCOUNT,
      DETAILS,
    );
    assert.equal(answer.ok, true, JSON.stringify(answer));
    const { saved, read, imported, view, sliced, engagement, resaved } = answer.value;

    assert.equal(saved.path, ENGAGEMENT_FILE);
    assert.equal(read.path, LEDGER);
    assert.equal(read.fileName, 'ledger.xlsx');
    assert.equal(read.read.sheetName, 'GL');
    assert.notEqual(read.read.mapping, null);

    // The import names the ledger file beside the engagement and raises the revision by one.
    const ledgerRef = imported.engagement.ledger;
    assert.equal(ledgerRef.sidecarFileName, 'audit-engagement.ledger.json');
    assert.ok(existsSync(join(FOLDER, 'audit-engagement.ledger.json')));
    assert.equal(imported.engagement.revision, 3);
    assert.deepEqual(view, imported.view);
    assert.equal(view.readyRows + view.reviewRows + view.setAsideRows + view.blockedRows, 8);
    assert.deepEqual(
      view.accounts.map((a) => a.accountCode),
      ['4000'],
    );

    // The slice accepts the section's rows into its project, which the engagement keeps.
    assert.equal(sliced.project.projectId, ACCOUNT.accountId);
    assert.notEqual(sliced.project.acceptedImport, null);
    assert.equal(engagement.accounts[0].project.projectId, ACCOUNT.accountId);
    assert.equal(resaved.path, ENGAGEMENT_FILE);
  });
});
