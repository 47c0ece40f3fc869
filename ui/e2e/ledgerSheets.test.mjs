// A client's year kept in one workbook of two sheets, "GL Mar-Aug" and "GL Sep-Feb", each with the
// same title and headings, imported in the real window as a new user would: the window names both
// sheets with their lines and periods and asks whether to join them or read one; the user joins
// them, and the ledger card holds the whole year. A second workbook whose second sheet starts
// inside the first is said to overlap in the question itself, before the join is refused.
// Screenshots go under build/e2e-screens.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { By } from 'selenium-webdriver';
import { ENVIRONMENT, PREPARER } from './support/client.mjs';
import { YEAR_IN_TWO_SHEETS, clientWithWorkbook } from './support/ledgers.mjs';
import { STEP, buttonNamed, idle, importAsked, questionGroup, waitToShow } from './support/actions.mjs';
import { openWindow, screenshot } from './support/window.mjs';

const NAME = 'year-in-two-sheets.xlsx';

const WRITER = YEAR_IN_TWO_SHEETS;

const FIRST = "'GL Mar-Aug' (36 lines, 2025-03-01 to 2025-08-31)";
const SECOND = "'GL Sep-Feb' (36 lines, 2025-09-01 to 2026-02-28)";
const PROMPT =
  `This workbook holds 2 sheets that each read as a ledger: ${FIRST} and ${SECOND}. ` +
  'Join them as one ledger, or read only one of them?';

describe('a year in two sheets of one workbook', () => {
  const client = clientWithWorkbook('ledger-sheets', NAME, WRITER);
  let opened;
  let driver;

  before(async () => {
    opened = await openWindow({
      dialogs: [client.source],
      environment: ENVIRONMENT(client.home),
      storeRoot: client.home,
    });
    driver = opened.driver;
  });

  after(async () => {
    if (opened) await opened.close();
  });

  it('names both sheets with their lines and periods and asks to join them or read one', async () => {
    const { buttons } = await importAsked(driver, client.engagementFile, PROMPT);
    assert.deepEqual(
      buttons,
      ['Join them as one ledger', "Read only 'GL Mar-Aug'", "Read only 'GL Sep-Feb'", 'Adjust the reading', 'Cancel'],
    );
    await idle(driver);
    await screenshot(driver, 'ledger-sheets-question');
    assert.equal(existsSync(client.ledgerFile), false, 'a ledger was stored before the answer');
  });

  it('joins them, and the ledger card holds the whole year and names both sheets', async () => {
    const group = await questionGroup(driver);
    await buttonNamed(group, 'Join them as one ledger').click();
    await driver.wait(() => existsSync(client.ledgerFile), STEP, 'no ledger was stored after the answer');
    await waitToShow(driver, `Imported ${NAME}: 72 rows across 2 accounts.`);
    await waitToShow(driver, `${NAME} — 72 rows across 2 accounts · imported by ${PREPARER}`);
    const read = await driver.findElement(
      By.xpath("//main//details/summary[starts-with(normalize-space(.), 'How this file was read')]"),
    );
    await read.click();
    await waitToShow(
      driver,
      'The workbook holds 2 sheets that read as a ledger; the auditor chose to join them as consecutive periods: ' +
        `${FIRST} and ${SECOND}.`,
    );
    await waitToShow(
      driver,
      'The joined ledger holds 72 postings across 2 accounts, 2025-03-01 to 2026-02-28; debits 3942, credits 3942.',
    );
    await idle(driver);
    await screenshot(driver, 'ledger-sheets-joined-card');

    const stored = JSON.parse(readFileSync(client.ledgerFile, 'utf8'));
    const dates = stored.accepted.import.rows.map((r) => r.normalized.dates.transaction).sort();
    assert.equal(dates.length, 72);
    assert.equal(dates[0], '2025-03-01');
    assert.equal(dates.at(-1), '2026-02-28');
    assert.equal(JSON.parse(readFileSync(client.engagementFile, 'utf8')).ledger.rowCount, 72);
  });
});

const OVERLAP_NAME = 'year-that-overlaps.xlsx';
// The same writer's sheets, the second starting in August, the first sheet's last month.
const OVERLAP_WRITER = WRITER.replace('("GL Sep-Feb", 2025, 9, 3)', '("GL Aug-Jan", 2025, 8, 3)');
const OVERLAP_SECOND = "'GL Aug-Jan' (36 lines, 2025-08-01 to 2026-01-31)";
const OVERLAP_PROMPT =
  `This workbook holds 2 sheets that each read as a ledger: ${FIRST} and ${OVERLAP_SECOND}. ` +
  "'GL Mar-Aug' and 'GL Aug-Jan' both cover 2025-08-01 to 2025-08-31; appending them would count those " +
  'transactions twice. Joining them as one ledger will be refused; read only one of them?';

describe('a workbook of two sheets whose dates overlap', () => {
  const client = clientWithWorkbook('ledger-sheets-overlap', OVERLAP_NAME, OVERLAP_WRITER);
  let opened;
  let driver;

  before(async () => {
    opened = await openWindow({
      dialogs: [client.source],
      environment: ENVIRONMENT(client.home),
      storeRoot: client.home,
    });
    driver = opened.driver;
  });

  after(async () => {
    if (opened) await opened.close();
  });

  it('says in the question where the sheets overlap and that the join will be refused', async () => {
    const { buttons } = await importAsked(driver, client.engagementFile, OVERLAP_PROMPT);
    assert.deepEqual(buttons, [
      'Join them as one ledger (it will be refused)',
      "Read only 'GL Mar-Aug'",
      "Read only 'GL Aug-Jan'",
      'Adjust the reading',
      'Cancel',
    ]);
    await idle(driver);
    await screenshot(driver, 'ledger-sheets-overlap-question');
  });

  it('refuses the join in the same words and stores nothing', async () => {
    const group = await questionGroup(driver);
    await buttonNamed(group, 'Join them as one ledger (it will be refused)').click();
    await waitToShow(
      driver,
      `'${OVERLAP_NAME}, sheet GL Mar-Aug' and '${OVERLAP_NAME}, sheet GL Aug-Jan' both cover 2025-08-01 to ` +
        '2025-08-31; appending them would count those transactions twice.',
    );
    await idle(driver);
    await screenshot(driver, 'ledger-sheets-overlap-refused');
    assert.equal(existsSync(client.ledgerFile), false, 'a ledger was stored although the join was refused');
  });

  it('still reads one of the sheets when the user chooses it', async () => {
    await buttonNamed(driver, 'Dismiss').click();
    const group = await questionGroup(driver);
    await buttonNamed(group, "Read only 'GL Mar-Aug'").click();
    await driver.wait(() => existsSync(client.ledgerFile), STEP, 'no ledger was stored after the answer');
    await waitToShow(driver, `Imported ${OVERLAP_NAME}: 36 rows across 2 accounts.`);
  });
});
