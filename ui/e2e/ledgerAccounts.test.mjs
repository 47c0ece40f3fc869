// A desktop "nominal activity" report imported in the real window as a new user would: each
// nominal account stands in a heading row above its lines, and a column headed "Account" holds the
// customer's or supplier's code on each line. The window asks which one is the ledger account,
// the user answers "the section headings", and every posting lands under its nominal account.
// Screenshots go under build/e2e-screens.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { ENVIRONMENT, newClient } from './support/client.mjs';
import { STEP, buttonNamed, idle, importAsked, questionGroup } from './support/actions.mjs';
import { openWindow, screenshot } from './support/window.mjs';

const NAME = 'nominal-activity.xlsx';

// Title rows, the headings, then each nominal account's heading row and its lines: date (a real
// date), customer or supplier code, reference, details, debit, credit.
const REPORT = {
  headings: ['Date', 'Account', 'Ref', 'Details', 'Debit', 'Credit'],
  accounts: [
    {
      heading: 'N/C: 4000  Name: Sales - Tiles  Account Balance: 1 234.00 CR',
      lines: [
        ['2025-03-14', 'C001', 'SI-1', 'Tiles sold', 0, 734],
        ['2025-03-15', 'C002', 'SI-2', 'Tiles sold', 0, 500],
      ],
    },
    {
      heading: 'N/C: 4010  Name: Sales - Grout  Account Balance: 80.00 CR',
      lines: [['2025-03-16', 'C001', 'SI-3', 'Grout sold', 0, 80]],
    },
    {
      heading: 'N/C: 5000  Name: Purchases  Account Balance: 1 314.00',
      lines: [
        ['2025-03-18', 'S001', 'PI-1', 'Stock bought', 1000, 0],
        ['2025-03-19', 'S001', 'PI-2', 'Stock bought', 314, 0],
      ],
    },
  ],
};

// Written by an independent writer (python3-xlsxwriter).
const WRITER = `import datetime, json, sys, xlsxwriter
path, report = sys.argv[1], json.load(sys.stdin)
wb = xlsxwriter.Workbook(path)
sheet = wb.add_worksheet("Nominal Activity")
day = wb.add_format({"num_format": "dd/mm/yyyy"})
sheet.write_string(0, 0, "Tiles and Grout Ltd")
sheet.write_string(1, 0, "Nominal Activity")
for col, heading in enumerate(report["headings"]):
    sheet.write_string(2, col, heading)
r = 3
for account in report["accounts"]:
    sheet.write_string(r, 0, account["heading"])
    r += 1
    for date, code, ref, details, debit, credit in account["lines"]:
        sheet.write_datetime(r, 0, datetime.datetime.strptime(date, "%Y-%m-%d"), day)
        sheet.write_string(r, 1, code)
        sheet.write_string(r, 2, ref)
        sheet.write_string(r, 3, details)
        if debit:
            sheet.write_number(r, 4, debit)
        if credit:
            sheet.write_number(r, 5, credit)
        r += 1
wb.close()
`;

/** The sheet row of every line, with the nominal account it belongs to. */
function expectedAccounts() {
  const rows = [];
  let row = 4;
  for (const account of REPORT.accounts) {
    const code = /N\/C: (\d+)/.exec(account.heading)[1];
    row += 1;
    for (const [, customer] of account.lines) rows.push({ row: row++, code, customer });
  }
  return rows;
}

const QUESTION_GROUP = 'One question about this ledger';
const PROMPT =
  "Section headings above the lines and the 'Account' column on every line name different accounts. Which one " +
  'is the ledger account? A wrong choice puts every posting under the wrong account while the totals still agree.';

/** Whether the question is shown: a yes or no, since a group answered while it goes is stale at once. */
function questionShown(driver) {
  return driver.executeScript(
    `return [...document.querySelectorAll('main [role="group"]')].some((e) => e.getAttribute('aria-label') === arguments[0]);`,
    QUESTION_GROUP,
  );
}


describe('a nominal activity report whose headings and account column disagree', () => {
  const client = newClient('ledger-accounts', { overall: 100000, performance: 75000 });
  const source = join(client.downloads, NAME);
  execFileSync('/usr/bin/python3', ['-c', WRITER, source], { input: JSON.stringify(REPORT) });
  let opened;
  let driver;

  before(async () => {
    opened = await openWindow({
      dialogs: [source],
      environment: ENVIRONMENT(client.home),
      storeRoot: client.home,
    });
    driver = opened.driver;
  });

  after(async () => {
    if (opened) await opened.close();
  });

  it('asks which one is the account, showing the headings’ codes and the column’s values', async () => {
    const { buttons } = await importAsked(driver, client.engagementFile, PROMPT);
    assert.deepEqual(
      buttons,
      [
        'The section headings (4000, 4010, 5000)',
        "The 'Account' column (C001, C002, S001)",
        'Adjust the reading',
        'Cancel',
      ],
    );
    await idle(driver);
    await screenshot(driver, '01-account-source-question');
    assert.equal(existsSync(client.ledgerFile), false, 'a ledger was stored before the answer');
  });

  it('imports every posting under its nominal account once the headings are chosen', async () => {
    const group = await questionGroup(driver);
    await buttonNamed(group, 'The section headings (4000, 4010, 5000)').click();
    await driver.wait(() => existsSync(client.ledgerFile), STEP, 'no ledger was stored after the answer');
    await driver.wait(async () => !(await questionShown(driver)), STEP, 'the question stayed');
    await idle(driver);
    await screenshot(driver, '02-ledger-card');

    const stored = JSON.parse(readFileSync(client.ledgerFile, 'utf8'));
    const postings = stored.accepted.import.rows
      .filter((r) => r.classification === 'ready' || r.classification === 'review')
      .map((r) => ({
        row: r.identity.originalRowNumber,
        code: r.normalized.accountCode,
        customer: r.normalized.counterpartyCode,
      }));
    assert.deepEqual(postings, expectedAccounts());
    assert.equal(JSON.parse(readFileSync(client.engagementFile, 'utf8')).ledger.accountCount, 3);
    assert.ok(
      stored.readDisclosure.includes(
        "Section headings and the 'Account' column name different accounts; the auditor chose the section " +
          "headings, and the column is kept as each line's Counterparty code.",
      ),
    );
  });
});
