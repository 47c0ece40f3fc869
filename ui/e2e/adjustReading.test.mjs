// A ledger that reads with no question, corrected in the real window as a user would: the card
// states the months the postings cover and warns that they stop short of the year; "Adjust the
// reading" opens the hand layout on the reading in force, the user maps "Prepared by" as the
// preparer and a region column as a custom risk column, imports again, and rules on both build.
// Screenshots go under build/e2e-screens.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { By } from 'selenium-webdriver';
import { ENVIRONMENT } from './support/client.mjs';
import { clientWithWorkbook } from './support/ledgers.mjs';
import {
  STEP,
  buttonNamed,
  choose,
  field,
  idle,
  press,
  retype,
  toStage,
  waitForButton,
  waitForHeading,
  waitForText,
  waitToShow,
} from './support/actions.mjs';
import { addAndOpenSection, saveMethodAndBuild, scopeAndGrade } from './support/section.mjs';
import { openWindow, screenshot } from './support/window.mjs';

const NAME = 'gl-mar-aug.xlsx';
const HEADINGS = ['Date', 'Account', 'Description', 'Reference', 'Debit', 'Credit', 'Prepared by', 'Region'];
// March to August of the year ending 2026-02-28: half the year.
const LINES = [
  ['2025-03-03', '4000', 'Tiles sold', 'SI-1', 0, 734, 'JS', 'North'],
  ['2025-04-15', '4000', 'Tiles sold', 'SI-2', 0, 500, 'AB', 'South'],
  ['2025-05-20', '4000', 'Grout sold', 'SI-3', 0, 80, 'AB', 'North'],
  ['2025-06-11', '5000', 'Stock bought', 'PI-1', 1000, 0, 'JS', 'South'],
  ['2025-07-09', '5000', 'Stock bought', 'PI-2', 314, 0, 'AB', 'South'],
  ['2025-08-29', '4000', 'Tiles refunded', 'CN-1', 34, 0, 'JS', 'North'],
];
const WARNING =
  'The postings run from 2025-03-03 to 2025-08-29, but the financial year runs from 2025-03-01 to 2026-02-28: ' +
  'nothing is posted from 2025-08-30 to 2026-02-28. A section sliced from this ledger samples only part of the ' +
  'year, not the whole year.';

// Written by an independent writer (python3-xlsxwriter), the dates as real dates.
const WRITER = `import datetime, json, sys, xlsxwriter
path, book = sys.argv[1], json.load(sys.stdin)
wb = xlsxwriter.Workbook(path)
sheet = wb.add_worksheet("GL")
day = wb.add_format({"num_format": "dd/mm/yyyy"})
for col, heading in enumerate(book["headings"]):
    sheet.write_string(0, col, heading)
for r, (date, account, text, ref, debit, credit, who, region) in enumerate(book["lines"], start=1):
    sheet.write_datetime(r, 0, datetime.datetime.strptime(date, "%Y-%m-%d"), day)
    sheet.write_string(r, 1, account)
    sheet.write_string(r, 2, text)
    sheet.write_string(r, 3, ref)
    if debit:
        sheet.write_number(r, 4, debit)
    if credit:
        sheet.write_number(r, 5, credit)
    sheet.write_string(r, 6, who)
    sheet.write_string(r, 7, region)
wb.close()
`;

