// A new user's road through the real window: the welcome view of a client without papers, the
// engagement typed in and saved into the client's folder, a section added and opened, and the
// engagement found again at the next launch; and a launch that creates the engagement from the
// shared client paper. Screenshots of each view go under build/e2e-screens.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, realpathSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { By, Key, until } from 'selenium-webdriver';
import { ENVIRONMENT, clientFolder } from './support/client.mjs';
import { buttonNamed, field, heading, idle, retype, waitForText } from './support/actions.mjs';
import { openWindow, screenshot } from './support/window.mjs';

const newHome = () => realpathSync(mkdtempSync(join(tmpdir(), 'quarrow-e2e-screens-')));

/** Waits until the launch has answered without a client: the welcome buttons are enabled. */
async function welcomeReady(driver) {
  await driver.wait(async () => {
    // Read in the page in one step, as the launch may render the buttons again meanwhile.
    return driver.executeScript(
      "const buttons = document.querySelectorAll('main .welcome button'); return buttons.length === 2 && Array.from(buttons).every((b) => !b.disabled);",
    );
  }, 10000, 'the welcome buttons never became enabled');
}

/** The stored engagement, once the file holds `predicate`. */
async function fileWhere(driver, path, predicate) {
  let stored = null;
  await driver.wait(() => {
    if (!existsSync(path)) return false;
    stored = JSON.parse(readFileSync(path, 'utf8'));
    return predicate(stored);
  }, 10000, `the file at ${path} never matched`);
  return stored;
}

