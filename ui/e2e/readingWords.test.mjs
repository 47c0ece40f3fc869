// What the import screens say of a client's workbook, walked in the real window as a new user would:
// an account's name read from a section heading stops before the period the heading states, in the
// ledger and in the scope table; a column no field reads is named with the field that can take it;
// a reading adjusted to map a date column keeps the decimal mark the auditor chose and does not ask
// it again; the reading opens on the sheet that holds the ledger, not on a short bank sheet after
// it; and a sheet left out is told plainly that it stays out of this ledger.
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
  field,
  idle,
  importAsked,
  press,
  questionGroup,
  retype,
  waitForHeading,
  waitForText,
  waitToShow,
} from './support/actions.mjs';
import { addAndOpenSection } from './support/section.mjs';
import { openWindow, screenshot } from './support/window.mjs';

/** A window on `client`'s workbook, opened before the suite's tests and closed after them. */
function windowOn(client) {
  const window = { driver: null, opened: null };
  before(async () => {
    window.opened = await openWindow({
      dialogs: [client.source],
      environment: ENVIRONMENT(client.home),
      storeRoot: client.home,
    });
    window.driver = window.opened.driver;
  });
  after(async () => {
    if (window.opened) await window.opened.close();
  });
  return window;
}

const storedLedger = (client) => JSON.parse(readFileSync(client.ledgerFile, 'utf8'));

// Section headings as three accounting packages print them, each stating the period after the
// account's name, above the account's lines. Written by python3-xlsxwriter, the dates as dates.
const SECTIONED = `import datetime, json, sys, xlsxwriter
path, book = sys.argv[1], json.load(sys.stdin)
wb = xlsxwriter.Workbook(path)
sheet = wb.add_worksheet("Ledger")
day = wb.add_format({"num_format": "dd-mm-yyyy"})
for col, heading in enumerate(["Date", "Reference", "Description", "Debit", "Credit"]):
    sheet.write_string(0, col, heading)
r = 1
for heading, lines in book:
    sheet.write_string(r, 0, heading)
    r += 1
    for date, ref, text, debit, credit in lines:
        sheet.write_datetime(r, 0, datetime.datetime.strptime(date, "%Y-%m-%d"), day)
        sheet.write_string(r, 1, ref)
        sheet.write_string(r, 2, text)
        if debit:
            sheet.write_number(r, 3, debit)
        if credit:
            sheet.write_number(r, 4, credit)
        r += 1
wb.close()
`;
const SECTIONS = [
  [
    '1100 Sundry Debtors for the period 01-03-2025 to 28-02-2026',
    [
      ['2025-03-04', 'INV-101', 'Tiles invoiced', 1840.5, 0],
      ['2025-06-18', 'REC-33', 'Receipt', 0, 1200],
      ['2025-11-02', 'INV-187', 'Grout invoiced', 415.25, 0],
    ],
  ],
  [
    '4000 Sales for the year ended 28 February 2026',
    [
      ['2025-03-04', 'INV-101', 'Tiles invoiced', 0, 1840.5],
      ['2025-11-02', 'INV-187', 'Grout invoiced', 0, 415.25],
    ],
  ],
  [
    '5000 Purchases (01-03-2025 to 28-02-2026)',
    [
      ['2025-05-09', 'GRN-12', 'Stock bought', 960, 0],
      ['2025-09-30', 'GRN-19', 'Stock bought', 310.75, 0],
    ],
  ],
];

describe('a sectioned ledger whose headings state the period after each account’s name', () => {
  const client = clientWithWorkbook('heading-names', 'sectioned-gl.xlsx', SECTIONED, JSON.stringify(SECTIONS));
  const window = windowOn(client);

  it('stores every account under its name alone, and the scope table shows it so', async () => {
    const { driver } = window;
    await driver.wait(() => existsSync(client.engagementFile), STEP, 'the engagement was never created');
    await idle(driver);
    await press(driver, await buttonNamed(driver, 'Import GL'));
    await driver.wait(() => existsSync(client.ledgerFile), STEP, 'no ledger was stored');
    await waitForText(driver, '.notice', 'Imported sectioned-gl.xlsx: 7 rows across 3 accounts; 3 headings set aside.');
    await idle(driver);
    // The heading rows themselves are set aside, and carry no account.
    const postings = storedLedger(client).accepted.import.rows.filter((row) => row.normalized.accountCode !== null);
    const names = new Map(postings.map((row) => [row.normalized.accountCode, row.normalized.accountName]));
    assert.deepEqual(Object.fromEntries(names), { 1100: 'Sundry Debtors', 4000: 'Sales', 5000: 'Purchases' });

    await addAndOpenSection(driver, 'Debtors', 'Debtors exist and are owed to the entity');
    await waitForHeading(driver, 'Which accounts, and how risky');
    await idle(driver);
    const labels = await driver.executeScript(
      `return [...document.querySelectorAll('main input[type=checkbox][aria-label^="Include "]')]
         .map((box) => box.getAttribute('aria-label'));`,
    );
    assert.deepEqual(labels, ['Include 1100 Sundry Debtors', 'Include 4000 Sales', 'Include 5000 Purchases']);
    await driver.executeScript(
      `document.querySelector('main input[aria-label="Include 1100 Sundry Debtors"]').closest('table')
         .scrollIntoView({ block: 'center' });`,
    );
    await screenshot(driver, 'heading-names-scope-table');
  });
});

