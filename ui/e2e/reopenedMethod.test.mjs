// The method a reopened revision is built with is the method it keeps, walked in the real window: a
// random run of 5 a side is finalised and reopened, and both sides are built again on the method
// Stage 02 holds, untouched. The build stores that method with the section, so the close asks
// nothing, and after a relaunch, or a crash of the page, the notice, the rail, the method field
// and the next build all name random selection of 5, as Stage 02's own words do. The window's
// bars name a preview as gone with the page only when one was held.
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import {
  buttonNamed,
  field,
  idle,
  press,
  toStage,
  waitForButton,
  waitForHeading,
  waitForText,
} from './support/actions.mjs';
import {
  buildBothSides,
  chooseRandom,
  finaliseBothSides,
  openRevenueSection,
  reopenProject,
} from './support/section.mjs';
import { ENVIRONMENT, newClient } from './support/client.mjs';
import { ROAD_LEDGER, writeWorkbooks } from './support/ledgers.mjs';
import { pageWatch, waitUntil, watchRecord } from './support/pageWatch.mjs';
import { askToClose, openWindow, screenshot, textsMatching, waitForProgramExit } from './support/window.mjs';

const client = newClient('reopened-method');
const { home, engagementFile, downloads } = client;
writeWorkbooks(downloads, { ledgers: [ROAD_LEDGER] });

const revenue = () =>
  JSON.parse(readFileSync(engagementFile, 'utf8')).accounts.find((account) => account.accountId === 'acc-revenue');

const RANDOM_FIVE = { method: 'random', requestedSize: 5 };
const PREVIEW_GONE = 'The paired preview of Revenue, built and not finalised, went with the page';

