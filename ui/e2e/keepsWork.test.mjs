// What the window keeps and says, walked by clicks in the real window: the accounts ticked on
// Scope & risk outlive a relaunch; method entries that only the window holds are asked about
// before it closes, and "Stay" keeps it; a preview set aside by an edit says so, and the finalise
// button says why it waits; codes edited on the engagement screen are what the workspace ticks
// and the next build keeps; a reopened revision's saved method waits with the unsaved work: a close
// names it and saves it on the user's word, the build stores it, and after a crash of the page the
// window says it went with the page.
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import {
  STEP,
  buttonNamed,
  field,
  idle,
  leavingQuestion,
  press,
  retype,
  toStage,
  waitForButton,
  waitForHeading,
  waitForText,
  waitToShow,
} from './support/actions.mjs';
import {
  addAndOpenSection,
  buildBothSides,
  chooseRandom,
  createEngagement,
  finaliseBothSides,
  importLedgerDayFirst,
  reopenProject,
  scopeAndGrade,
  typeNewEngagement,
} from './support/section.mjs';
import { ENVIRONMENT, PREPARER, newClient } from './support/client.mjs';
import { ROAD_LEDGER, writeWorkbooks } from './support/ledgers.mjs';
import { pageWatch, waitUntil, watchRecord } from './support/pageWatch.mjs';
import { askToClose, closingBy, openWindow, screenshot, textsMatching, waitForProgramExit } from './support/window.mjs';

// The road's ledger with codes that a code sheet can carry (a code of digits alone reads as a number).
const LEDGER = {
  ...ROAD_LEDGER,
  name: 'keeps-gl.xlsx',
  rows: ROAD_LEDGER.rows.map(([date, code, ...rest]) => [date, `${code}/10`, ...rest]),
};
const CODES = 'revenue-codes.xlsx';

const client = newClient('keeps');
const { home, engagementFile, downloads } = client;
writeWorkbooks(downloads, { ledgers: [LEDGER], prose: CODES, proseLines: ['4000/10'] });

const revenue = () =>
  JSON.parse(readFileSync(engagementFile, 'utf8')).accounts.find((account) => account.accountId === 'acc-revenue');

/** Each stage's button on the rail, as read: number, label, line and state. */
const railTexts = (driver) => textsMatching(driver, 'nav[aria-label="Quarrow stages"] button');

/** The codes the scope stage shows ticked, read in the page. */
const ticked = (driver) =>
  driver.executeScript(
    `return [...document.querySelectorAll('main input[type=checkbox][aria-label^="Include "]')]
       .filter((box) => box.checked).map((box) => box.getAttribute('aria-label').slice('Include '.length));`,
  );


// The window's own record of its page and its pictures, for the window relaunched after the build,
// which outlives a crash of its page that ends the driver's session.
const afterBuild = pageWatch('window-after-build');

