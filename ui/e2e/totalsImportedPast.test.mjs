// A ledger whose printed Totals disagree with its postings on two of its three accounts, imported
// in the real window as a new user would: the question names the controls the screen offers, the
// user describes the layout by hand and imports past the disagreement, and the ledger's card and
// the exported paper's Mapping and Import Issues go on saying so, naming the account and both
// figures. The export reads the paper back natively and refuses one whose cells differ from what
// the native side expects. Screenshots go under build/e2e-screens.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import {
  STEP,
  buttonNamed,
  expand,
  idle,
  importAsked,
  press,
  toStage,
  waitForButton,
  waitForHeading,
  waitForText,
} from './support/actions.mjs';
import { ENVIRONMENT } from './support/client.mjs';
import { clientWithWorkbook } from './support/ledgers.mjs';
import { dumpSheet } from './support/readback.mjs';
import { addAndOpenSection, buildBothSides, chooseRandom, exportNewPaper, finaliseBothSides, scopeAndGrade } from './support/section.mjs';
import { openWindow, screenshot } from './support/window.mjs';

const NAME = 'totals-that-disagree.xlsx';
// Date, account, description, reference, debit, credit; each account closes on its Total row.
const LINES = [
  ['2025-03-03', '1100', 'Sale', 'INV-1', '100000.00', ''],
  ['2025-03-04', '1100', 'Sale', 'INV-2', '96403.93', ''],
  ['2025-03-05', '1100', 'Sale', 'INV-3', '100000.00', ''],
  ['', '1100', 'Total', '', '296403.93', ''],
  ['2025-03-03', '4000', 'Sale', 'INV-1', '', '100000.00'],
  ['2025-03-04', '4000', 'Sale', 'INV-2', '', '96403.93'],
  ['2025-03-05', '4000', 'Sale', 'INV-3', '', '100000.00'],
  // Row 9: a total 12 480 more than the sales it closes.
  ['', '4000', 'Total', '', '', '308883.93'],
  ['2025-03-10', '5000', 'Rent', 'RENT-3', '1000.00', ''],
  ['2025-03-11', '5000', 'Water', 'W-3', '250.00', ''],
  ['', '5000', 'Total', '', '1200.00', ''],
];

// Written by an independent writer (python3-xlsxwriter): real dates, the amounts as numbers.
const WRITER = `import datetime, json, sys, xlsxwriter
path, lines = sys.argv[1], json.load(sys.stdin)
wb = xlsxwriter.Workbook(path)
sheet = wb.add_worksheet("GL")
day = wb.add_format({"num_format": "yyyy-mm-dd"})
for col, heading in enumerate(["Date", "Account", "Description", "Reference", "Debit", "Credit"]):
    sheet.write_string(0, col, heading)
for r, (date, account, text, ref, debit, credit) in enumerate(lines, start=1):
    if date:
        sheet.write_datetime(r, 0, datetime.datetime.strptime(date, "%Y-%m-%d"), day)
    sheet.write_string(r, 1, account)
    sheet.write_string(r, 2, text)
    if ref:
        sheet.write_string(r, 3, ref)
    if debit:
        sheet.write_number(r, 4, float(debit))
    if credit:
        sheet.write_number(r, 5, float(credit))
wb.close()
`;

const REVENUE =
  'Account 4000: the total on row 9 prints 308883.93 in credits, but the postings before it add up to 296403.93 in credits.';
const RENT = 'Account 5000: the total on row 12 prints 1200 in debits, but the postings before it add up to 1250 in debits.';

describe('printed totals that disagree, imported past', () => {
  const client = clientWithWorkbook('totals-past', NAME, WRITER, JSON.stringify(LINES));
  const paper = join(client.home, 'Documents', 'revenue-totals-past.xlsx');
  let opened;
  let driver;

  before(async () => {
    opened = await openWindow({
      dialogs: [client.source, paper],
      environment: ENVIRONMENT(client.home),
      storeRoot: client.home,
    });
    driver = opened.driver;
  });

  after(async () => {
    if (opened) await opened.close();
  });

  it('asks, naming only controls the screen offers', async () => {
    const { group, buttons } = await importAsked(driver, client.engagementFile, 'The totals this sheet prints do not add up');
    assert.deepEqual(buttons, ['Describe the layout by hand', 'Cancel']);
    const prompt = await group.findElement(By.css('p:not(.stage-eyebrow)')).getText();
    assert.match(prompt, /2 of 3 totals disagree\. Choose Describe the layout by hand to check/);
    assert.doesNotMatch(prompt, /Adjust the reading/);
    await idle(driver);
    await screenshot(driver, 'totals-past-01-question');
  });

  it('imports as laid out by hand, and the card names each total that disagrees and both figures', async () => {
    await press(driver, await buttonNamed(driver, 'Describe the layout by hand'));
    await press(driver, await waitForButton(driver, 'Import with this mapping'));
    await driver.wait(() => existsSync(client.ledgerFile), STEP, 'no ledger was stored');
    await waitForText(driver, '.notice', `Imported ${NAME}:`);
    await idle(driver);
    const read = await expand(driver, 'How this file was read');
    const told = (await Promise.all((await read.findElements(By.css('li'))).map((li) => li.getText()))).map((t) => t.trim());
    for (const text of [
      '2 of 3 totals this sheet prints do not add up with the postings imported; the ledger was imported as laid out all the same.',
      REVENUE,
      RENT,
    ]) {
      assert.ok(told.includes(text), `the card does not say: ${text}\n${told.join('\n')}`);
    }
    await screenshot(driver, 'totals-past-02-card');
  });

  it('exports a paper whose Mapping and Import Issues state the section’s total that disagrees', async () => {
    await addAndOpenSection(driver, 'Revenue', 'Revenue occurred');
    await scopeAndGrade(driver, ['1100', '4000']);
    await toStage(driver, 'Method & rules');
    await waitForHeading(driver, 'Method & rules');
    await chooseRandom(driver, '2', 'Two a side at the partner’s request.');
    await press(driver, await buttonNamed(driver, 'Save method and continue'));
    await waitForHeading(driver, 'Build the populations and see the selections');
    await idle(driver);
    await buildBothSides(driver);
    await toStage(driver, 'Finalised run');
    await waitForHeading(driver, 'Finalise or reopen the paired run');
    await finaliseBothSides(driver, 'FY2026-TOTALS');
    await toStage(driver, 'Export');
    await waitForHeading(driver, 'Export the finalised testing workbook');
    await exportNewPaper(driver, paper);
    await idle(driver);
    await screenshot(driver, 'totals-past-03-exported');

    const issues = dumpSheet(paper, 'Mapping and Import Issues')
      .filter((row) => row.row > 4)
      .map((row) => row.cells.map(([, value]) => value))
      .filter((cells) => cells[0].startsWith('printed-total-'));
    // The section holds 1100 and 4000: Rent's total is no finding of its.
    assert.deepEqual(issues, [
      ['printed-total-1', 'Warning', 'Printed total disagrees', '', '', 'Imported as laid out all the same', 'Unresolved', REVENUE, NAME, 'GL', '9', issues[0]?.[11]],
    ]);
  });
});
