// A ledger of one signed amount column that prints each account in its own natural sign (sales positive
// when in credit), under headings the reader does not know, imported in the real window as a new user
// would: the layout is described by hand, naming sales as the account signed the other way round, and
// every posting lands on its own side. Screenshots go under build/e2e-screens.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { By } from 'selenium-webdriver';
import { clientWithWorkbook, windowOnWorkbook } from './support/ledgers.mjs';
import {
  STEP,
  buttonNamed,
  choose,
  field,
  idle,
  importAsked,
  press,
  retype,
  waitForHeading,
  waitToShow,
} from './support/actions.mjs';
import { screenshot } from './support/window.mjs';

const NAME = 'gl-natural-signs.xlsx';
// The cells give the date, the signed amount and the words; a column of codes with no names beside
// it is not taken for the account unasked, so the account's column is described by hand.
const PROMPT = 'Say where the account comes from';
// Each line: date, account, description, the amount as printed, and the side it stands for.
const LINES = [
  ['2025-03-01', '1100', 'Sale to Northwind', 1500, 'debit'],
  ['2025-03-01', '4000', 'Sale to Northwind', 1500, 'credit'],
  ['2025-03-02', '1100', 'Sale to Contoso', 730, 'debit'],
  ['2025-03-02', '4000', 'Sale to Contoso', 730, 'credit'],
  ['2025-03-05', '4000', 'Credit note to Contoso', -30, 'debit'],
  ['2025-03-05', '1100', 'Credit note to Contoso', -30, 'credit'],
];

// Written by an independent writer (python3-xlsxwriter), the dates as real dates.
const WRITER = `import datetime, json, sys, xlsxwriter
wb = xlsxwriter.Workbook(sys.argv[1])
sheet = wb.add_worksheet("Export")
day = wb.add_format({"num_format": "yyyy-mm-dd"})
for col, heading in enumerate(["Posted", "Ledger code", "Words", "Figure"]):
    sheet.write_string(0, col, heading)
for r, (date, account, text, amount, side) in enumerate(json.load(sys.stdin), start=1):
    sheet.write_datetime(r, 0, datetime.datetime.strptime(date, "%Y-%m-%d"), day)
    sheet.write_string(r, 1, account)
    sheet.write_string(r, 2, text)
    sheet.write_number(r, 3, amount)
wb.close()
`;

describe('a signed ledger whose sales are printed the other way round, described by hand', () => {
  const client = clientWithWorkbook('signed-other-way', NAME, WRITER, JSON.stringify(LINES));
  const opened = windowOnWorkbook(client);

  it('takes the accounts signed the other way on the panel and imports each posting on its side', async () => {
    const { driver } = opened;
    const { group } = await importAsked(driver, client.engagementFile, PROMPT);
    await press(driver, await buttonNamed(group, 'Describe the layout by hand'));
    await waitForHeading(driver, 'Describe the layout by hand');
    await idle(driver);
    await choose(driver, await field(driver, 'amountMode'), 'One signed amount');
    const typed = {
      transactionDateColumn: '1',
      accountColumn: '2',
      descriptionColumn: '3',
      amountColumn: '4',
      oppositeSignAccounts: '4000',
    };
    for (const [name, text] of Object.entries(typed)) await retype(await field(driver, name), text);
    for (const [name, text] of Object.entries(typed)) {
      assert.equal(await field(driver, name).getAttribute('value'), text, name);
    }
    const typedIn = await field(driver, 'oppositeSignAccounts');
    await driver.executeScript('arguments[0].scrollIntoView({block: "center"})', typedIn);
    await idle(driver);
    await screenshot(driver, 'signed-other-way-01-panel');

    await press(driver, await buttonNamed(driver, 'Import with this mapping'));
    await driver.wait(() => existsSync(client.ledgerFile), STEP, 'no ledger was stored');
    await waitToShow(driver, `Imported ${NAME}: 6 rows across 2 accounts.`);
    await idle(driver);
    await screenshot(driver, 'signed-other-way-02-imported');

    const stored = JSON.parse(readFileSync(client.ledgerFile, 'utf8'));
    const { rows, mapping } = stored.accepted.import;
    assert.deepEqual(mapping.amount.oppositeSignAccounts, ['4000']);
    const sides = rows.map((r) => [r.classification, r.normalized.amount.debit, r.normalized.amount.credit]);
    const expected = LINES.map(([, , , amount, side]) => {
      const figure = String(Math.abs(amount));
      return side === 'debit' ? ['ready', figure, '0'] : ['ready', '0', figure];
    });
    assert.deepEqual(sides, expected);
    assert.equal(await driver.findElements(By.css('main .adjust-read')).then((found) => found.length), 0);
  });
});
