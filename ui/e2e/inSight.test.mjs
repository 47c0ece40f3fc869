// Every step's confirmation is seen where the user is, in the real window at its own size: the
// engagement's details updated with its button scrolled to the middle of the window, a large
// section's judgement saved and its working paper exported from the foot of a tall export stage.
// After each, the notice lies inside the window below the header, nothing covers it, its region
// is announced politely, and the button pressed has not moved in the window.
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { idle, retype, toStage, waitForButton, waitForHeading, waitForText, waitUpTo } from './support/actions.mjs';
import { ENVIRONMENT, PREPARER, newClient } from './support/client.mjs';
import { largeLedger, writeWorkbooks } from './support/ledgers.mjs';
import {
  addAndOpenSection,
  createEngagement,
  finaliseBothSides,
  importLedgerDayFirst,
  saveMethodAndBuild,
  scopeAndGrade,
  typeNewEngagement,
} from './support/section.mjs';
import { openWindow, screenshot } from './support/window.mjs';

const client = newClient('in-sight');
const { home, engagementFile, downloads } = client;
const LEDGER = largeLedger(6000, 2000);
writeWorkbooks(downloads, { ledgers: [LEDGER] });
const ledgerFile = join(downloads, LEDGER.name);
const paper = join(home, 'Documents', 'revenue-large.xlsx');

/** Where the notice lies in the window, what it shows, and whether anything covers its middle. */
function noticeBox(driver) {
  return driver.executeScript(`
    const notice = document.querySelector('main .notice-region .notice');
    if (notice === null) return null;
    const box = notice.getBoundingClientRect();
    const header = document.querySelector('.app-header').getBoundingClientRect();
    const middle = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    const region = notice.closest('[role="status"]');
    return {
      top: box.top, bottom: box.bottom, left: box.left, right: box.right,
      headerBottom: header.bottom, width: innerWidth, height: innerHeight,
      uncovered: middle !== null && notice.contains(middle),
      live: region === null ? null : region.getAttribute('role'),
      text: notice.innerText,
    };`);
}

/**
 * Scrolls the button `name` to the middle of the window, presses it and awaits `result`; answers
 * where the button lay in the window before and after, and how far down the page it sits.
 */
async function pressWhereItIs(driver, name, result) {
  const button = await waitForButton(driver, name);
  await driver.executeScript("arguments[0].scrollIntoView({ block: 'center' });", button);
  const where = () =>
    driver.executeScript(
      `const button = [...document.querySelectorAll('main button')].find((b) => b.textContent.trim() === arguments[0]);
       return [button.getBoundingClientRect().top, scrollY];`,
      name,
    );
  const [before, down] = await where();
  await button.click();
  await result();
  await idle(driver);
  const [after] = await where();
  return { before, after, down };
}

/** The notice showing `text` lies in the window, below the header and uncovered. */
async function assertNoticeInSight(driver, text) {
  const box = await noticeBox(driver);
  assert.ok(box !== null, 'no notice shows');
  assert.ok(box.text.includes(text), `the notice reads ${JSON.stringify(box.text)}`);
  const where = JSON.stringify(box);
  assert.ok(box.top >= box.headerBottom - 0.5, `the notice lies under the header: ${where}`);
  assert.ok(box.bottom <= box.height && box.left >= 0 && box.right <= box.width, `the notice lies outside the window: ${where}`);
  assert.ok(box.uncovered, `something covers the notice: ${where}`);
  assert.equal(box.live, 'status');
}

describe('a step’s confirmation, seen where the user is', () => {
  let opened;
  let driver;

  after(async () => {
    if (opened) await opened.close();
  });

  it('opens at the window’s own size', async () => {
    opened = await openWindow({ dialogs: [ledgerFile, paper], environment: ENVIRONMENT(home), storeRoot: home });
    driver = opened.driver;
    waitUpTo(driver, 120000);
    await waitForHeading(driver, 'Start with the engagement');
    const [width, height] = await driver.executeScript('return [innerWidth, innerHeight];');
    // The configured window is 1 180 × 760; the page's viewport is that, less nothing the shell adds.
    assert.ok(width <= 1180 && height <= 760, `the viewport is ${width} × ${height}`);
  });

  it('shows "Engagement updated." in sight after the details are updated', async () => {
    await typeNewEngagement(driver, PREPARER, { overall: '100 000.00', performance: '75 000.00' });
    await createEngagement(driver, engagementFile);
    await retype(await driver.findElement({ css: 'main [name="reviewer"]' }), 'Kim Reviewer');
    const place = await pressWhereItIs(driver, 'Update engagement details', () =>
      waitForText(driver, '.notice', 'Engagement updated.'),
    );
    await assertNoticeInSight(driver, 'Engagement updated.');
    assert.equal(place.after, place.before, 'the page moved');
    await screenshot(driver, '01-engagement-updated');
  });

  it('shows the saved judgement in sight on a large section', async () => {
    await importLedgerDayFirst(driver, LEDGER);
    await addAndOpenSection(driver, 'Revenue', 'Revenue occurred');
    await scopeAndGrade(driver, ['4000']);
    await assertNoticeInSight(driver, 'Judgement and project details saved.');
    const scrolled = await driver.executeScript('return scrollY;');
    assert.ok(scrolled > 0, 'the judgement’s button sat in the first screen; nothing was out of sight');
    await screenshot(driver, '02-judgement-saved');
  });

  it('shows the export’s confirmation in sight at the foot of a tall export stage', async () => {
    await saveMethodAndBuild(driver);
    await toStage(driver, 'Finalised run');
    await waitForHeading(driver, 'Finalise or reopen the paired run');
    await finaliseBothSides(driver, 'FY2026-REV');
    await toStage(driver, 'Export');
    await waitForHeading(driver, 'Export the finalised testing workbook');
    const tall = await driver.executeScript('return document.documentElement.scrollHeight / innerHeight;');
    assert.ok(tall > 4, `the export stage is only ${tall} windows tall`);
    const confirmation = `Exported a new workbook to ${paper}. The JSON packet sits beside it. The source workbook was not overwritten.`;
    const place = await pressWhereItIs(driver, 'Choose new export file', () =>
      waitForText(driver, '.notice', confirmation),
    );
    assert.ok(place.down > 2000, `the export button sat ${place.down} px down`);
    assert.equal(place.after, place.before, 'the page moved');
    await assertNoticeInSight(driver, confirmation);
    await screenshot(driver, '03-exported');
  });
});
