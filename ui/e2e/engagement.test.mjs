// A client's first engagement through the page's DesktopApi in the real window: created by the
// page's own launch from the shared client paper in the client's folder, given a section that stores a project,
// saved, and opened again from the file the save wrote.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, realpathSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { DETAILS } from './support/lifecycle.mjs';
import { inPage, openWindow } from './support/window.mjs';

const HOME = realpathSync(mkdtempSync(join(tmpdir(), 'quarrow-e2e-engagement-')));
const CLIENT_FOLDER = join(HOME, 'Documents', 'Zelvik', 'engagements', 'Acme-Ltd-2026-02-28');
const ENGAGEMENT_FILE = join(CLIENT_FOLDER, 'audit-engagement.json');
const PAPER = JSON.stringify({
  clientName: 'Acme Ltd',
  yearEnd: '2026-02-28',
  materiality: { overall: 100000, performance: 'R 75,000.00' },
  preparer: { initials: 'JS' },
});

const ACCOUNT = {
  accountId: 'acc-rev',
  accountName: 'Revenue',
  auditObjective: 'Revenue occurred',
  samplingUnitDescription: 'Invoice lines',
  completenessConsideration: 'Cut-off tested separately',
  misstatementDefinition: 'Any overstatement',
  specificMateriality: { source: 'inherited' },
  judgements: [{ assertion: 'existence_and_occurrence', rmm: 'high', assuranceObtained: 'low' }],
};

describe('an engagement launched from the shared client paper, saved and opened again', () => {
  let opened;
  let driver;

  before(async () => {
    mkdirSync(CLIENT_FOLDER, { recursive: true });
    writeFileSync(join(CLIENT_FOLDER, 'engagement.json'), PAPER);
    opened = await openWindow({
      dialogs: [ENGAGEMENT_FILE],
      environment: {
        HOME,
        ZELVIK_ENGAGEMENT_CLIENT: 'Acme Ltd',
        ZELVIK_ENGAGEMENT_YEAR_END: '2026-02-28',
      },
      storeRoot: HOME,
    });
    driver = opened.driver;
  });

  after(async () => {
    if (opened) await opened.close();
  });

  it('creates the engagement, stores a section project in it, saves and reopens it', async () => {
    // The page launches first, on its own, and creates the engagement from the paper; the launch
    // below then opens the file that launch wrote.
    await driver.wait(
      async () =>
        (await driver.executeScript(`return document.querySelector('main .notice')?.textContent ?? ''`)) ===
        'Opened this client from the Zelvik folder. Import cleaned-gl.interchange.json next.',
      30000,
    );
    const answer = await inPage(
      driver,
      `async (account, details) => {
        const api = window.quarrowDesktopApi;
        const launched = await api.openLaunchEngagement();
        let engagement = await api.upsertEngagementAccount(launched.engagement, account);
        const facts = await api.resolveAccountFacts(engagement, account.accountId);
        const created = await api.createProject({ projectId: account.accountId, details, engagement: facts,
                                                  actor: engagement.details.preparer });
        engagement = await api.setAccountProject(engagement, account.accountId, created.project);
        const saved = await api.saveEngagement(engagement, launched.path, 'audit-engagement.json');
        const reopened = await api.openEngagement();
        const relaunched = await api.openLaunchEngagement();
        return { launched, engagement, saved, reopened, relaunched };
      }`,
      ACCOUNT,
      DETAILS,
    );
    assert.equal(answer.ok, true, JSON.stringify(answer));
    const { launched, engagement, saved, reopened, relaunched } = answer.value;

    assert.equal(launched.path, ENGAGEMENT_FILE);
    assert.equal(launched.recoveryNotice, null);
    assert.equal(launched.recoveredFromBackup, false);
    assert.equal(launched.engagement.engagementId, 'Acme-Ltd-2026-02-28');
    assert.equal(launched.engagement.revision, 1);
    assert.equal(launched.engagement.details.overallMateriality, '100000');
    assert.equal(launched.engagement.details.performanceMateriality, '75000.00');
    assert.equal(launched.engagement.details.preparer, 'JS');

    assert.equal(engagement.revision, 3);
    assert.equal(engagement.accounts.length, 1);
    assert.equal(engagement.accounts[0].project.projectId, ACCOUNT.accountId);

    assert.deepEqual(saved, {
      path: ENGAGEMENT_FILE,
      priorValidBackupWritten: true,
      corruptActivePreservedAs: null,
      backupPreservedAs: null,
      notConfirmedOnDisk: null,
      activePreservedAs: null,
    });
    assert.deepEqual(reopened, {
      path: ENGAGEMENT_FILE,
      engagement,
      recoveryNotice: null,
      recoveredFromBackup: false,
      corruptEvidenceFileName: null,
      notConfirmedOnDisk: null,
    });
    assert.deepEqual(relaunched.engagement, engagement);
    assert.equal(relaunched.recoveryNotice, null);

    // The paper is never written; the first engagement is kept as the backup.
    assert.equal(readFileSync(join(CLIENT_FOLDER, 'engagement.json'), 'utf8'), PAPER);
    assert.equal(JSON.parse(readFileSync(join(CLIENT_FOLDER, 'audit-engagement.json.bak'), 'utf8')).revision, 1);
  });
});
