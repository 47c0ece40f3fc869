// A manual addition found and listed as the ledger line it is, walked in the real window by clicks
// and typing: on a ledger whose references hold the digits of a GL row ("INV-1020" beside row
// 102), searching "102" lists row 102 first; once added, the list says its row, date, reference
// and amount beside the unit id. Screenshots go under build/e2e-screens.
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { buttonNamed, press, toStage, waitForHeading, waitForText } from './support/actions.mjs';
import { openRevenueSection, saveMethodAndBuild } from './support/section.mjs';
import { ENVIRONMENT, newClient } from './support/client.mjs';
import { writeWorkbooks } from './support/ledgers.mjs';
import { openWindow, screenshot } from './support/window.mjs';

/**
 * Sixty sales on Revenue (4000) against receivables, referenced INV-1000 to INV-1059, then four
 * credit notes: the heading is row 1, so sale i is on GL row 2 + 2i and row 102 is INV-1050.
 * Text dates whose days are all at most 12, so the import asks which way they read.
 */
function salesRows() {
  const rows = [];
  for (let i = 0; i < 60; i += 1) {
    const date = `${String(1 + (i % 12)).padStart(2, '0')}/02/2026`;
    const amount = 1000 + 137.25 * i;
    rows.push([date, '4000', `Sale to customer ${i}`, `INV-${1000 + i}`, 0, amount]);
    rows.push([date, '1100', `Sale to customer ${i}`, `INV-${1000 + i}`, amount, 0]);
  }
  [250, 120.5, 310, 95.75].forEach((amount, at) => {
    const date = `${String(at + 3).padStart(2, '0')}/02/2026`;
    rows.push([date, '4000', `Credit note ${at + 1}`, `CN-${70 + at}`, amount, 0]);
    rows.push([date, '1100', `Credit note ${at + 1}`, `CN-${70 + at}`, 0, amount]);
  });
  return rows;
}

const LEDGER = {
  name: 'acme-gl-invoices.xlsx',
  sheet: 'GL',
  headings: ['Date', 'Account', 'Description', 'Reference', 'Debit', 'Credit'],
  realDates: false,
  rows: salesRows(),
};
// GL row 102: the 51st sale, dated 3 February, 1 000 + 137.25 × 50 on the credit side.
const ROW_102 = /^Row 102 · 2026-02-03 · INV-1050 · -?7 862\.50 · credits · Sale to customer 50$/;
const REASON = 'Disputed by the customer';

const client = newClient('manual');
const { home, engagementFile, downloads } = client;
writeWorkbooks(downloads, { ledgers: [LEDGER] });

/** The finder's listed units, as their buttons read, with the unit id each one carries. */
const listedUnits = (driver) =>
  driver.executeScript(
    `return [...document.querySelectorAll('main [role="group"][aria-label="Find a unit"] li button')]
       .map((button) => [button.textContent.trim(), button.title]);`,
  );

describe('a manual addition found by its GL row and listed as its line', () => {
  let opened;
  let driver;

  after(async () => {
    if (opened) await opened.close();
  });

  it('builds the revenue section of a ledger whose references hold the digits of row 102', async () => {
    opened = await openWindow({ dialogs: [join(downloads, LEDGER.name)], environment: ENVIRONMENT(home), storeRoot: home });
    driver = opened.driver;
    await openRevenueSection(driver, engagementFile, LEDGER);
    await saveMethodAndBuild(driver);
  });

  it('searching "102" lists GL row 102 first, then the references that hold 102', async () => {
    await toStage(driver, 'Method & rules');
    await waitForHeading(driver, 'Method & rules');
    const finder = await driver.findElement(By.css('main [role="group"][aria-label="Find a unit"]'));
    await finder.findElement(By.css('[name="unitSearch"]')).sendKeys('102');
    await waitForText(driver, 'main [role="group"][aria-label="Find a unit"] [role="status"]', '11 units match.');
    const listed = await listedUnits(driver);
    assert.match(listed[0][0], ROW_102);
    assert.deepEqual(
      // The rest in the build's own order.
      listed.slice(1).map(([label]) => label.split(' · ')[2]).sort(),
      Array.from({ length: 10 }, (_, at) => `INV-${1020 + at}`),
    );
    await driver.executeScript(
      `document.querySelector('main [role="group"][aria-label="Find a unit"]').scrollIntoView({ block: 'start' });
       // Clear of the notice that stays at the top of the window.
       window.scrollBy(0, -220);`,
    );
    await screenshot(driver, '01-row-102-first');
  });

  it('adds row 102, and the list shows its row, date, reference and amount beside its unit id', async () => {
    const [[, unitId]] = await listedUnits(driver);
    assert.equal(unitId.length, 64);
    const finder = await driver.findElement(By.css('main [role="group"][aria-label="Find a unit"]'));
    await press(driver, await finder.findElement(By.css('li button')));
    const manualForm = await driver.findElement(By.css('main form[aria-label="Manual addition"]'));
    assert.equal(await manualForm.findElement(By.css('[name="unitId"]')).getAttribute('value'), unitId);
    const chosen = await driver.findElement(By.css('main .chosen-unit')).getText();
    assert.match(chosen.replace(/^Chosen: /, ''), ROW_102);
    await driver.executeScript(`arguments[0].scrollIntoView({ block: 'center' });`, manualForm);
    await screenshot(driver, '02-chosen');
    await manualForm.findElement(By.css('[name="reason"]')).sendKeys(REASON);
    await press(driver, await buttonNamed(manualForm, 'Add manual item'));
    const item = 'main section[aria-labelledby="manual-heading"] li';
    await waitForText(driver, item, `${unitId}: ${REASON}`);
    const line = await driver.findElement(By.css(`${item} .manual-line`)).getText();
    assert.match(line, ROW_102);
    await driver.executeScript(`document.querySelector(arguments[0]).scrollIntoView({ block: 'center' });`, item);
    await screenshot(driver, '03-added-as-its-line');
  });

  it('builds both sides again with the item added', async () => {
    await saveMethodAndBuild(driver);
  });
});
