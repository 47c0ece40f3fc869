// What a step says is what happened, in the real window: the engagement's details updated while its
// file cannot be written (its folder replaced by a file) say only that they were not saved and that
// the window holds them, and are saved by the next update once the folder is back; and on a tall
// export stage, the export button pressed the moment the search is cleared, while the tables are
// still catching up, starts the export: the button stays under the pointer while every row comes
// back above it.
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  field,
  idle,
  press,
  retype,
  toStage,
  waitForButton,
  waitForHeading,
  waitForText,
  waitToShow,
  waitUpTo,
} from './support/actions.mjs';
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
import { openWindow, screenshot, textsMatching } from './support/window.mjs';

const NOT_SAVED = 'The revised engagement details were not saved to the engagement file; this window still holds them.';

describe('an update whose engagement file cannot be written', () => {
  const client = newClient('unwritable');
  const { home, folder, engagementFile } = client;
  const aside = `${folder}.aside`;
  let opened;
  let driver;

  after(async () => {
    if (opened) await opened.close();
  });

  it('creates the engagement in its client folder', async () => {
    opened = await openWindow({ environment: ENVIRONMENT(home), storeRoot: home });
    driver = opened.driver;
    await waitForHeading(driver, 'Start with the engagement');
    await typeNewEngagement(driver, PREPARER, { overall: '100 000.00', performance: '75 000.00' });
    await createEngagement(driver, engagementFile);
  });

  it('says only that the details were not saved, and what the window holds, when the folder is a file', async () => {
    renameSync(folder, aside);
    writeFileSync(folder, 'a file where the client folder was');
    await retype(field(driver, 'reviewer'), 'Kim Reviewer');
    await press(driver, await waitForButton(driver, 'Update engagement details'));
    await waitForText(driver, 'main [role="alert"]', NOT_SAVED);
    await idle(driver);
    const notices = await textsMatching(driver, 'main .notice-region');
    assert.ok(!notices.some((text) => text.includes('updated')), `a notice reads ${JSON.stringify(notices)}`);
    assert.equal(JSON.parse(readFileSync(join(aside, 'audit-engagement.json'), 'utf8')).details.reviewer, null);
    assert.equal(await field(driver, 'reviewer').getAttribute('value'), 'Kim Reviewer');
    await screenshot(driver, 'step-outcome-01-not-saved');
  });

  it('saves the details held with the next update once the folder is back', async () => {
    rmSync(folder);
    renameSync(aside, folder);
    await retype(field(driver, 'reviewer'), 'Kim A. Reviewer');
    await press(driver, await waitForButton(driver, 'Update engagement details'));
    await waitForText(driver, '.notice', 'Engagement updated.');
    await idle(driver);
    assert.deepEqual(await textsMatching(driver, 'main [role="alert"]'), []);
    assert.equal(JSON.parse(readFileSync(engagementFile, 'utf8')).details.reviewer, 'Kim A. Reviewer');
  });
});

describe('the export pressed the moment the search is cleared', () => {
  const client = newClient('export-press');
  const { home, engagementFile, downloads } = client;
  const LEDGER = largeLedger(6000, 2000);
  writeWorkbooks(downloads, { ledgers: [LEDGER] });
  const paper = join(home, 'Documents', 'revenue-pressed.xlsx');
  let opened;
  let driver;

  after(async () => {
    if (opened) await opened.close();
  });

  it('finalises a large section', async () => {
    opened = await openWindow({
      dialogs: [join(downloads, LEDGER.name), paper],
      environment: ENVIRONMENT(home),
      storeRoot: home,
    });
    driver = opened.driver;
    waitUpTo(driver, 120000);
    await waitForHeading(driver, 'Start with the engagement');
    await typeNewEngagement(driver, PREPARER, { overall: '100 000.00', performance: '75 000.00' });
    await createEngagement(driver, engagementFile);
    await importLedgerDayFirst(driver, LEDGER);
    await addAndOpenSection(driver, 'Revenue', 'Revenue occurred');
    await scopeAndGrade(driver, ['4000']);
    await saveMethodAndBuild(driver);
    await toStage(driver, 'Finalised run');
    await waitForHeading(driver, 'Finalise or reopen the paired run');
    await finaliseBothSides(driver, 'FY2026-REV');
  });

  it('starts the export however far the tables have caught up', async () => {
    await toStage(driver, 'Export');
    await waitForHeading(driver, 'Export the finalised testing workbook');
    const search = await field(driver, 'sampleSearch');
    const rows = () => driver.executeScript("return document.querySelectorAll('main table tbody tr').length;");
    const every = await rows();
    const reference = await driver.executeScript(
      `for (const cell of document.querySelectorAll('main table tbody td')) {
         const text = cell.textContent.trim();
         if (/^INV-\\d+$/.test(text)) return text;
       }
       return null;`,
    );
    assert.ok(reference, 'no selected item carries an invoice reference');
    assert.ok(every > 20, `only ${every} selected items: clearing the search moves nothing`);
    await retype(search, reference);
    await driver.wait(
      async () => (await rows()) <= 2,
      20000,
      'the tables never narrowed to the item searched for',
    );
    // The pointer rests on the button under the narrowed tables; the search is cleared as its own
    // clear control does it (no caret scrolls the field back into view), every row comes back
    // above the button, and the user presses where the pointer is.
    const button = await waitForButton(driver, 'Choose new export file');
    await driver.executeScript("arguments[0].scrollIntoView({ block: 'center' });", button);
    await driver.actions({ async: true }).move({ origin: button }).perform();
    await driver.executeScript(
      `const [search] = arguments;
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(search, '');
       search.dispatchEvent(new Event('input', { bubbles: true }));`,
      search,
    );
    await driver.wait(
      async () => (await rows()) === every,
      20000,
      'the tables never came back in full',
    );
    await driver.actions({ async: true }).press().release().perform();
    await waitForText(
      driver,
      '.notice',
      `Exported a new workbook to ${paper}. The JSON packet sits beside it. The source workbook was not overwritten.`,
    );
    await idle(driver);
    assert.ok(existsSync(paper));
    await waitToShow(driver, 'The samples this export carries');
    await screenshot(driver, 'step-outcome-02-exported');
  });
});