describe('a new user in an empty client folder', () => {
  const home = newHome();
  const engagementFile = join(clientFolder(home), 'audit-engagement.json');
  let opened;
  let driver;

  before(async () => {
    opened = await openWindow({ environment: ENVIRONMENT(home), storeRoot: home });
    driver = opened.driver;
  });

  after(async () => {
    if (opened) await opened.close();
  });

  it('starts on the welcome view', async () => {
    await welcomeReady(driver);
    assert.equal(await heading(driver), 'Start with the engagement');
    assert.equal(await buttonNamed(driver, 'Open an existing engagement').isEnabled(), true);
    await screenshot(driver, '01-welcome');
  });

  it('refuses a year end and an amount it cannot read, under their fields', async () => {
    await buttonNamed(driver, 'Create a new engagement').click();
    await driver.wait(async () => (await heading(driver)) === 'Start a new engagement', 5000);
    assert.equal(await driver.switchTo().activeElement().getText(), 'Start a new engagement');
    await screenshot(driver, '02-new-engagement');

    await field(driver, 'entityName').sendKeys('Acme Ltd');
    await field(driver, 'engagementReference').sendKeys('ACME-26');
    await field(driver, 'preparer').sendKeys('JS');
    await field(driver, 'financialYearEnd').sendKeys('28/02/2026');
    await field(driver, 'overallMateriality').sendKeys('100000', Key.TAB);
    await field(driver, 'performanceMateriality').sendKeys('75k', Key.TAB);
    await buttonNamed(driver, 'Create engagement').click();
    await waitForText(driver, '.field-message', 'Financial year end must be a date written yyyy-mm-dd');
    assert.equal(await field(driver, 'financialYearEnd').getAttribute('aria-invalid'), 'true');
    assert.equal(await driver.switchTo().activeElement().getAttribute('name'), 'financialYearEnd');
    const messages = await driver.findElements(By.css('.field-message'));
    assert.deepEqual(await Promise.all(messages.map((m) => m.getText())), [
      'Financial year end must be a date written yyyy-mm-dd, for example 2025-02-28.',
      'Performance materiality must be an amount, for example 75 000.00 or 75,000.00.',
    ]);
    await screenshot(driver, '03-details-refused');
    assert.equal(existsSync(engagementFile), false);
  });

  it('creates the engagement with a date from the calendar and saves it into the client folder', async () => {
    await retype(field(driver, 'financialYearEnd'), '');
    await buttonNamed(driver, 'Open calendar').click();
    const day = await driver.wait(until.elementLocated(By.xpath('//div[@role="dialog"]//button[normalize-space(.)="28"]')), 5000);
    await screenshot(driver, '04-calendar');
    await day.click();
    const chosen = await field(driver, 'financialYearEnd').getAttribute('value');
    assert.match(chosen, /^\d{4}-\d{2}-28$/);
    const performance = field(driver, 'performanceMateriality');
    await retype(performance, '75,000.00', Key.TAB);
    assert.equal(await performance.getAttribute('value'), 'R 75,000.00');
    await screenshot(driver, '05-details-typed');

    await buttonNamed(driver, 'Create engagement').click();
    await waitForText(driver, '.engagement-status', engagementFile);
    assert.equal(await heading(driver), 'Acme Ltd');
    const stored = await fileWhere(driver, engagementFile, () => true);
    assert.equal(stored.details.performanceMateriality, '75000.00');
    assert.equal(stored.details.financialYearEnd, chosen);
    await waitForText(driver, '.notice', 'Engagement created. Add the accounts you intend to test.');
    await screenshot(driver, '06-engagement-created');
  });

  it('adds a section, refuses a name whose id is taken, and keeps both in the file', async () => {
    await field(driver, 'accountName').sendKeys('Sales other');
    await field(driver, 'auditObjective').sendKeys('Sales occurred');
    await buttonNamed(driver, 'Add account').click();
    await waitForText(driver, '.notice', 'Sales other added. Open it to import and sample.');
    assert.equal(await field(driver, 'accountName').getAttribute('value'), '');

    await field(driver, 'accountName').sendKeys('Sales & other');
    await field(driver, 'auditObjective').sendKeys('Other sales occurred');
    await buttonNamed(driver, 'Add account').click();
    await waitForText(driver, '.field-message', "which 'Sales other' already has");
    assert.equal(await field(driver, 'accountName').getAttribute('value'), 'Sales & other');
    await screenshot(driver, '07-section-refused');

    await retype(field(driver, 'accountName'), 'Revenue');
    await buttonNamed(driver, 'Add account').click();
    await waitForText(driver, '.notice', 'Revenue added. Open it to import and sample.');
    await idle(driver);
    const stored = await fileWhere(driver, engagementFile, (e) => e.accounts.length === 2);
    assert.deepEqual(
      stored.accounts.map((a) => a.accountId),
      ['acc-sales-other', 'acc-revenue'],
    );
    await screenshot(driver, '08-sections');
  });

  it('edits a section’s working paper details', async () => {
    await buttonNamed(driver, 'Edit Revenue').click();
    const form = 'form[aria-label="Working paper details for Revenue"]';
    await driver.wait(until.elementLocated(By.css(form)), 5000);
    // Read in the page in one step: the view may render the form again between a find and a read.
    await driver.wait(
      async () => (await driver.executeScript('return document.activeElement.getAttribute("name");')) === 'samplingUnitDescription',
      5000,
    );
    await driver.findElement(By.css(`${form} [name="misstatementDefinition"]`)).sendKeys('Any overstatement');
    await screenshot(driver, '09-section-form');
    await buttonNamed(driver, 'Save working paper details').click();
    // Counted in the page in one step: the driver's own find can meet the form as it goes.
    await driver.wait(
      async () => (await driver.executeScript('return document.querySelectorAll(arguments[0]).length;', 'form[aria-label^="Working paper"]')) === 0,
      5000,
    );
    await driver.wait(
      async () => (await driver.executeScript('return document.activeElement.getAttribute("aria-label");')) === 'Edit Revenue',
      5000,
    );
    await fileWhere(driver, engagementFile, (e) => e.accounts[1].misstatementDefinition === 'Any overstatement');
  });

  it('opens a section, storing its new project in the file', async () => {
    await buttonNamed(driver, 'Open Revenue').click();
    await driver.wait(async () => (await heading(driver)) === 'Which accounts, and how risky', 10000);
    await idle(driver);
    await screenshot(driver, '10-section-opened');
    const stored = await fileWhere(driver, engagementFile, (e) => e.accounts[1].project !== undefined);
    assert.equal(stored.accounts[1].project.projectId, 'acc-revenue');
    assert.match(await driver.findElement(By.css('header')).getText(), /revision 1/);
    await buttonNamed(driver, 'Engagement').click();
    await driver.wait(async () => (await heading(driver)) === 'Acme Ltd', 5000);
    await screenshot(driver, '11-back-to-engagement');
  });

  it('adds sections named in Japanese and Arabic, each under an id of its own, and refuses one named again', async () => {
    const names = ['売上高', '売掛金', 'المبيعات'];
    for (const name of names) {
      await retype(field(driver, 'accountName'), name);
      await retype(field(driver, 'auditObjective'), 'Occurrence');
      await buttonNamed(driver, 'Add account').click();
      await waitForText(driver, '.notice', `${name} added. Open it to import and sample.`);
      await idle(driver);
    }
    const stored = await fileWhere(driver, engagementFile, (e) => e.accounts.length === 5);
    assert.deepEqual(
      stored.accounts.slice(2).map((a) => [a.accountId, a.accountName]),
      [
        ['acc-売上高', '売上高'],
        ['acc-売掛金', '売掛金'],
        ['acc-المبيعات', 'المبيعات'],
      ],
    );
    await retype(field(driver, 'accountName'), ' 売上高 ');
    await retype(field(driver, 'auditObjective'), 'Occurrence');
    await buttonNamed(driver, 'Add account').click();
    await waitForText(driver, '.field-message', "gives the section id acc-売上高, which '売上高' already has");
    await screenshot(driver, '11a-sections-in-other-scripts');
    assert.equal((await fileWhere(driver, engagementFile, () => true)).accounts.length, 5);
  });
});

