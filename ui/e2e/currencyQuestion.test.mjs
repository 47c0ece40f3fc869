// A ledger whose one Amount column is written in dollars ("$250.00", "-$1,250.50", "($99.99)"),
// imported in the real window as a new user would: before anything is stored the window names the
// symbol and how many amount cells carry it and asks whether to accept it; the user accepts, says
// that positive amounts are debits (nothing in the sheet shows it), and the ledger imports
// exactly, every amount as written. Screenshots go under build/e2e-screens.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { By } from 'selenium-webdriver';
import { ENVIRONMENT, PREPARER } from './support/client.mjs';
import { clientWithWorkbook } from './support/ledgers.mjs';
import { STEP, buttonNamed, idle, importAsked, press, questionGroup, waitToShow } from './support/actions.mjs';
import { openWindow, screenshot } from './support/window.mjs';

const NAME = 'gl-in-dollars.xlsx';
// Date, account, description, reference, amount as the client's system printed it.
const LINES = [
  ['2025-03-03', '1000', 'Deposit', 'DP-1', '$250.00'],
  ['2025-03-03', '4000', 'Deposit', 'DP-2', '-$250.00'],
  ['2025-04-10', '1000', 'Receipt', 'RC-3', '$1,250.50'],
  ['2025-04-10', '4000', 'Receipt', 'RC-4', '-$1,250.50'],
  ['2025-05-20', '1000', 'Receipt', 'RC-5', '$ 99.99'],
  ['2025-05-20', '4000', 'Receipt', 'RC-6', '($99.99)'],
];
// Each line's debit and credit once read, in sheet order.
const READ = [
  ['250', '0'],
  ['0', '250'],
  ['1250.5', '0'],
  ['0', '1250.5'],
  ['99.99', '0'],
  ['0', '99.99'],
];

// Written by an independent writer (python3-xlsxwriter): the dates as real dates, the amounts as
// the text the client's system exported.
const WRITER = `import datetime, json, sys, xlsxwriter
path, lines = sys.argv[1], json.load(sys.stdin)
wb = xlsxwriter.Workbook(path)
sheet = wb.add_worksheet("GL")
day = wb.add_format({"num_format": "yyyy-mm-dd"})
for col, heading in enumerate(["Date", "Account", "Description", "Reference", "Amount"]):
    sheet.write_string(0, col, heading)
for r, (date, account, text, ref, amount) in enumerate(lines, start=1):
    sheet.write_datetime(r, 0, datetime.datetime.strptime(date, "%Y-%m-%d"), day)
    sheet.write_string(r, 1, account)
    sheet.write_string(r, 2, text)
    sheet.write_string(r, 3, ref)
    sheet.write_string(r, 4, amount)
wb.close()
`;

const PROMPT =
  "6 amount cells carry '$', such as '$250.00', which is not a confirmed currency, so the rows that hold them " +
  "would be blocked. Accept '$' as the currency these amounts are written in?";
// Nothing in the sheet proves which sign is a debit, so that is asked next, its usual answer first,
// quoting a row and what each answer makes of it.
const DIRECTION =
  "shows which sign is a debit. Row 2 (account 1000, 'Deposit'), for example, holds '$250.00': a debit of 250.00 " +
  'if positive amounts are debits, a credit of 250.00 if they are credits. Are its positive amounts debits or credits?';
const DEBITS = 'Positive amounts are debits, negative amounts credits';


describe('a ledger written in dollars', () => {
  const client = clientWithWorkbook('currency-question', NAME, WRITER, JSON.stringify(LINES));
  let opened;
  let driver;

  before(async () => {
    opened = await openWindow({ dialogs: [client.source], environment: ENVIRONMENT(client.home), storeRoot: client.home });
    driver = opened.driver;
  });

  after(async () => {
    if (opened) await opened.close();
  });

  it('names the symbol and how many amounts carry it, and asks before anything is stored', async () => {
    const { buttons } = await importAsked(driver, client.engagementFile, PROMPT);
    assert.deepEqual(
      buttons,
      ["Accept '$'", 'Adjust the reading', 'Cancel'],
    );
    await idle(driver);
    await screenshot(driver, 'currency-question');
    assert.equal(existsSync(client.ledgerFile), false, 'a ledger was stored before the answer');
  });

  it('accepts it, and the ledger imports every amount exactly', async () => {
    const group = await questionGroup(driver);
    await buttonNamed(group, "Accept '$'").click();
    let direction = null;
    await driver.wait(
      async () => {
        direction = await questionGroup(driver);
        return direction !== null && (await direction.getText()).includes(DIRECTION);
      },
      STEP,
      'the direction question never showed',
    );
    await screenshot(driver, 'direction-question-quotes-a-row');
    await buttonNamed(direction, DEBITS).click();
    await driver.wait(() => existsSync(client.ledgerFile), STEP, 'no ledger was stored after the answer');
    await waitToShow(driver, `Imported ${NAME}: 6 rows across 2 accounts.`);
    await waitToShow(driver, `${NAME} — 6 rows across 2 accounts · imported by ${PREPARER}`);
    await waitToShow(driver, '6 transaction rows ready.');
    await waitToShow(driver, 'Postings dated 2025-03-03 to 2025-05-20.');
    const read = await driver.findElement(
      By.xpath("//main//details/summary[starts-with(normalize-space(.), 'How this file was read')]"),
    );
    await press(driver, read);
    await waitToShow(driver, "The auditor accepted '$' as the currency these amounts are written in.");
    await idle(driver);
    await screenshot(driver, 'currency-accepted-card');

    const stored = JSON.parse(readFileSync(client.ledgerFile, 'utf8'));
    const rows = stored.accepted.import.rows;
    assert.deepEqual(
      rows.map((r) => r.classification),
      LINES.map(() => 'ready'),
    );
    assert.deepEqual(
      rows.map((r) => [r.normalized.amount.debit, r.normalized.amount.credit]),
      READ,
    );
    assert.deepEqual(stored.accepted.import.conventions.acceptedCurrencyTokens, ['$', 'R', 'ZAR']);
  });
});
