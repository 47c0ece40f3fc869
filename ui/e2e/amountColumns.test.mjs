// A ledger that prints each posting twice, in dollars and in rand, under two debit and credit
// pairs, imported in the real window: the window asks which pair holds the ledger's own amounts,
// the user picks the rand, and the card's account of the reading names the dollar pair as left
// unread, in the plural a pair takes. Screenshots go under build/e2e-screens.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { By } from 'selenium-webdriver';
import { ENVIRONMENT } from './support/client.mjs';
import { clientWithWorkbook } from './support/ledgers.mjs';
import { STEP, buttonNamed, idle, importAsked, press, waitToShow } from './support/actions.mjs';
import { openWindow, screenshot } from './support/window.mjs';

const NAME = 'gl-two-currencies.xlsx';
// Date, account, description, then the debit and credit in dollars and in rand.
const LINES = [
  ['2025-03-03', '1000', 'Deposit', 100, null, 1800, null],
  ['2025-03-03', '4000', 'Deposit', null, 100, null, 1800],
  ['2025-04-10', '1000', 'Receipt', 250.5, null, 4509, null],
  ['2025-04-10', '4000', 'Receipt', null, 250.5, null, 4509],
];

// Written by an independent writer (python3-xlsxwriter): the dates as real dates, the amounts as numbers.
const WRITER = `import datetime, json, sys, xlsxwriter
path, lines = sys.argv[1], json.load(sys.stdin)
wb = xlsxwriter.Workbook(path)
sheet = wb.add_worksheet("GL")
day = wb.add_format({"num_format": "yyyy-mm-dd"})
for col, heading in enumerate(["Date", "Account", "Description", "Debit (USD)", "Credit (USD)", "Debit (ZAR)", "Credit (ZAR)"]):
    sheet.write_string(0, col, heading)
for r, (date, account, text, *amounts) in enumerate(lines, start=1):
    sheet.write_datetime(r, 0, datetime.datetime.strptime(date, "%Y-%m-%d"), day)
    sheet.write_string(r, 1, account)
    sheet.write_string(r, 2, text)
    for c, amount in enumerate(amounts, start=3):
        if amount is not None:
            sheet.write_number(r, c, amount)
wb.close()
`;

const PROMPT =
  "Several columns are headed as this ledger's amounts: 'Debit (USD)' and 'Credit (USD)', and 'Debit (ZAR)' and " +
  "'Credit (ZAR)'. Which hold the amounts in the ledger's own currency? The others are left unread.";

describe('a ledger printed in two currencies', () => {
  const client = clientWithWorkbook('amount-columns', NAME, WRITER, JSON.stringify(LINES));
  let opened;
  let driver;

  before(async () => {
    opened = await openWindow({ dialogs: [client.source], environment: ENVIRONMENT(client.home), storeRoot: client.home });
    driver = opened.driver;
  });

  after(async () => {
    if (opened) await opened.close();
  });

  it('asks which pair holds the ledger’s own amounts, and says the other pair is left unread', async () => {
    const { group, buttons } = await importAsked(driver, client.engagementFile, PROMPT);
    assert.deepEqual(buttons.slice(0, 2), ["Read 'Debit (USD)' and 'Credit (USD)'", "Read 'Debit (ZAR)' and 'Credit (ZAR)'"]);
    await buttonNamed(group, "Read 'Debit (ZAR)' and 'Credit (ZAR)'").click();
    await driver.wait(() => existsSync(client.ledgerFile), STEP, 'no ledger was stored after the answer');
    await waitToShow(driver, `Imported ${NAME}: 4 rows across 2 accounts.`);
    const read = await driver.findElement(
      By.xpath("//main//details/summary[starts-with(normalize-space(.), 'How this file was read')]"),
    );
    await press(driver, read);
    await waitToShow(
      driver,
      "Several columns are headed as this ledger's amounts: 'Debit (USD)' and 'Credit (USD)', and 'Debit (ZAR)' and " +
        "'Credit (ZAR)'. 'Debit (ZAR)' and 'Credit (ZAR)' are read, as the auditor chose; 'Debit (USD)' and " +
        "'Credit (USD)' are left unread.",
    );
    await idle(driver);
    await screenshot(driver, 'amount-columns-left-unread');
    const rows = JSON.parse(readFileSync(client.ledgerFile, 'utf8')).accepted.import.rows;
    assert.deepEqual(
      rows.map((r) => [r.normalized.amount.debit, r.normalized.amount.credit]),
      [
        ['1800', '0'],
        ['0', '1800'],
        ['4509', '0'],
        ['0', '4509'],
      ],
    );
  });
});
