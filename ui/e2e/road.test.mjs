// A new user's whole road in the real window, by clicks and typing only: the engagement created
// in an empty client folder, the ledger imported after one answer, a section scoped and graded,
// both sides built and reconciled to the trial balance, a rule added and both sides built again,
// finalised, searched and exported; the
// working paper and its packet read back by readers of their own; then the window closed and the
// finalised run found again at the next launch. Screenshots of each view go under build/e2e-screens.
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { By } from 'selenium-webdriver';
import {
  STEP,
  buttonNamed,
  choose,
  field,
  idle,
  labelled,
  press,
  retype,
  tiles,
  toStage,
  waitForButton,
  waitForHeading,
  waitForText,
  waitToShow,
} from './support/actions.mjs';
import {
  addAndOpenSection,
  addRule,
  buildBothSides,
  createEngagement,
  exportNewPaper,
  finaliseBothSides,
  importLedgerDayFirst,
  reopenProject,
  saveMethodAndBuild,
  scopeAndGrade,
  typeNewEngagement,
} from './support/section.mjs';
import { ENVIRONMENT, PREPARER, newClient } from './support/client.mjs';
import { ROAD_LEDGER, writeRoadWorkbooks } from './support/ledgers.mjs';
import { dumpSheet } from './support/readback.mjs';
import { openWindow, screenshot, textsMatching } from './support/window.mjs';

const PAIR_ID = 'FY2025-REV';
// The clock the commands and the page both see: what either stamps is this instant.
const NOW = '2025-02-28T10:15:00+02:00';
// A rule that targets amounts in whole multiples of 250, and the sheet rows of the section's lines
// it matches (the heading is row 1): the credit note CN-11, a debit of 250.00, alone.
const RULE = { id: 'ROUND-250', name: 'Round amounts', purpose: 'Round amounts suggest estimates or plugs.' };
const ROUND_ROWS = ROAD_LEDGER.rows.flatMap(([, account, , , debit, credit], at) =>
  account === '4000' && Math.round((debit || credit) * 100) % 25000 === 0 ? [at + 2] : [],
);
const MANUAL_REASON = 'Disputed by the customer';
let manualUnit = null;
const client = newClient('road');
const { home, engagementFile, downloads } = client;
const workbooks = writeRoadWorkbooks(downloads);
const paper = join(home, 'Documents', 'revenue-fy2025.xlsx');
const revisionPaper = join(home, 'Documents', 'revenue-fy2025-random.xlsx');
const MUS_BASIS = 'Monetary-unit sampling: specific materiality over the combined assertion risk factor.';
const RANDOM_BASIS = 'Six items drawn at random from each side, as the partner asked.';
const readbackModule = join(dirname(new URL(import.meta.url).pathname), '../src/testing');

const stored = () => JSON.parse(readFileSync(engagementFile, 'utf8'));
const revenueProject = () => stored().accounts.find((account) => account.accountId === 'acc-revenue').project;

/** Runs python3 over `code` with the page's read-back helpers importable; answers its output. */
function python(code, ...args) {
  return execFileSync('/usr/bin/python3', ['-W', 'ignore', '-c', code, readbackModule, ...args], { encoding: 'utf8' });
}

