// The first two stages of a section in the real window, tried as a new user would by clicks and
// typing: the accounts ticked off the imported ledger and typed in, an assertion graded with its
// interval shown live, the judgement saved into the engagement file; then the method stage with a
// rule refused, added and removed, and the method saved on to the populations stage. Screenshots
// of each view go under build/e2e-screens.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { By } from 'selenium-webdriver';
import {
  STEP,
  buttonNamed,
  field,
  focused,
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
import { ENVIRONMENT, newClient } from './support/client.mjs';
import { EITHER_WAY, writeLedgers } from './support/ledgers.mjs';
import { openWindow, screenshot, textsMatching } from './support/window.mjs';

/** A client whose shared paper sets a performance materiality of 278, and a ledger in Downloads. */
function stagesClient() {
  const client = newClient('stages', { overall: 1000, performance: 278 });
  return { ...client, ledgers: writeLedgers(client.downloads) };
}

const READOUT = 'main [aria-label="Derived sampling plan"]';
const stored = (client) => JSON.parse(readFileSync(client.engagementFile, 'utf8'));

describe('a section’s scope, judgement and method', () => {
  const client = stagesClient();
  let opened;
  let driver;

  before(async () => {
    opened = await openWindow({
      dialogs: [client.ledgers.eitherWay],
      environment: ENVIRONMENT(client.home),
      storeRoot: client.home,
    });
    driver = opened.driver;
  });

  after(async () => {
    if (opened) await opened.close();
  });

  it('imports the ledger and opens a new section on its scope stage', async () => {
    await waitForHeading(driver, 'Acme Ltd');
    await idle(driver);
    await (await waitForButton(driver, 'Import GL')).click();
    await (await waitForButton(driver, 'Day first (South African ledgers)')).click();
    await waitToShow(driver, `Imported ${EITHER_WAY.name}: ${EITHER_WAY.rows.length} rows across 2 accounts.`);
    await idle(driver);

    await field(driver, 'accountName').sendKeys('Revenue');
    await field(driver, 'auditObjective').sendKeys('Revenue occurred');
    await press(driver, await buttonNamed(driver, 'Add account'));
    await waitForText(driver, '.notice', 'Revenue added. Open it to import and sample.');
    await idle(driver);
    await press(driver, await buttonNamed(driver, 'Open Revenue'));
    await waitForHeading(driver, 'Which accounts, and how risky');
    await idle(driver);
    const rail = await textsMatching(driver, 'nav[aria-label="Quarrow stages"] button');
    assert.equal(rail.length, 5);
    assert.match(rail[0], /01[\s\S]*Scope & risk[\s\S]*Ready/i);
    assert.match(rail[3], /04[\s\S]*Finalised run[\s\S]*Locked/i);
    await waitToShow(driver, 'Specific materiality is the figure that divides into the sampling interval, so it is the number that decides how many items you test. Change it on the engagement, not here.');
  });

  it('ticks one account off the ledger, adds one typed and names the one the ledger lacks', async () => {
    await press(driver, await labelled(driver, 'Include 4000'));
    await retype(field(driver, 'codeEntry'), '1100; 9999');
    await press(driver, await buttonNamed(driver, 'Add codes'));
    await waitForText(
      driver,
      'main [role="alert"]',
      'The imported ledger carries no account code 9999. Check the code against the table below.',
    );
    await waitForText(driver, '.notice', '1 account ticked for this section.');
    assert.equal(await labelled(driver, 'Include 1100').isSelected(), true);
    assert.equal(await labelled(driver, 'Include 4000').isSelected(), true);
    await screenshot(driver, '01-accounts-ticked');
  });

  it('grades one assertion and shows the factor, the interval and that the size needs a population', async () => {
    await press(driver, await labelled(driver, 'Test Existence and occurrence'));
    await driver.wait(async () => (await tiles(driver, READOUT))['Sampling interval'] !== undefined, STEP, 'no readout');
    const readout = await tiles(driver, READOUT);
    assert.equal(readout['Overall risk factor'], '2.78');
    assert.equal(readout['Sampling interval'], '100.00');
    assert.equal(readout['Sample size'], 'Needs a population');
    await screenshot(driver, '02-judgement-graded');
  });

  it('saves the judgement into the section and the engagement file', async () => {
    await press(driver, await buttonNamed(driver, 'Save judgement and details'));
    await idle(driver);
    await driver.wait(
      () => stored(client).accounts[0].judgements.length === 1,
      STEP,
      'the judgement never reached the engagement file',
    );
    const account = stored(client).accounts[0];
    assert.deepEqual(account.judgements, [
      { assertion: 'existence_and_occurrence', rmm: 'high', assuranceObtained: 'none' },
    ]);
    assert.deepEqual(account.project.engagement.judgements, account.judgements);
    // Synchronised with the engagement, then its details updated.
    assert.deepEqual(
      account.project.history.map((event) => event.kind),
      ['created', 'details_updated', 'details_updated'],
    );
    await screenshot(driver, '03-judgement-saved');
  });

  it('moves to the method stage, prefilled, with the focus on its heading', async () => {
    await toStage(driver, 'Method & rules');
    await waitForHeading(driver, 'Method & rules');
    const [tag, text] = await focused(driver);
    assert.deepEqual([tag, text], ['H2', 'Method & rules']);
    assert.equal(await field(driver, 'assessedRiskLevel').getAttribute('value'), 'Per the assertion grid');
    await screenshot(driver, '04-method-stage');
  });

  it('refuses a rule with an unreadable threshold, adds it once mended, refuses its id again and removes it', async () => {
    await retype(field(driver, 'ruleId'), 'big-items');
    await retype(field(driver, 'name'), 'Big items');
    await retype(field(driver, 'purpose'), 'Every item above the threshold is looked at.');
    await retype(field(driver, 'parameter'), 'ten thousand');
    await press(driver, await buttonNamed(driver, 'Add rule'));
    await waitForText(driver, 'main [role="alert"]', 'Absolute threshold must be an amount, for example 10 000.00.');
    assert.equal((await focused(driver))[2], 'parameter');
    assert.equal(await field(driver, 'ruleId').getAttribute('value'), 'big-items');
    await screenshot(driver, '05-rule-refused');

    await retype(field(driver, 'parameter'), 'R 10 000,00');
    await press(driver, await buttonNamed(driver, 'Add rule'));
    await waitForText(driver, 'main table', 'Big items');
    assert.equal(await field(driver, 'ruleId').getAttribute('value'), '');

    await retype(field(driver, 'ruleId'), 'big-items');
    await retype(field(driver, 'name'), 'Big items again');
    await retype(field(driver, 'purpose'), 'The same rule twice.');
    await press(driver, await buttonNamed(driver, 'Add rule'));
    await waitForText(driver, 'main [role="alert"]', "Rule ID 'big-items' is already used in this section.");
    await screenshot(driver, '06-rule-repeated');

    await press(driver, await buttonNamed(driver, 'Remove rule big-items'));
    await driver.wait(
      async () => (await driver.findElements(By.css('main [aria-label="Remove rule big-items"]'))).length === 0,
      STEP,
      'the rule stayed after Remove',
    );
  });

  it('saves the method with a drawn seed and moves on to the populations stage', async () => {
    await press(driver, await buttonNamed(driver, 'Save method and continue'));
    await waitForText(driver, '.notice', 'Method kept for this section in this window until the run is finalised. Build the populations to see both sides.');
    await waitForHeading(driver, 'Build the populations and see the selections');
    await idle(driver);
    await toStage(driver, 'Method & rules');
    await waitForHeading(driver, 'Method & rules');
    assert.match(await field(driver, 'seed').getAttribute('value'), /^[0-9a-f]{64}$/);
    await screenshot(driver, '07-method-saved');
  });

  it('shows the locked panel for a stage not yet reached', async () => {
    await toStage(driver, 'Finalised run');
    await waitForHeading(driver, 'Finalised run');
    await waitToShow(driver, 'Complete the preceding stage first.');
    await screenshot(driver, '08-locked-stage');
  });
});
