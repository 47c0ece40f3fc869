// A ledger of whole pesos whose amounts are grouped by points ("64.152", "12.500"), with no cell
// that shows whether the point is a decimal mark: imported in the real window as a new user would.
// Before anything is stored the window quotes a cell and both of its readings and asks which the
// ledger uses; the user chooses the comma decimal, and the ledger imports every amount whole.
// Screenshots go under build/e2e-screens.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { ENVIRONMENT } from './support/client.mjs';
import { clientWithWorkbook } from './support/ledgers.mjs';
import { STEP, buttonNamed, idle, importAsked, questionGroup, waitToShow } from './support/actions.mjs';
import { openWindow, screenshot } from './support/window.mjs';

const NAME = 'libro-mayor.xlsx';
// Date, account, description, reference, debit, credit as the client's system printed them.
const LINES = [
  ['2025-03-03', '1101', 'Venta', 'F-1', '64.152', ''],
  ['2025-03-03', '4101', 'Venta', 'F-2', '', '64.152'],
  ['2025-04-10', '1101', 'Cobro', 'F-3', '12.500', ''],
  ['2025-04-10', '4101', 'Cobro', 'F-4', '', '12.500'],
  ['2025-05-20', '6101', 'Compra', 'F-5', '999.001', ''],
  ['2025-05-20', '1101', 'Compra', 'F-6', '', '999.001'],
];
// Each line's debit and credit once read with a comma decimal, in sheet order.
const READ = [
  ['64152', '0'],
  ['0', '64152'],
  ['12500', '0'],
  ['0', '12500'],
  ['999001', '0'],
  ['0', '999001'],
];

// Written by an independent writer (python3-xlsxwriter): the dates as real dates, the amounts as
// the text the client's system exported.
const WRITER = `import datetime, json, sys, xlsxwriter
path, lines = sys.argv[1], json.load(sys.stdin)
wb = xlsxwriter.Workbook(path)
sheet = wb.add_worksheet("Mayor")
day = wb.add_format({"num_format": "yyyy-mm-dd"})
for col, heading in enumerate(["Date", "Account", "Description", "Reference", "Debit", "Credit"]):
    sheet.write_string(0, col, heading)
for r, (date, account, text, ref, debit, credit) in enumerate(lines, start=1):
    sheet.write_datetime(r, 0, datetime.datetime.strptime(date, "%Y-%m-%d"), day)
    sheet.write_string(r, 1, account)
    sheet.write_string(r, 2, text)
    sheet.write_string(r, 3, ref)
    if debit:
        sheet.write_string(r, 4, debit)
    if credit:
        sheet.write_string(r, 5, credit)
wb.close()
`;

const PROMPT =
  "No cell of this sheet shows how its amounts are written, and the two readings give different money: '64.152' " +
  'is 64.152 with a point decimal, or 64152 with a comma decimal and points grouping the thousands. Which does ' +
  'this ledger use?';

describe('a ledger of whole pesos grouped by points', () => {
  const client = clientWithWorkbook('decimal-question', NAME, WRITER, JSON.stringify(LINES));
  let opened;
  let driver;

  before(async () => {
    opened = await openWindow({ dialogs: [client.source], environment: ENVIRONMENT(client.home), storeRoot: client.home });
    driver = opened.driver;
  });

  after(async () => {
    if (opened) await opened.close();
  });

  it('quotes a cell and both readings, and asks before anything is stored', async () => {
    const { buttons } = await importAsked(driver, client.engagementFile, PROMPT);
    assert.deepEqual(buttons, [
      "Point decimal: '64.152' is 64.152",
      "Comma decimal: '64.152' is 64152",
      'Adjust the reading',
      'Cancel',
    ]);
    await idle(driver);
    await screenshot(driver, 'decimal-question');
    assert.equal(existsSync(client.ledgerFile), false, 'a ledger was stored before the answer');
  });

  it('reads the comma decimal chosen, and the ledger imports every amount whole', async () => {
    const group = await questionGroup(driver);
    await buttonNamed(group, "Comma decimal: '64.152' is 64152").click();
    await driver.wait(() => existsSync(client.ledgerFile), STEP, 'no ledger was stored after the answer');
    await waitToShow(driver, `Imported ${NAME}: 6 rows across 3 accounts.`);
    await waitToShow(driver, '6 transaction rows ready.');
    await idle(driver);
    await screenshot(driver, 'decimal-chosen-card');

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
    assert.deepEqual(stored.accepted.import.conventions.decimal, { decimalSeparator: ',', thousandsSeparator: '.' });
  });
});