describe('a reopened revision keeps the method it was built with', () => {
  let opened;
  let driver;
  let seed;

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
    await waitForHeading(driver, 'Finalise or reopen the paired run');
    await idle(driver);
  }

  /** Says that Revenue's method is random selection of 5 everywhere the window names it. */
  async function saysRandomFive(picture) {
    const revision = revenue().project.revision;
    await waitForText(driver, '.notice', `revision ${revision}'s method as last saved: random selection of 5, 0 rules`);
    const rail = await textsMatching(driver, 'nav[aria-label="Quarrow stages"] button');
    assert.match(rail[1], /Random selection in force; change only what differs/i);
    await toStage(driver, 'Method & rules');
    await waitForHeading(driver, 'Method & rules');
    assert.equal(await field(driver, 'method').getAttribute('value'), 'random');
    assert.equal(await field(driver, 'sampleSize').getAttribute('value'), '5');
    assert.equal(await field(driver, 'seed').getAttribute('value'), seed);
    await waitForText(
      driver,
      'main p',
      `Revision ${revision} is reopened. The method saved for it: random selection of 5, seed ${seed}.`,
    );
    await screenshot(driver, picture);
  }

  /** Ends the page's process and waits for the window to load it again; answers the bars it showed. */
  async function crashThePage(watch) {
    const { pages } = watchRecord(watch.log);
    process.kill(pages.at(-1), 'SIGKILL');
    await waitUntil(() => watchRecord(watch.log).pages.length > pages.length, 20000, 'no page answered again');
    await waitUntil(
      () => readdirSync(watch.pictures).some((name) => name.endsWith('-reloaded.png')),
      20000,
      'the page loaded again was never pictured',
    );
    const { shown, program } = watchRecord(watch.log);
    const crashed = shown.find((line) => line.startsWith("The window's page crashed.")) ?? '';
    const reloaded = shown.find((line) => line.startsWith('The page was loaded again')) ?? '';
    // The driver went with the page: the program is ended, to be opened again on the file.
    process.kill(program, 'SIGKILL');
    await opened.close().catch(() => {});
    opened = null;
    return [crashed, reloaded];
  }

  it('finalises a random run of 5, reopens it and builds again on the method Stage 02 holds', async () => {
    opened = await openWindow({ dialogs: [`${downloads}/${ROAD_LEDGER.name}`], environment: ENVIRONMENT(home), storeRoot: home });
    driver = opened.driver;
    await openRevenueSection(driver, engagementFile, ROAD_LEDGER);
    await toStage(driver, 'Method & rules');
    await waitForHeading(driver, 'Method & rules');
    await chooseRandom(driver, '5', 'Five a side.');
    await press(driver, await buttonNamed(driver, 'Save method and continue'));
    await waitForHeading(driver, 'Build the populations and see the selections');
    await idle(driver);
    await buildBothSides(driver);
    await toStage(driver, 'Finalised run');
    await waitForHeading(driver, 'Finalise or reopen the paired run');
    await finaliseBothSides(driver, 'RUN-1');
    await reopenProject(driver, 'Late credit notes');

    await toStage(driver, 'Method & rules');
    await waitForHeading(driver, 'Method & rules');
    seed = await field(driver, 'seed').getAttribute('value');
    await waitForText(driver, 'main p', 'is reopened, on the method of the last finalised run as finalised: random selection of 5');
    await toStage(driver, 'Populations & preview');
    await buildBothSides(driver);
    await waitForText(driver, '.notice', 'Both sides computed with random selection');
    // The build stored the method it drew with beside the revision's project.
    const stored = revenue();
    assert.equal(stored.project.status, 'reopened');
    assert.deepEqual(stored.workingMethod?.samplingPlan.method, RANDOM_FIVE);
    assert.equal(stored.workingMethod?.samplingPlan.seed, seed);
    await screenshot(driver, '01-reopened-revision-built');

    // Nothing is held that the file does not: the close asks nothing.
    await askToClose(driver);
    await waitForProgramExit(driver);
  });

  it('after a relaunch, the notice, the rail, the field and the build all name random selection of 5', async () => {
    await opened.close();
    await relaunchOnRevenue();
    await saysRandomFive('02-relaunched-on-random-five');
    await toStage(driver, 'Populations & preview');
    await buildBothSides(driver);
    await waitForText(driver, '.notice', 'Both sides computed with random selection');
    assert.deepEqual(revenue().workingMethod?.samplingPlan.method, RANDOM_FIVE);
    await screenshot(driver, '03-relaunched-build-draws-random');
  });

  it('after a crash of the page, the method built with is the one restored, and the bars name the preview gone', async () => {
    // Finalised and reopened again: revision 3 is built on the method as finalised, untouched.
    await toStage(driver, 'Finalised run');
    await waitForHeading(driver, 'Finalise or reopen the paired run');
    await finaliseBothSides(driver, 'RUN-2');
    await reopenProject(driver, 'Further credit notes');
    await askToClose(driver);
    await waitForProgramExit(driver);
    await opened.close();

    const watch = pageWatch('reopened-method-crash');
    await relaunchOnRevenue({ args: ['--reload-stopped-page', ...watch.args] });
    await waitForText(
      driver,
      '.notice',
      `no method saved for revision ${revenue().project.revision} yet, so the last finalised run's: random selection of 5`,
    );
    await toStage(driver, 'Populations & preview');
    await buildBothSides(driver);
    assert.deepEqual(revenue().workingMethod?.samplingPlan.method, RANDOM_FIVE);
    for (const bar of await crashThePage(watch)) assert.match(bar, new RegExp(`${PREVIEW_GONE}: build both sides again`));

    await relaunchOnRevenue();
    await saysRandomFive('04-after-the-crash-random-five');
  });

  it('names no preview as gone with the page when an edit had set it aside', async () => {
    await askToClose(driver);
    await waitForProgramExit(driver);
    await opened.close();
    const watch = pageWatch('reopened-method-set-aside');
    await relaunchOnRevenue({ args: ['--reload-stopped-page', ...watch.args] });
    await toStage(driver, 'Populations & preview');
    await buildBothSides(driver);
    await toStage(driver, 'Method & rules');
    await waitForHeading(driver, 'Method & rules');
    await field(driver, 'approvedMethodologySource').sendKeys('Firm manual');
    await waitForText(driver, '.notice', 'The paired preview was set aside');
    await idle(driver);
    await screenshot(driver, '05-preview-set-aside-before-the-crash');
    for (const bar of await crashThePage(watch)) {
      assert.match(bar, /The method entries of Revenue .* went with the page/);
      assert.doesNotMatch(bar, /paired preview/);
    }
  });
});