describe('the next launch for the same client', () => {
  const home = newHome();
  let opened;

  after(async () => {
    if (opened) await opened.close();
  });

  it('opens the engagement the first window saved', async () => {
    const folder = clientFolder(home);
    mkdirSync(folder, { recursive: true });
    const first = await openWindow({ environment: ENVIRONMENT(home), storeRoot: home });
    try {
      const driver = first.driver;
      await welcomeReady(driver);
      await buttonNamed(driver, 'Create a new engagement').click();
      await field(driver, 'entityName').sendKeys('Acme Ltd');
      await field(driver, 'engagementReference').sendKeys('ACME-26');
      await field(driver, 'preparer').sendKeys('JS');
      await field(driver, 'financialYearEnd').sendKeys('2026-02-28');
      await field(driver, 'overallMateriality').sendKeys('100000', Key.TAB);
      await field(driver, 'performanceMateriality').sendKeys('75000', Key.TAB);
      await buttonNamed(driver, 'Create engagement').click();
      await waitForText(driver, '.engagement-status', 'audit-engagement.json');
      await field(driver, 'accountName').sendKeys('Revenue');
      await field(driver, 'auditObjective').sendKeys('Revenue occurred');
      await buttonNamed(driver, 'Add account').click();
      await fileWhere(driver, join(folder, 'audit-engagement.json'), (e) => e.accounts.length === 1);
    } finally {
      await first.close();
    }

    opened = await openWindow({ environment: ENVIRONMENT(home), storeRoot: home });
    const driver = opened.driver;
    await driver.wait(async () => (await heading(driver)) === 'Acme Ltd', 10000);
    await waitForText(driver, '.notice', 'Opened this client from the Zelvik folder.');
    assert.equal(await buttonNamed(driver, 'Open Revenue').isEnabled(), true);
    await screenshot(driver, '12-reopened');
  });
});

describe('a launch from a client folder holding the shared client paper', () => {
  const home = newHome();
  let opened;

  before(async () => {
    const folder = clientFolder(home);
    mkdirSync(folder, { recursive: true });
    writeFileSync(
      join(folder, 'engagement.json'),
      JSON.stringify({
        clientName: 'Acme Ltd',
        yearEnd: '2026-02-28',
        materiality: { overall: 100000, performance: 'R 75,000.00' },
        preparer: { initials: 'JS' },
      }),
    );
    opened = await openWindow({ environment: ENVIRONMENT(home), storeRoot: home });
  });

  after(async () => {
    if (opened) await opened.close();
  });

  it('opens the new engagement with the creation notice', async () => {
    const driver = opened.driver;
    await driver.wait(async () => (await heading(driver)) === 'Acme Ltd', 10000);
    await waitForText(driver, '.notice', 'Opened this client from the Zelvik folder. Import cleaned-gl.interchange.json next.');
    assert.equal(await field(driver, 'performanceMateriality').getAttribute('value'), 'R 75,000.00');
    await waitForText(driver, '.engagement-status', join(clientFolder(home), 'audit-engagement.json'));
    await screenshot(driver, '13-launched-from-paper');
  });
});