describe('a new user’s whole road', () => {
  let opened;
  let driver;

  after(async () => {
    if (opened) await opened.close();
  });

  it('starts on the welcome view of an empty client folder', async () => {
    opened = await openWindow({
      dialogs: [workbooks.ledger, workbooks.trialBalance, paper],
      environment: ENVIRONMENT(home),
      storeRoot: home,
      now: NOW,
    });
    driver = opened.driver;
    await waitForHeading(driver, 'Start with the engagement');
    await driver.wait(
      () => driver.executeScript("return [...document.querySelectorAll('main .welcome button')].every((b) => !b.disabled);"),
      STEP,
    );
    await screenshot(driver, '01-welcome');
  });

  it('creates the engagement with amounts typed with commas', async () => {
    await typeNewEngagement(driver, PREPARER, { overall: '10,000.00', performance: '7,500.00' });
    await screenshot(driver, '02-engagement-typed');
    await createEngagement(driver, engagementFile);
    assert.equal(stored().details.performanceMateriality, '7500.00');
  });

  it('imports the ledger after answering that its dates are day first', async () => {
    await importLedgerDayFirst(driver, ROAD_LEDGER);
    await screenshot(driver, '03-ledger-imported');
  });

  it('adds the revenue section and opens it on its scope', async () => {
    await addAndOpenSection(driver, 'Revenue', 'Revenue occurred');
  });

  it('ticks the revenue account, grades occurrence and saves the judgement', async () => {
    await scopeAndGrade(driver, ['4000']);
    await driver.wait(
      () => stored().accounts[0].judgements.length === 1,
      STEP,
      'the judgement never reached the engagement file',
    );
    await screenshot(driver, '04-scope-and-risk');
  });

  it('saves the prefilled method with a drawn seed', async () => {
    await toStage(driver, 'Method & rules');
    await waitForHeading(driver, 'Method & rules');
    await screenshot(driver, '05-method');
    await press(driver, await buttonNamed(driver, 'Save method and continue'));
    await waitForHeading(driver, 'Build the populations and see the selections');
    await idle(driver);
  });

  it('builds both sides and reconciles them to the trial balance', async () => {
    await buildBothSides(driver);
    const bridges = await textsMatching(driver, 'main [aria-label$=" population bridge"]');
    assert.equal(bridges.length, 2, 'both sides show their bridge');
    await screenshot(driver, '06-both-sides');

    await press(driver, await buttonNamed(driver, 'Choose trial balance'));
    await waitForText(driver, '.notice', `The population reconciles to ${workbooks.trialBalance}: every account agrees.`);
    await idle(driver);
    await waitToShow(driver, 'Every account agrees. The population is complete against the trial balance.');
    await screenshot(driver, '07-trial-balance');
  });

  it('adds a round-amount rule and a manual item through their forms, then builds both sides again', async () => {
    // The manual item: the credit side's last first-selection, as the built list shows it.
    manualUnit = await driver.executeScript(
      `const table = [...document.querySelectorAll('main table')]
         .find((t) => t.caption && t.caption.textContent === 'The first selected items on the credits side');
       const rows = table ? table.querySelectorAll('tbody tr') : [];
       return rows.length > 0 ? rows[rows.length - 1].querySelector('td').textContent.trim() : null;`,
    );
    assert.ok(manualUnit, 'the credit side shows no selected item');
    const manualRow = await driver.executeScript(
      `const table = [...document.querySelectorAll('main table')]
         .find((t) => t.caption && t.caption.textContent === 'The first selected items on the credits side');
       const rows = table.querySelectorAll('tbody tr');
       return rows[rows.length - 1].querySelectorAll('td')[3].textContent.match(/!(\\d+)/)[1];`,
    );
    await toStage(driver, 'Method & rules');
    await waitForHeading(driver, 'Method & rules');
    const rule = { kind: 'Round amount', ruleId: RULE.id, name: RULE.name, purpose: RULE.purpose };
    await addRule(driver, rule, (inForm, type) => type('parameter', '250'));
    // Found as a user knows it, by its GL row in the finder, never by typing its unit ID.
    const finder = await driver.findElement(By.css('main [role="group"][aria-label="Find a unit"]'));
    await finder.findElement(By.css('[name="unitSearch"]')).sendKeys(`row ${manualRow}`);
    // The one unit holding that row.
    await press(driver, await finder.findElement(By.css('li button')));
    const manualForm = await driver.findElement(By.css('main form[aria-label="Manual addition"]'));
    assert.equal(await manualForm.findElement(By.css('[name="unitId"]')).getAttribute('value'), manualUnit);
    await screenshot(driver, '08-unit-found');
    await manualForm.findElement(By.css('[name="reason"]')).sendKeys(MANUAL_REASON);
    await press(driver, await buttonNamed(manualForm, 'Add manual item'));
    await waitForText(driver, 'main section[aria-labelledby="manual-heading"] li', `${manualUnit}: ${MANUAL_REASON}`);
    await screenshot(driver, '08b-rule-added');
    await saveMethodAndBuild(driver);
  });

  it(`finalises both sides as ${PAIR_ID}`, async () => {
    await toStage(driver, 'Finalised run');
    await waitForHeading(driver, 'Finalise or reopen the paired run');
    await finaliseBothSides(driver, PAIR_ID);
    const snapshots = revenueProject().finalisedSnapshots;
    assert.equal(snapshots.length, 2);
    assert.deepEqual(
      snapshots.map((snapshot) => [snapshot.pairId, snapshot.sampleRun.runId]),
      [
        [PAIR_ID, `${PAIR_ID} — Debits`],
        [PAIR_ID, `${PAIR_ID} — Credits`],
      ],
    );
    await screenshot(driver, '09-finalised');
  });

  it('finalised the manual item on its own side, stamped at the stopped clock', async () => {
    const [debits, credits] = revenueProject().finalisedSnapshots;
    assert.deepEqual(debits.samplingPlan.manualAdditions, []);
    const [added, ...others] = credits.samplingPlan.manualAdditions;
    assert.deepEqual(others, []);
    assert.deepEqual([added.unitId, added.actor, added.reason], [manualUnit, PREPARER, MANUAL_REASON]);
    assert.equal(Date.parse(added.addedAt), Date.parse(NOW), `manual item added at ${added.addedAt}`);
    const drawn = credits.sampleRun.selectedUnits.find((unit) => unit.unitId === manualUnit);
    assert.ok(drawn, 'the manual item is not among the credit side’s selections');
  });

  it('finalised the rule as typed, stamped at the stopped clock', async () => {
    const project = revenueProject();
    const stopped = Date.parse(NOW);
    const [{ control, definition }, ...otherRules] = project.riskConfig.rules;
    assert.deepEqual(otherRules, []);
    assert.deepEqual(
      [control.ruleId, control.name, control.purpose, control.active, control.changedBy, definition],
      [
        RULE.id,
        RULE.name,
        RULE.purpose,
        true,
        PREPARER,
        { kind: 'round_amount', multiple: '250', minimumAbsolute: null },
      ],
    );
    assert.equal(Date.parse(control.changedAt), stopped, `rule changed at ${control.changedAt}`);

    // The rule drew the round line into the debit side, where the credit note sits.
    const [debits, credits] = project.finalisedSnapshots.map((snapshot) => snapshot.sampleRun.selectedUnits);
    const byRule = (reason) => reason.reason_type === 'risk_rule' && reason.matched.ruleId === RULE.id;
    const rowsByRule = (units) =>
      units
        .filter((unit) => unit.reasons.some(byRule))
        .flatMap((unit) => unit.underlyingSourceRows.map((row) => row.originalRowNumber));
    assert.equal(ROUND_ROWS.length, 1);
    assert.deepEqual([rowsByRule(debits), rowsByRule(credits)], [ROUND_ROWS, []]);
  });

  it('finds one sample by part of its reference, then exports the working paper', async () => {
    await toStage(driver, 'Export');
    await waitForHeading(driver, 'Export the finalised testing workbook');
    const credits = revenueProject().finalisedSnapshots[1].sampleRun.selectedUnits.length;
    const search = await field(driver, 'sampleSearch');
    // A reference of the credit side's first selected line, cut short.
    const reference = await driver.executeScript(
      `for (const row of document.querySelectorAll('main table tbody tr')) {
         const cells = [...row.querySelectorAll('td')].map((cell) => cell.textContent.trim());
         const found = cells.find((text) => /^INV-\\d+$/.test(text));
         if (found) return found;
       }
       return null;`,
    );
    assert.ok(reference, 'no selected item carries an invoice reference');
    await retype(search, reference.slice(1));
    await waitToShow(driver, `1 of ${credits} selected items match.`);
    await screenshot(driver, '10-export-search');
    await retype(search, '');

    await exportNewPaper(driver, paper);
    await screenshot(driver, '11-exported');
    assert.ok(existsSync(paper));
  });

  it('wrote a working paper and packet that read back as the file records them', async () => {
    const project = revenueProject();
    const [debits, credits] = project.finalisedSnapshots;
    assert.equal(project.history[project.history.length - 1].kind, 'export_generated');

    const sheets = JSON.parse(
      python(
        `import sys, json, openpyxl
wb = openpyxl.load_workbook(sys.argv[2])
formulas = [f"{ws.title}!{c.coordinate}" for ws in wb.worksheets for row in ws.iter_rows() for c in row
            if isinstance(c.value, str) and c.value.startswith("=")]
print(json.dumps({"sheets": wb.sheetnames, "formulas": formulas}))`,
        paper,
      ),
    );
    assert.equal(sheets.sheets[0], 'Paired Run Overview');
    assert.ok(sheets.sheets.includes('DR — Selection Memo') && sheets.sheets.includes('CR — Selection Memo'));
    assert.deepEqual(sheets.formulas, []);

    const overview = dumpSheet(paper, 'Paired Run Overview').flatMap((row) => row.cells.map((cell) => String(cell[1])));
    assert.ok(overview.includes(PAIR_ID), 'the overview names the pair');
    assert.ok(overview.includes(`${PAIR_ID} — Debits`) && overview.includes(`${PAIR_ID} — Credits`));

    for (const [prefix, snapshot] of [
      ['DR', debits],
      ['CR', credits],
    ]) {
      const memo = new Map(
        dumpSheet(paper, `${prefix} — Selection Memo`).map((row) => [String(row.cells[1]?.[1]), String(row.cells[2]?.[1])]),
      );
      assert.equal(memo.get('Finalised snapshot fingerprint'), snapshot.snapshotFingerprint);
      assert.equal(memo.get('Sample-run record fingerprint'), snapshot.sampleRun.recordFingerprint);
      assert.equal(memo.get('Selection fingerprint'), snapshot.sampleRun.selectionFingerprint);
      assert.equal(memo.get('Population fingerprint'), snapshot.population.populationFingerprint);
      assert.equal(memo.get('Mapping fingerprint'), snapshot.acceptedImport.import.mappingFingerprint);
      const items = dumpSheet(paper, `${prefix} — Selected Items`).filter((row) => row.row > 4);
      assert.equal(items.length, snapshot.sampleRun.selectedUnits.length, `${prefix} selected items`);
    }

    const packet = JSON.parse(readFileSync(paper.replace(/\.xlsx$/, '.json'), 'utf8'));
    assert.equal(packet.pairId, PAIR_ID);
    assert.deepEqual(
      packet.sides.map((side) => side.side),
      ['Debits', 'Credits'],
    );
  });

  it('opens the finalised run again at the next launch', async () => {
    await opened.close();
    opened = await openWindow({ dialogs: [revisionPaper], environment: ENVIRONMENT(home), storeRoot: home });
    driver = opened.driver;
    await waitForHeading(driver, 'Acme Ltd');
    await idle(driver);
    await press(driver, await waitForButton(driver, 'Open Revenue'));
    await waitForHeading(driver, 'Finalise or reopen the paired run');
    await idle(driver);
    const latest = revenueProject().finalisedSnapshots[1];
    const shown = await tiles(driver);
    assert.equal(shown['Run ID'], latest.sampleRun.runId);
    assert.equal(shown.Revision, String(latest.sampleRun.revision));
    assert.equal(shown['Finalised by'], latest.finalisedBy);
    assert.equal(shown['Record fingerprint'], latest.sampleRun.recordFingerprint.slice(0, 16));
    await screenshot(driver, '12-reopened-run');
    // The account ticked on Scope & risk was kept on the section.
    await toStage(driver, 'Scope & risk');
    await waitForHeading(driver, 'Which accounts, and how risky');
    assert.equal(await (await labelled(driver, 'Include 4000')).isSelected(), true);
  });

  it('reopens the run, draws a random revision and exports a paper that states the random method', async () => {
    await toStage(driver, 'Finalised run');
    await waitForHeading(driver, 'Finalise or reopen the paired run');
    await reopenProject(driver, 'The partner asked for a random sample');
    await waitForHeading(driver, 'Method & rules');
    // The form was read back from the stored monetary-unit run; random takes none of its basis.
    const basis = await field(driver, 'sampleSizeBasis');
    assert.equal(await basis.getAttribute('value'), MUS_BASIS);
    await choose(driver, await field(driver, 'method'), 'Reproducible random');
    assert.equal(await basis.getAttribute('value'), '');
    await retype(await field(driver, 'sampleSize'), '6');
    await retype(basis, RANDOM_BASIS);
    await screenshot(driver, '13-random-method');
    await saveMethodAndBuild(driver);
    await toStage(driver, 'Finalised run');
    await waitForHeading(driver, 'Finalise or reopen the paired run');
    await finaliseBothSides(driver, `${PAIR_ID}-R2`);
    await toStage(driver, 'Export');
    await waitForHeading(driver, 'Export the finalised testing workbook');
    await exportNewPaper(driver, revisionPaper);
    await screenshot(driver, '14-random-exported');

    for (const prefix of ['DR', 'CR']) {
      const memo = new Map(
        dumpSheet(revisionPaper, `${prefix} — Selection Memo`).map((row) => [
          String(row.cells[1]?.[1]),
          String(row.cells[2]?.[1]),
        ]),
      );
      assert.deepEqual(
        ['Run ID', 'Selection method', 'Sample-size basis', 'Selection rationale', 'Monetary-unit sampling'].map((cell) =>
          memo.get(cell),
        ),
        [`${PAIR_ID}-R2 — ${prefix === 'DR' ? 'Debits' : 'Credits'}`, 'random', RANDOM_BASIS, RANDOM_BASIS, 'Not used'],
        `${prefix} method cells`,
      );
    }
  });
});
