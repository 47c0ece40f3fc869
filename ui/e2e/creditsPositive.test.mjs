// A ledger in one signed column whose positive amounts are credits, each account opening with its
// balance brought forward and closing on a Total row that carries the account code, imported in
// the real window as a new user would: the direction question answered "Positive amounts are
// credits", a section of both accounts built on both sides, reconciled to the trial balance,
// finalised and exported. Every screen and the paper count a line on the side the import stored
// it on, and add only the postings: what the section moved agrees with the trial balance, the
// Debits side's net is the debits', and the paper's DR Underlying Lines state each debit as a
// debit. The export reads the paper back natively and refuses one whose cells differ from what the
// native side expects, so an export that succeeds is a paper both sides agree on. An unusual-sign
// rule expecting debits flags the credits, the receipt and the sales to revenue, and no debit.
// Screenshots go under build/e2e-screens.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import {
  STEP,
  buttonNamed,
  choose,
  idle,
  importAsked,
  press,
  retype,
  toStage,
  waitForHeading,
  waitForText,
} from './support/actions.mjs';
import { ENVIRONMENT } from './support/client.mjs';
import { clientWithWorkbook, writeWorkbooks } from './support/ledgers.mjs';
import { dumpSheet } from './support/readback.mjs';
import { addAndOpenSection, buildBothSides, chooseRandom, exportNewPaper, finaliseBothSides, scopeAndGrade } from './support/section.mjs';
import { openWindow, screenshot } from './support/window.mjs';

const NAME = 'signed-credits-positive.xlsx';
// The sales of the year: each a credit to Revenue (4000) and a debit to Debtors (1100), in cents.
const SALES = [2564368, 3190012, 1875000, 4410050, 2999999, 1234567];
const RECEIPT = 1500000; // a receipt from a debtor: a credit to 1100
const OPENING = 18425000; // Debtors' balance brought forward: a debit
const sum = (list) => list.reduce((total, cents) => total + cents, 0);
const money = (cents) => (cents / 100).toFixed(2);

// Date, account, description, reference, amount as the client's system printed it: credits
// positive. A debtor's debit prints negative.
function lines() {
  // Brought forward undated and unnumbered: a balance, never a posting.
  const rows = [['', '1100', 'Opening balance', '', -OPENING]];
  SALES.forEach((cents, i) => rows.push([`2025-03-0${i + 2}`, '1100', `Sale ${i + 1}`, `INV-${i + 1}`, -cents]));
  rows.push(['2025-03-20', '1100', 'Receipt from customer', 'RC-1', RECEIPT]);
  // The account closes on its balance: the one brought forward and its postings.
  rows.push(['', '1100', 'Total', '', -(OPENING + sum(SALES) - RECEIPT)]);
  SALES.forEach((cents, i) => rows.push([`2025-03-0${i + 2}`, '4000', `Sale ${i + 1}`, `INV-${i + 1}`, cents]));
  rows.push(['', '4000', 'Total', '', sum(SALES)]);
  return rows.map(([date, account, text, ref, cents]) => [date, account, text, ref, cents / 100]);
}

// Written by an independent writer (python3-xlsxwriter): real dates, the amounts as numbers.
const WRITER = `import datetime, json, sys, xlsxwriter
path, lines = sys.argv[1], json.load(sys.stdin)
wb = xlsxwriter.Workbook(path)
sheet = wb.add_worksheet("GL")
day = wb.add_format({"num_format": "yyyy-mm-dd"})
for col, heading in enumerate(["Date", "Account", "Description", "Reference", "Amount"]):
    sheet.write_string(0, col, heading)
for r, (date, account, text, ref, amount) in enumerate(lines, start=1):
    if date:
        sheet.write_datetime(r, 0, datetime.datetime.strptime(date, "%Y-%m-%d"), day)
    sheet.write_string(r, 1, account)
    sheet.write_string(r, 2, text)
    if ref:
        sheet.write_string(r, 3, ref)
    sheet.write_number(r, 4, amount)
wb.close()
`;

// What each account moved, debits positive: its postings only, never its balance or its Total.
const DEBTORS_MOVED = sum(SALES) - RECEIPT;
const REVENUE_MOVED = -sum(SALES);