// Whole pesos grouped by points, as the client's system printed them, a cost-centre column no field
// of the layout reads, and a value date the reader does not know by its heading.
const PESOS = `import datetime, json, sys, xlsxwriter
path, lines = sys.argv[1], json.load(sys.stdin)
wb = xlsxwriter.Workbook(path)
sheet = wb.add_worksheet("Mayor")
day = wb.add_format({"num_format": "yyyy-mm-dd"})
for col, heading in enumerate(["Date", "Account", "Description", "Reference", "Debit", "Credit", "Kostenstelle", "Valuta"]):
    sheet.write_string(0, col, heading)
for r, (date, account, text, ref, debit, credit, centre, value) in enumerate(lines, start=1):
    sheet.write_datetime(r, 0, datetime.datetime.strptime(date, "%Y-%m-%d"), day)
    sheet.write_string(r, 1, account)
    sheet.write_string(r, 2, text)
    sheet.write_string(r, 3, ref)
    if debit:
        sheet.write_string(r, 4, debit)
    if credit:
        sheet.write_string(r, 5, credit)
    sheet.write_string(r, 6, centre)
    sheet.write_datetime(r, 7, datetime.datetime.strptime(value, "%Y-%m-%d"), day)
wb.close()
`;
const PESO_LINES = [
  ['2025-03-03', '1101', 'Venta', 'F-1', '64.152', '', 'KS-10', '2025-03-05'],
  ['2025-03-03', '4101', 'Venta', 'F-2', '', '64.152', 'KS-10', '2025-03-05'],
  ['2025-04-10', '1101', 'Cobro', 'F-3', '12.500', '', 'KS-20', '2025-04-11'],
  ['2025-04-10', '4101', 'Cobro', 'F-4', '', '12.500', 'KS-20', '2025-04-11'],
  ['2025-05-20', '6101', 'Compra', 'F-5', '999.001', '', 'KS-30', '2025-05-22'],
  ['2025-05-20', '1101', 'Compra', 'F-6', '', '999.001', 'KS-30', '2025-05-22'],
];
const DECIMAL_PROMPT = "No cell of this sheet shows how its amounts are written, and the two readings give different money";
const COMMA = "Comma decimal: '64.152' is 64152";

describe('a ledger whose decimal mark was chosen, adjusted to read its value date', () => {
  const client = clientWithWorkbook('kept-answer', 'libro-mayor.xlsx', PESOS, JSON.stringify(PESO_LINES));
  const window = windowOn(client);

  it('names the field that can read each column left unread', async () => {
    const { driver } = window;
    await importAsked(driver, client.engagementFile, DECIMAL_PROMPT);
    await buttonNamed(await questionGroup(driver), COMMA).click();
    await driver.wait(() => existsSync(client.ledgerFile), STEP, 'no ledger was stored after the answer');
    await waitToShow(driver, 'Imported libro-mayor.xlsx: 6 rows across 3 accounts.');
    await idle(driver);
    const said =
      "The 'Kostenstelle' column holds a value on 6 of 6 lines with an amount and is left unread. No field of a " +
      "layout described by hand reads it as its own; named under that layout's 'Custom risk columns' (column 7), a " +
      'risk rule can test it.';
    const dates =
      "The 'Valuta' column holds a value on 6 of 6 lines with an amount and is left unread. A layout described by " +
      "hand reads it as its 'Posting date column' or its 'Document date column' (column 8).";
    for (const line of [said, dates])
      assert.ok(storedLedger(client).readDisclosure.includes(line), storedLedger(client).readDisclosure.join('\n'));
    await press(driver, await driver.findElement(By.xpath("//main//summary[contains(., 'How this file was read')]")));
    await waitToShow(driver, said);
    await screenshot(driver, 'kept-answer-unread-columns-named');
  });

  it('maps the value date on the adjusted reading and imports without asking the decimal mark again', async () => {
    const { driver } = window;
    await press(driver, await buttonNamed(driver, 'Adjust the reading'));
    await waitForHeading(driver, 'Adjust the reading');
    await idle(driver);
    assert.equal(await field(driver, 'decimalSeparator').getAttribute('value'), ',');
    await retype(await field(driver, 'postingDateColumn'), '8');
    await screenshot(driver, 'kept-answer-adjust-panel');
    await press(driver, await buttonNamed(driver, 'Import with this mapping'));
    await driver.wait(
      () => storedLedger(client).accepted.import.mapping.postingDate === 7,
      STEP,
      'the ledger was not imported with the value date mapped',
    );
    await waitToShow(driver, 'Imported libro-mayor.xlsx: 6 rows across 3 accounts.');
    await idle(driver);
    assert.equal(await questionGroup(driver), null, 'a question was asked again');
    const { accepted } = storedLedger(client);
    assert.deepEqual(accepted.import.conventions.decimal, { decimalSeparator: ',', thousandsSeparator: '.' });
    assert.deepEqual(
      accepted.import.rows.map((r) => r.normalized.amount.debit),
      ['64152', '0', '12500', '0', '999001', '0'],
    );
    await screenshot(driver, 'kept-answer-imported-again');
  });
});