describe('the window keeps the user’s work and says what it did', () => {
  let opened;
  let driver;

  after(async () => {
    if (opened) await opened.close();
  });

  /** Launches the window again on the engagement file (`options` as openWindow's) and opens Revenue. */
  async function relaunchOnRevenue(options = {}) {
    opened = await openWindow({ environment: ENVIRONMENT(home), storeRoot: home, ...options });
    driver = opened.driver;
    await waitForHeading(driver, 'Acme Ltd');
    await idle(driver);
    await press(driver, await waitForButton(driver, 'Open Revenue'));
  }

  it('scopes Revenue on two ticked accounts and saves the judgement', async () => {
    opened = await openWindow({
      dialogs: [join(downloads, LEDGER.name), join(downloads, CODES)],
      environment: ENVIRONMENT(home),
      storeRoot: home,
    });
    driver = opened.driver;
    await typeNewEngagement(driver, PREPARER, { overall: '10000', performance: '7500' });
    await createEngagement(driver, engagementFile);
    await importLedgerDayFirst(driver, LEDGER);
    await addAndOpenSection(driver, 'Revenue', 'Revenue occurred');
    await scopeAndGrade(driver, ['4000/10', '1100/10']);
    await waitForText(driver, '.notice', 'Judgement and project details saved.');
    await driver.wait(() => revenue().glAccountCodes?.length === 2, STEP, 'the ticks never reached the file');
    assert.deepEqual(revenue().glAccountCodes, ['4000/10', '1100/10']);
  });

  it('keeps the method only in this window, and says so', async () => {
    await toStage(driver, 'Method & rules');
    await waitForHeading(driver, 'Method & rules');
    await press(driver, await buttonNamed(driver, 'Save method and continue'));
    await waitForText(driver, '.notice', 'Method kept for this section in this window until the run is finalised.');
    await idle(driver);
    await buildBothSides(driver);
  });

  it('says that an edit set the preview aside, and why finalising waits', async () => {
    const setAside =
      'The paired preview was set aside: the method entries changed after both sides were built. ' +
      'Build both sides again on Populations & preview before finalising.';
    // Before any run, the finalised run is locked, and says why.
    await toStage(driver, 'Method & rules');
    await waitForHeading(driver, 'Method & rules');
    await field(driver, 'approvedMethodologySource').sendKeys('Firm manual');
    await waitForText(driver, '.notice', setAside);
    await toStage(driver, 'Finalised run');
    await waitForHeading(driver, 'Finalised run');
    await waitToShow(driver, setAside);
    // The rail says what the stages say: the preview is to be built again, the run is locked.
    let rail = await railTexts(driver);
    assert.match(rail[2], /Preview set aside; build both sides again\s+Rebuild\s*$/i);
    assert.match(rail[3], /Locked\s*$/i);
    await screenshot(driver, '01-locked-run-says-why');

    // A run finalised and reopened: the finalise form stands open for the revision.
    await toStage(driver, 'Populations & preview');
    await buildBothSides(driver);
    await toStage(driver, 'Finalised run');
    await waitForHeading(driver, 'Finalise or reopen the paired run');
    await finaliseBothSides(driver, 'RUN-1');
    await reopenProject(driver, 'Late credit notes');
    // Reopened, nothing built: the run stage shows the last run but finalises nothing until both
    // sides are built again, and the rail holds it back as the stage does.
    await toStage(driver, 'Finalised run');
    await waitForText(driver, 'main .warning-line', 'Build both sides again on Populations & preview first');
    rail = await railTexts(driver);
    assert.match(rail[1], /Monetary-unit sampling in force; change only what differs\s+Ready\s*$/i);
    assert.match(rail[2], /Both sides, built, reconciled and selected\s+Ready\s*$/i);
    assert.match(rail[3], /Build both sides again to finalise revision \d+\s+Held\s*$/i);
    await screenshot(driver, '02a-reopened-run-held-on-the-rail');
    // The method stage says it holds the method as finalised, not the first draw's prefill.
    await toStage(driver, 'Method & rules');
    await waitForHeading(driver, 'Method & rules');
    await waitForText(
      driver,
      'main p',
      'is reopened, on the method of the last finalised run as finalised: monetary-unit sampling, its size from the assertion grid, seed ',
    );
    assert.equal((await textsMatching(driver, 'main p')).some((text) => text.startsWith('Prefilled to the firm')), false);
    await screenshot(driver, '02b-reopened-method-as-finalised');
    await toStage(driver, 'Populations & preview');
    await buildBothSides(driver);

    await toStage(driver, 'Method & rules');
    await waitForHeading(driver, 'Method & rules');
    await field(driver, 'approvedMethodologySource').sendKeys(' 2026');
    await waitForText(driver, '.notice', setAside);
    rail = await railTexts(driver);
    assert.match(rail[2], /Preview set aside; build both sides again\s+Rebuild\s*$/i);
    assert.match(rail[3], /Build both sides again to finalise revision \d+\s+Held\s*$/i);
    await screenshot(driver, '02-preview-set-aside');
    await toStage(driver, 'Finalised run');
    await waitForHeading(driver, 'Finalise or reopen the paired run');
    const finalise = await buttonNamed(driver, 'Finalise both sides');
    assert.equal(await finalise.isEnabled(), false);
    const reason = await driver.findElement(By.id(await finalise.getAttribute('aria-describedby')));
    assert.equal(await reason.getText(), setAside);
    await screenshot(driver, '03-finalise-waits');
  });

  it('asks before closing over the method entries; staying keeps the window', async () => {
    await askToClose(driver);
    await driver.wait(async () => (await leavingQuestion(driver)) !== null, STEP, 'the close was not asked about');
    const asked = await leavingQuestion(driver);
    assert.match(asked, /Method entries not yet finalised/);
    assert.match(asked, /^Revenue holds method entries/m);
    await screenshot(driver, '04-close-asked');
    await press(driver, await buttonNamed(driver, 'Stay'));
    await driver.wait(async () => (await leavingQuestion(driver)) === null, STEP);
    await waitForHeading(driver, 'Finalise or reopen the paired run');

    await askToClose(driver);
    await driver.wait(async () => (await leavingQuestion(driver)) !== null, STEP, 'the close was not asked about again');
    const leave = await buttonNamed(driver, 'Close and lose them');
    await closingBy(driver, () => press(driver, leave));
    await waitForProgramExit(driver);
  });

  it('shows the saved ticks after a relaunch', async () => {
    await opened.close();
    await relaunchOnRevenue({ dialogs: [join(downloads, CODES)] });
    await waitForHeading(driver, 'Finalise or reopen the paired run');
    await idle(driver);
    await toStage(driver, 'Scope & risk');
    await waitForHeading(driver, 'Which accounts, and how risky');
    assert.deepEqual((await ticked(driver)).sort(), ['1100/10', '4000/10']);
    await screenshot(driver, '05-ticks-after-relaunch');
  });

  it('follows codes edited on the engagement screen, and the next build keeps them', async () => {
    await press(driver, await buttonNamed(driver, 'Engagement'));
    await idle(driver);
    await press(driver, await waitForButton(driver, 'Edit Revenue'));
    await idle(driver);
    const importCodes = await waitForButton(driver, 'Import codes from a sheet');
    await driver.wait(() => importCodes.isEnabled(), STEP, 'the code sheet stays out of reach');
    await press(driver, importCodes);
    await waitForText(driver, '.notice', 'Read 1 account code from');
    await idle(driver);
    await press(driver, await buttonNamed(driver, 'Save working paper details'));
    await waitForText(driver, '.notice', 'Revenue added.');
    await idle(driver);
    await press(driver, await buttonNamed(driver, 'Back to account'));
    await waitForHeading(driver, 'Which accounts, and how risky');
    assert.deepEqual(await ticked(driver), ['4000/10']);

    await toStage(driver, 'Populations & preview');
    await buildBothSides(driver);
    assert.deepEqual(revenue().glAccountCodes, ['4000/10']);
    await screenshot(driver, '06-codes-followed');
  });

  it('keeps a reopened revision’s saved method with the unsaved work, and saves it at a close on the user’s word', async () => {
    await toStage(driver, 'Method & rules');
    await waitForHeading(driver, 'Method & rules');
    await chooseRandom(driver, '3', 'Three a side at the partner’s request.');
    await press(driver, await buttonNamed(driver, 'Save method and continue'));
    await waitForText(driver, '.notice', 'Method saved for this reopened revision. Building both sides stores it');
    await idle(driver);
    // The click wrote no file: the file holds the method the last build drew with until the next
    // build stores this one with the section.
    assert.equal(revenue().workingMethod?.samplingPlan.method.method, 'monetary_unit_sampling');

    // The close names it and offers to save it.
    await askToClose(driver);
    await driver.wait(async () => (await leavingQuestion(driver)) !== null, STEP, 'the close was not asked about');
    const asked = await leavingQuestion(driver);
    assert.match(asked, /Work not yet saved/);
    assert.match(asked, /^Revenue holds a method saved for its reopened revision that the engagement file does not hold yet/m);
    await screenshot(driver, '07-close-offers-to-save-the-method');
    const save = await buttonNamed(driver, 'Save and close');
    await closingBy(driver, () => press(driver, save));
    await waitForProgramExit(driver);
    assert.deepEqual(revenue().workingMethod?.samplingPlan.method, { method: 'random', requestedSize: 3 });

    await opened.close();
    await relaunchOnRevenue();
    await waitForText(driver, '.notice', "revision 3's method as last saved: random selection of 3");
    await idle(driver);
    await toStage(driver, 'Method & rules');
    await waitForHeading(driver, 'Method & rules');
    assert.equal(await field(driver, 'method').getAttribute('value'), 'random');
    assert.equal(await field(driver, 'sampleSize').getAttribute('value'), '3');
    const seed = await field(driver, 'seed').getAttribute('value');
    await waitForText(driver, 'main p', `Revision 3 is reopened. The method saved for it: random selection of 3, seed ${seed}.`);
    await screenshot(driver, '08-reopened-method-kept');
  });

  it('stores a reopened revision’s saved method with the build, which then leaves nothing to ask about', async () => {
    await retype(await field(driver, 'sampleSize'), '4');
    await press(driver, await buttonNamed(driver, 'Save method and continue'));
    await waitForText(driver, '.notice', 'Method saved for this reopened revision.');
    await idle(driver);
    assert.equal(revenue().workingMethod?.samplingPlan.method.requestedSize, 3);
    await buildBothSides(driver);
    assert.deepEqual(revenue().workingMethod?.samplingPlan.method, { method: 'random', requestedSize: 4 });
    await screenshot(driver, '09-method-stored-by-the-build');
    // Nothing is left only in the window: the close asks nothing, and the relaunch has it.
    await askToClose(driver);
    await waitForProgramExit(driver);
    await opened.close();
    await relaunchOnRevenue({ args: ['--reload-stopped-page', ...afterBuild.args] });
    await waitForText(driver, '.notice', "revision 3's method as last saved: random selection of 4");
    await idle(driver);
  });

  it('says the stage a relaunch opens on, and the rail holds export back as the export stage does', async () => {
    // Closed on Populations & preview after the build: the section opens on its finalised run, and says so.
    await waitForHeading(driver, 'Finalise or reopen the paired run');
    await waitForText(driver, '.notice', 'Revenue reopened on Stage 04, Finalised run. The method stage holds');
    const rail = await textsMatching(driver, 'nav[aria-label="Quarrow stages"] button');
    assert.match(rail[4], /05[\s\S]*Export[\s\S]*Finalise revision 3 to export\s+Held\s*$/i);
    const current = await driver.findElement(By.css('nav[aria-label="Quarrow stages"] [aria-current="step"]'));
    assert.match(await current.getText(), /^04/);
    await screenshot(driver, '09a-relaunch-says-where-it-opens');

    await toStage(driver, 'Export');
    await waitForHeading(driver, 'Export the finalised testing workbook');
    await waitToShow(
      driver,
      'Revision 3 is reopened and not yet finalised: the samples below are the last finalised run\'s. Finalise revision 3 to export its working paper or save it to the Zelvik folder.',
    );
    assert.deepEqual(await textsMatching(driver, 'main button.primary'), []);
    await screenshot(driver, '09b-export-held-as-the-rail-says');
  });

  it('says a saved method went with a crash of the page, and loses nothing the file held', async () => {
    await toStage(driver, 'Method & rules');
    await waitForHeading(driver, 'Method & rules');
    await retype(await field(driver, 'sampleSize'), '5');
    await press(driver, await buttonNamed(driver, 'Save method and continue'));
    await waitForText(driver, '.notice', 'Method saved for this reopened revision.');
    await idle(driver);
    await screenshot(driver, '10-method-saved-before-the-crash');
    const { log } = afterBuild;
    const { pages, program } = watchRecord(log);
    process.kill(pages.at(-1), 'SIGKILL');
    await waitUntil(() => watchRecord(log).pages.length > pages.length, 20000, 'no page answered again');
    // The window's bars, and the notice of the page loaded again (its picture, reloaded.png), say
    // that the method went with the page, and which method it was; none says it is still held.
    const named = /is lost\. Revenue's method saved for its reopened revision — random, 5 — was not stored and is gone; choose it again\./;
    const { shown } = watchRecord(log);
    const crashed = shown.find((line) => line.startsWith("The window's page crashed.")) ?? '';
    const reloaded = shown.find((line) => line.startsWith('The page was loaded again')) ?? '';
    for (const bar of [crashed, reloaded]) {
      assert.match(bar, named);
      assert.doesNotMatch(bar, /holds a method|building both sides stores it/);
    }
    assert.equal(revenue().workingMethod?.samplingPlan.method.requestedSize, 4);
    await waitUntil(
      () => readdirSync(afterBuild.pictures).some((name) => name.endsWith('-reloaded.png')),
      20000,
      'the page loaded again was never pictured',
    );

    // The driver went with the page: the program is ended, and opened again on the file.
    process.kill(program, 'SIGKILL');
    await opened.close().catch(() => {});
    await relaunchOnRevenue();
    await waitForText(driver, '.notice', "revision 3's method as last saved: random selection of 4");
    await idle(driver);
    await screenshot(driver, '11-after-the-crash-the-built-method');
  });
});
