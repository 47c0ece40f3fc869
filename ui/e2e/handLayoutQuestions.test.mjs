// A ledger whose amounts stand beside a "D/P" column (duguje, potražuje), imported in the real window as a
// new user would: the reader asks which side 'P' marks; the user opens the layout instead of answering,
// imports with it, and the layout's own read asks the same question on the panel before anything is stored.
// Answered there, every posting lands on its own side. Screenshots go under build/e2e-screens.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { By } from 'selenium-webdriver';
import { clientWithWorkbook, windowOnWorkbook } from './support/ledgers.mjs';
import {
  STEP,
  buttonNamed,
  idle,
  importAsked,
  press,
  questionGroup,
  waitForHeading,
  waitToShow,
} from './support/actions.mjs';
import { screenshot } from './support/window.mjs';

const NAME = 'gl-duguje-potrazuje.xlsx';
const PROMPT = "Which side does 'P' mark?";
// Each line: date, account, description, reference, amount, mark.
const LINES = [
  ['2025-03-03', '1000', 'Tiles sold', 'RC-1', 734, 'D'],
  ['2025-03-03', '4000', 'Tiles sold', 'SI-1', 734, 'P'],
  ['2025-04-15', '1000', 'Grout sold', 'RC-2', 80.5, 'D'],
  ['2025-04-15', '4000', 'Grout sold', 'SI-2', 80.5, 'P'],
  ['2025-06-11', '5000', 'Stock bought', 'PI-1', 1000, 'D'],
  ['2025-06-11', '1000', 'Stock bought', 'PY-1', 1000, 'P'],
  ['2025-08-29', '4000', 'Tiles refunded', 'CN-1', 34, 'D'],
  ['2025-08-29', '1000', 'Tiles refunded', 'PY-2', 34, 'P'],
];

// Written by an independent writer (python3-xlsxwriter), the dates as real dates.
const WRITER = `import datetime, json, sys, xlsxwriter
wb = xlsxwriter.Workbook(sys.argv[1])
sheet = wb.add_worksheet("GL")
day = wb.add_format({"num_format": "dd/mm/yyyy"})
for col, heading in enumerate(["Date", "Account", "Description", "Reference", "Amount", "D/P"]):
    sheet.write_string(0, col, heading)
for r, (date, account, text, ref, amount, mark) in enumerate(json.load(sys.stdin), start=1):
    sheet.write_datetime(r, 0, datetime.datetime.strptime(date, "%Y-%m-%d"), day)
    sheet.write_string(r, 1, account)
    sheet.write_string(r, 2, text)
    sheet.write_string(r, 3, ref)
    sheet.write_number(r, 4, amount)
    sheet.write_string(r, 5, mark)
wb.close()
`;

describe('a layout described by hand whose credit mark the sheet does not name', () => {
  const client = clientWithWorkbook('hand-layout-questions', NAME, WRITER, JSON.stringify(LINES));
  const opened = windowOnWorkbook(client);

  it('is asked by the reader which side the unknown mark stands for', async () => {
    const { driver } = opened;
    const { buttons } = await importAsked(driver, client.engagementFile, PROMPT);
    assert.deepEqual(buttons, ["'P' marks a debit", "'P' marks a credit", 'Adjust the reading', 'Cancel']);
    await idle(driver);
    await screenshot(driver, 'hand-layout-01-read-asks');
  });

  it('asks the same question on the panel when the layout is imported, storing nothing yet', async () => {
    const { driver } = opened;
    await press(driver, await buttonNamed(await questionGroup(driver), 'Adjust the reading'));
    await waitForHeading(driver, 'Adjust the reading');
    await idle(driver);
    await press(driver, await buttonNamed(driver, 'Import with this mapping'));
    let group = null;
    await driver.wait(
      async () => {
        const found = await driver.findElements(By.css('main .adjust-read [role="group"]'));
        group = found[0] ?? null;
        return group !== null && (await group.getText()).includes(PROMPT);
      },
      STEP,
      'the panel never asked the question',
    );
    const buttons = await Promise.all((await group.findElements(By.css('button'))).map((b) => b.getText()));
    assert.deepEqual(
      buttons.map((b) => b.trim()),
      ["'P' marks a debit", "'P' marks a credit", 'Back to the layout'],
    );
    // The panel stays open with its layout while the question stands.
    await waitForHeading(driver, 'Adjust the reading');
    assert.equal(existsSync(client.ledgerFile), false, 'a ledger was stored before the question was answered');
    await idle(driver);
    await driver.executeScript('arguments[0].scrollIntoView({block: "center"})', group);
    await screenshot(driver, 'hand-layout-02-panel-asks');
  });

  it('imports every posting on its own side once the question is answered', async () => {
    const { driver } = opened;
    const group = await driver.findElement(By.css('main .adjust-read [role="group"]'));
    await press(driver, await buttonNamed(group, "'P' marks a credit"));
    await driver.wait(() => existsSync(client.ledgerFile), STEP, 'no ledger was stored after the answer');
    await waitToShow(driver, `Imported ${NAME}: 8 rows across 3 accounts.`);
    await idle(driver);
    await screenshot(driver, 'hand-layout-03-imported');

    const stored = JSON.parse(readFileSync(client.ledgerFile, 'utf8'));
    const { rows, mapping } = stored.accepted.import;
    assert.equal(mapping.amount.mode, 'amount_and_indicator');
    const sides = rows.map((r) => [r.classification, r.normalized.amount.debit, r.normalized.amount.credit]);
    const expected = LINES.map(([, , , , amount, mark]) =>
      mark === 'D' ? ['ready', String(amount), '0'] : ['ready', '0', String(amount)],
    );
    assert.deepEqual(sides, expected);
    assert.ok(
      stored.readDisclosure.includes("The auditor said the indicator 'p' marks a credit."),
      'the answer is not disclosed with the ledger',
    );
  });
});