// A Czech client's workbook: the general ledger and, after it, a short sheet of bank lines, neither
// headed in words the reader knows, so each is read by its columns' cells. Written by
// python3-xlsxwriter.
const CZECH = `import datetime, json, sys, xlsxwriter
path, book = sys.argv[1], json.load(sys.stdin)
wb = xlsxwriter.Workbook(path)
day = wb.add_format({"num_format": "dd.mm.yyyy"})
for name, headings, lines in book:
    sheet = wb.add_worksheet(name)
    for col, heading in enumerate(headings):
        sheet.write_string(0, col, heading)
    for r, line in enumerate(lines, start=1):
        sheet.write_datetime(r, 0, datetime.datetime.strptime(line[0], "%Y-%m-%d"), day)
        for col, value in enumerate(line[1:], start=1):
            if isinstance(value, str):
                sheet.write_string(r, col, value)
            elif value:
                sheet.write_number(r, col, value)
wb.close()
`;
const ledgerLines = Array.from({ length: 60 }, (_, i) => {
  const date = `2025-${String(3 + (i % 10)).padStart(2, '0')}-${String(1 + (i % 27)).padStart(2, '0')}`;
  const amount = 1000 + i * 37.5;
  return i % 2 === 0
    ? [date, `FV-${100 + i}`, '311000', 'Faktura vydaná', amount, 0]
    : [date, `FV-${99 + i}`, '602000', 'Tržba za zboží', 0, amount - 37.5];
});
const bankLines = Array.from({ length: 24 }, (_, i) => [
  `2025-${String(3 + (i % 10)).padStart(2, '0')}-${String(2 + i).padStart(2, '0')}`,
  `Platba ${i + 1}`,
  i % 3 === 0 ? -250 - i : 480 + i * 12,
]);
const CZECH_BOOK = [
  ['Hlavní kniha', ['Dat. účt.', 'Č. dokl.', 'Úč.', 'Popis položky', 'MD Kč', 'D Kč'], ledgerLines],
  ['Banka', ['Den', 'Pohyb', 'Kč'], bankLines],
];

describe('a workbook whose ledger sheet stands before a short bank sheet, read by its columns', () => {
  const client = clientWithWorkbook('ledger-first', 'ucetnictvi.xlsx', CZECH, JSON.stringify(CZECH_BOOK));
  const window = windowOn(client);

  it('asks which column holds the debits of the ledger sheet, the one holding most postings', async () => {
    const { driver } = window;
    const { buttons } = await importAsked(driver, client.engagementFile, 'Which column holds the debits?');
    assert.deepEqual(buttons, [
      "Read 'MD Kč' as the debits and 'D Kč' as the credits",
      "Read 'D Kč' as the debits and 'MD Kč' as the credits",
      'Adjust the reading',
      'Cancel',
    ]);
    await press(driver, await buttonNamed(await questionGroup(driver), 'Adjust the reading'));
    await waitForHeading(driver, 'Adjust the reading');
    await idle(driver);
    assert.equal(await field(driver, 'sheetName').getAttribute('value'), 'Hlavní kniha');
    // The columns the cells proposed stand filled in.
    for (const [name, value] of [
      ['headerRow', '1'],
      ['transactionDateColumn', '1'],
      ['documentColumn', '2'],
      ['accountColumn', '3'],
    ])
      assert.equal(await field(driver, name).getAttribute('value'), value, name);
    await screenshot(driver, 'ledger-first-panel-on-the-ledger');
  });

  it('tells the bank sheet plainly that it stays out of this ledger', async () => {
    const { driver } = window;
    for (const [name, value] of [
      ['headerRow', '1'],
      ['transactionDateColumn', '1'],
      ['documentColumn', '2'],
      ['accountColumn', '3'],
      ['descriptionColumn', '4'],
      ['debitColumn', '5'],
      ['creditColumn', '6'],
    ])
      await retype(await field(driver, name), value);
    await press(driver, await buttonNamed(driver, 'Import with this mapping'));
    let group = null;
    await driver.wait(
      async () => {
        group = await questionGroup(driver);
        return group !== null && (await group.getText()).includes("Sheet 'Banka' holds dated amounts");
      },
      STEP,
      'the bank sheet was not asked about',
    );
    const text = await group.getText();
    assert.match(text, /stay out of every sample drawn from it/);
    assert.doesNotMatch(text, /import of its own/);
    await idle(driver);
    await screenshot(driver, 'ledger-first-bank-sheet-left-out');
    await press(driver, await buttonNamed(group, "Import without 'Banka'"));
    await waitToShow(driver, 'Imported ucetnictvi.xlsx: 60 rows across 2 accounts.');
    await idle(driver);
    await screenshot(driver, 'ledger-first-imported');
  });
});