describe('a ledger read with no question, its reading adjusted to map a preparer and a region', () => {
  const client = clientWithWorkbook('adjust-reading', NAME, WRITER, JSON.stringify({ headings: HEADINGS, lines: LINES }));
  const stored = () => JSON.parse(readFileSync(client.ledgerFile, 'utf8'));
  let opened;
  let driver;

  before(async () => {
    opened = await openWindow({ dialogs: [client.source], environment: ENVIRONMENT(client.home), storeRoot: client.home });
    driver = opened.driver;
  });

  after(async () => {
    if (opened) await opened.close();
  });

  it('imports without a question, and the card states the period and that it stops short of the year', async () => {
    await driver.wait(() => existsSync(client.engagementFile), STEP, 'the engagement was never created');
    await idle(driver);
    await press(driver, await buttonNamed(driver, 'Import GL'));
    await waitToShow(driver, `Imported ${NAME}: 6 rows across 2 accounts.`);
    await idle(driver);
    await waitToShow(driver, 'Postings dated 2025-03-03 to 2025-08-29.');
    await waitForText(driver, 'main .ledger-card [role="note"]', WARNING);
    assert.ok(stored().readDisclosure.includes(WARNING), 'the warning is not stored with the ledger');
    assert.equal(stored().accepted.import.mapping.preparer, null);
    await screenshot(driver, '01-card-with-period-warning');
  });

  it('opens the hand layout on the reading in force from the ledger card', async () => {
    await press(driver, await buttonNamed(driver, 'Adjust the reading'));
    await waitForHeading(driver, 'Adjust the reading');
    await idle(driver);
    const value = (name) => field(driver, name).getAttribute('value');
    // The reader's columns, shown as the spreadsheet counts them; the preparer is not yet mapped.
    assert.deepEqual(
      await Promise.all(['sheetName', 'headerRow', 'transactionDateColumn', 'accountColumn', 'debitColumn'].map(value)),
      ['GL', '1', '1', '2', '5'],
    );
    assert.equal(await value('preparerColumn'), '');
    await screenshot(driver, '02-adjust-panel-prefilled');
  });

  it('imports again with "Prepared by" mapped as the preparer and the region as a custom risk column', async () => {
    await retype(await field(driver, 'preparerColumn'), '7');
    await retype(await field(driver, 'customRiskColumns'), 'region:8');
    await screenshot(driver, '03-adjust-panel-mapped');
    await press(driver, await buttonNamed(driver, 'Import with this mapping'));
    await driver.wait(
      () => stored().accepted.import.mapping.preparer === 6,
      STEP,
      'the ledger was not imported with the preparer mapped',
    );
    await waitToShow(driver, `Imported ${NAME}: 6 rows across 2 accounts.`);
    await idle(driver);
    const { mapping } = stored().accepted.import;
    assert.deepEqual(mapping.customRiskColumns, { region: 7 });
    // Nothing the reader had mapped was lost by the change.
    assert.deepEqual([mapping.transactionDate, mapping.accountCode, mapping.description], [0, 1, 2]);
    await waitForButton(driver, 'Adjust the reading');
    await screenshot(driver, '04-card-after-adjustment');
  });

  it('builds both sides with a preparer rule and a region rule on the method stage', async () => {
    await addAndOpenSection(driver, 'Revenue', 'Revenue occurred');
    await scopeAndGrade(driver, ['4000']);
    await toStage(driver, 'Method & rules');
    await waitForHeading(driver, 'Method & rules');
    const RULE_FORM = 'main form[aria-label="Add transparent rule"]';
    // Each field is found afresh as it is typed into: choosing a kind draws the form again.
    const inRule = (name) => () => driver.findElement(By.css(`${RULE_FORM} [name="${name}"]`));
    const addRule = async (kind, id, name, fill) => {
      await choose(driver, await inRule('kind')(), kind);
      await retype(inRule('ruleId'), id);
      await retype(inRule('name'), name);
      await retype(inRule('purpose'), `${name} are looked at first.`);
      await fill();
      await press(driver, await buttonNamed(await driver.findElement(By.css(RULE_FORM)), 'Add rule'));
      await waitForText(driver, 'main table', id);
    };
    await addRule('Exact value set', 'R04-prep', 'Lines prepared by JS', async () => {
      await choose(driver, await inRule('exactField')(), 'Preparer');
      await retype(inRule('keywords'), 'JS');
    });
    await addRule('Custom risk column', 'R05-region', 'Northern lines', async () => {
      await retype(inRule('customColumn'), 'region');
      await retype(inRule('parameter'), 'North');
    });
    await screenshot(driver, '05-rules-on-mapped-fields');
    await saveMethodAndBuild(driver);
    await screenshot(driver, '06-both-sides-built');
  });
});
