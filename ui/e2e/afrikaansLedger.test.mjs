// A South African ledger report imported in the real window as a new user would: amounts written
// "23 758,02" (a space, a no-break space or a narrow no-break space grouping the thousands, a
// decimal comma), balance lines that open each account, Afrikaans totals, page titles repeated
// mid-sheet and "History Balance:" lines. It imports with no question; the notice counts the
// postings apart from the rows set aside, and the card says why each blocked row was not read.
// The workbook is written by python3-openpyxl through the native tests' own fixture script.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, renameSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { By } from 'selenium-webdriver';
import { ENVIRONMENT, PREPARER, newClient } from './support/client.mjs';
import { STEP, buttonNamed, idle, press, waitToShow } from './support/actions.mjs';
import { openWindow, screenshot } from './support/window.mjs';

const FIXTURE_SCRIPT = resolve(dirname(fileURLToPath(import.meta.url)), '../../tests/fixtures/make_afrikaans_ledger.py');
const NAME = 'grootboek.xlsx';

/** The client with the shared paper, and the ledger report in the user's Downloads. */
function afrikaansClient() {
  const client = newClient('afrikaans-ledger', { overall: 100000, performance: 75000 });
  execFileSync('/usr/bin/python3', [FIXTURE_SCRIPT, client.downloads]);
  const ledger = join(client.downloads, NAME);
  renameSync(join(client.downloads, 'afrikaans_ledger.xlsx'), ledger);
  return { ...client, ledger };
}

/** Waits until the launch from the paper has created and saved the engagement, and nothing runs. */
async function engagementOpened(driver, client) {
  await driver.wait(
    async () =>
      (await driver.executeScript("const h = document.querySelector('main h2'); return h ? h.innerText : null;")) ===
      'Acme Ltd',
    STEP,
  );
  await idle(driver);
  await driver.wait(() => existsSync(client.engagementFile), STEP);
}

describe('a South African ledger report with space-grouped amounts', () => {
  const client = afrikaansClient();
  let opened;
  let driver;

  before(async () => {
    opened = await openWindow({
      dialogs: [client.ledger],
      environment: ENVIRONMENT(client.home),
      storeRoot: client.home,
    });
    driver = opened.driver;
  });

  after(async () => {
    if (opened) await opened.close();
  });

  it('imports without a question, counting the postings apart from the rows set aside', async () => {
    await engagementOpened(driver, client);
    await buttonNamed(driver, 'Import GL').click();
    await waitToShow(
      driver,
      `Imported ${NAME}: 7 rows across 2 accounts; 2 balances brought forward, 3 totals and 2 closing balances set aside; 2 rows could not be read.`,
    );
    await waitToShow(
      driver,
      `${NAME} — 7 rows across 2 accounts; 2 balances brought forward, 3 totals and 2 closing balances set aside; 2 rows could not be read · imported by ${PREPARER}`,
    );
    await idle(driver);
  });

  it('names each cause of the blocked rows, and how the amounts were read', async () => {
    await waitToShow(
      driver,
      '2 rows could not be read and will not be sampled: 1 has no amount, 1 has an amount that could not be read, 1 has a date that could not be read.',
    );
    const summary = await driver.findElement(
      By.xpath("//main//details/summary[starts-with(normalize-space(.), 'How this file was read')]"),
    );
    await press(driver, summary);
    await waitToShow(
      driver,
      'Amounts use a comma decimal with a space grouping the thousands, proven against 13 amount cells.',
    );
    await idle(driver);
    await screenshot(driver, 'afrikaans-ledger-card');

    const ledger = JSON.parse(readFileSync(client.ledgerFile, 'utf8'));
    const byRow = new Map(
      ledger.accepted.import.rows.map((row) => [row.identity.originalRowNumber, row.classification]),
    );
    // The postings grouped by a plain, a no-break and a narrow no-break space all read.
    for (const row of [5, 6, 7, 8, 13, 14, 15]) assert.equal(byRow.get(row), 'ready', `row ${row}`);
    // Beginning and opening balances, Totaal, Groottotaal and the "History Balance:" lines (a
    // balance and no amount, closing each account) are set aside, not blocked.
    for (const row of [4, 9, 10, 12, 17, 18, 19]) assert.equal(byRow.get(row), 'structural_excluded', `row ${row}`);
  });
});