/** The cells of the table whose hidden caption is `caption`, row by row (its foot included). */
function tableCells(driver, caption) {
  return driver.executeScript(
    `const table = [...document.querySelectorAll('main table')]
       .find((t) => t.caption && t.caption.textContent.trim() === arguments[0]);
     if (!table) return null;
     return [...table.querySelectorAll('tbody tr, tfoot tr')]
       .map((tr) => [...tr.querySelectorAll('th, td')].map((c) => c.textContent.trim()));`,
    caption,
  );
}

/** The money display form: two decimals, thousands separated by spaces. */
const shown = (cents) => {
  const [whole, fraction] = money(Math.abs(cents)).split('.');
  return `${cents < 0 ? '-' : ''}${whole.replace(/\B(?=(\d{3})+(?!\d))/g, ' ')}.${fraction}`;
};

describe('a signed ledger whose positive amounts are credits', () => {
  const client = clientWithWorkbook('credits-positive', NAME, WRITER, JSON.stringify(lines()));
  const trialBalance = join(client.downloads, 'tb-credits-positive.xlsx');
  const paper = join(client.home, 'Documents', 'revenue-credits-positive.xlsx');
  let opened;
  let driver;

  before(async () => {
    writeWorkbooks(client.downloads, {
      trialBalances: [
        {
          name: 'tb-credits-positive.xlsx',
          sheet: 'TB',
          rows: [
            ['1100', 'Debtors', DEBTORS_MOVED / 100, 0],
            ['4000', 'Revenue', 0, -REVENUE_MOVED / 100],
          ],
        },
      ],
    });
    opened = await openWindow({
      dialogs: [client.source, trialBalance, paper],
      environment: ENVIRONMENT(client.home),
      storeRoot: client.home,
    });
    driver = opened.driver;
  });

  after(async () => {
    if (opened) await opened.close();
  });

  it('asks which sign is a debit and imports every posting on its side', async () => {
    const { group } = await importAsked(driver, client.engagementFile, "Amounts sit in one signed column, 'Amount'");
    await screenshot(driver, 'credits-positive-01-question');
    await buttonNamed(group, 'Positive amounts are credits, negative amounts debits').click();
    await driver.wait(() => existsSync(client.ledgerFile), STEP, 'no ledger was stored after the answer');
    // Each row set aside named by what it is.
    await waitForText(driver, '.notice', `Imported ${NAME}: 13 rows across 2 accounts; 1 balance brought forward and 2 totals set aside.`);
    await idle(driver);
    const rows = JSON.parse(readFileSync(client.ledgerFile, 'utf8')).accepted.import.rows;
    const sale = rows.find((r) => r.normalized.accountCode === '1100' && r.normalized.description === 'Sale 1');
    assert.deepEqual(
      [sale.normalized.amount.signConvention, sale.normalized.amount.debit, sale.normalized.amount.signed],
      ['credit_positive', money(SALES[0]), `-${money(SALES[0])}`],
    );
    // The balance brought forward and the Totals are set aside, not posted.
    const setAside = rows.filter((r) => r.classification === 'structural_excluded').map((r) => r.normalized.description);
    assert.deepEqual(setAside, ['Opening balance', 'Total', 'Total']);
  });

  it('shows what each account moved by its stored sides, postings only, as the trial balance has it', async () => {
    await addAndOpenSection(driver, 'Debtors and revenue', 'Revenue occurred');
    await scopeAndGrade(driver, ['1100', '4000']);
    await toStage(driver, 'Method & rules');
    await waitForHeading(driver, 'Method & rules');
    await chooseRandom(driver, '2', 'Two a side at the partner’s request.');
    // Noted on the paper, the draw left alone.
    const RULE_FORM = 'main form[aria-label="Add transparent rule"]';
    const inRule = (name) => () => driver.findElement(By.css(`${RULE_FORM} [name="${name}"]`));
    await choose(driver, await inRule('kind')(), 'Unusual sign');
    await retype(inRule('ruleId'), 'R-SIGN');
    await retype(inRule('name'), 'Lines that are not debits');
    await retype(inRule('purpose'), 'Lines that are not debits are looked at.');
    await choose(driver, await inRule('selectionBehavior')(), 'Flag only');
    await choose(driver, await inRule('expectedSign')(), 'Debit');
    await press(driver, await buttonNamed(await driver.findElement(By.css(RULE_FORM)), 'Add rule'));
    await waitForText(driver, 'main table', 'R-SIGN');
    await press(driver, await buttonNamed(driver, 'Save method and continue'));
    await waitForHeading(driver, 'Build the populations and see the selections');
    await idle(driver);
    await buildBothSides(driver);

    const moved = await tableCells(
      driver,
      'Each tested account’s debit and credit rows, totals and net movement, with the section total at the foot',
    );
    assert.deepEqual(moved, [
      ['1100', '6', shown(sum(SALES)), '1', shown(RECEIPT), shown(DEBTORS_MOVED)],
      ['4000', '0', '0.00', '6', shown(sum(SALES)), shown(REVENUE_MOVED)],
      ['Section total — compare to the leadsheet', '6', shown(sum(SALES)), '7', shown(sum(SALES) + RECEIPT), shown(DEBTORS_MOVED + REVENUE_MOVED)],
    ]);
    // The Debits side's rows are the six sales to debtors: their net is theirs, a debit.
    const debits = await driver.executeScript(
      `const bridge = document.querySelector('main [aria-label="Debits population bridge"]');
       return [...bridge.children].map((line) => [...line.children].map((c) => c.textContent.trim()));`,
    );
    assert.deepEqual(debits.at(-1), ["= This side's rows", '6 rows', `Net ${shown(sum(SALES))}`, `Absolute ${shown(sum(SALES))}`]);
    await screenshot(driver, 'credits-positive-02-both-sides');

    await press(driver, await buttonNamed(driver, 'Choose trial balance'));
    await waitForText(driver, '.notice', `The population reconciles to ${trialBalance}: every account agrees.`);
    await idle(driver);
    const reconciled = await tableCells(driver, 'Each account code, what the trial balance states, what the ledger moved, and the difference');
    assert.deepEqual(
      reconciled.map((cells) => cells.slice(0, 3)),
      [
        ['1100 · Debtors', shown(DEBTORS_MOVED), shown(DEBTORS_MOVED)],
        ['4000 · Revenue', shown(REVENUE_MOVED), shown(REVENUE_MOVED)],
      ],
    );
    await screenshot(driver, 'credits-positive-03-trial-balance');
  });

  it('exports a paper whose DR Underlying Lines state each debit as a debit, read back natively', async () => {
    await toStage(driver, 'Finalised run');
    await waitForHeading(driver, 'Finalise or reopen the paired run');
    await finaliseBothSides(driver, 'FY2026-CREDITS');
    await toStage(driver, 'Export');
    await waitForHeading(driver, 'Export the finalised testing workbook');
    await exportNewPaper(driver, paper);
    await idle(driver);
    await screenshot(driver, 'credits-positive-04-exported');
    assert.ok(existsSync(paper));

    // Underlying Lines: Amount is its fourth column, Account its seventh.
    const amounts = (sheet) =>
      dumpSheet(paper, sheet)
        .filter((row) => row.row > 4)
        .map((row) => row.cells.map(([, value]) => value))
        .map((cells) => [cells[6], Number(cells[3])]);
    const debitLines = amounts('DR — Underlying Lines');
    assert.equal(debitLines.length, 2);
    for (const [account, amount] of debitLines) {
      assert.equal(account, '1100');
      assert.ok(SALES.map((cents) => cents / 100).includes(amount), `${amount} is no sale as a debit`);
    }
    const creditLines = amounts('CR — Underlying Lines');
    assert.equal(creditLines.length, 2);
    for (const [, amount] of creditLines) assert.ok(amount < 0, `${amount} is no credit`);

    // Risk Rules and Matches: a row for each match, with its reason. The rule expecting debits
    // flags every credit (the receipt and the six sales to revenue), and not one of the six sales
    // to debtors, though the ledger printed those negative.
    const flagged = (sheet) =>
      dumpSheet(paper, sheet).filter((row) =>
        row.cells.some(([, value]) => value === 'Amount sign differs from explicitly expected Debit sign.'),
      );
    assert.equal(flagged('DR — Risk Rules and Matches').length, 0);
    assert.equal(flagged('CR — Risk Rules and Matches').length, 1 + SALES.length);
  });
});
