// A desktop "nominal activity" report imported in the real window as a new user would: each
// nominal account stands in a heading row above its lines, and a column headed "Account" holds the
// customer's or supplier's code on each line. The window asks which one is the ledger account,
// the user answers "the section headings", and every posting lands under its nominal account.
// The column is then the lines' counterparty code, and the card, the rule list, the build's
// refusal and the reasons all say that field as the rule form names it.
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
  idle,
  importAsked,
  press,
  questionGroup,
  toStage,
  waitForHeading,
  waitForText,
} from './support/actions.mjs';
import { addAndOpenSection, addRule, saveMethodAndBuild, scopeAndGrade } from './support/section.mjs';
import { openWindow, screenshot, textsMatching } from './support/window.mjs';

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
  const client = clientWithWorkbook('ledger-accounts', NAME, WRITER, JSON.stringify(REPORT));
  let opened;
  let driver;

  before(async () => {
    opened = await openWindow({
      dialogs: [client.source],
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
    const summary = await driver.findElement(
      By.xpath(`//main//details/summary[starts-with(normalize-space(.), "How this file was read")]`),
    );
    await press(driver, summary);
    await waitForText(driver, 'main details', "the column is kept as each line's Counterparty code.");
    await screenshot(driver, '02-card-kept-column');
  });

  // The column now stands as the counterparty code, the field the rule form offers by that name: a
  // rule on it is taken as it is; rules on the counterparty name and the preparer are noted as they
  // are added, and the build names both at once.
  const RULES = [
    { ruleId: 'CUST-CODE', field: 'Counterparty code', values: 'C002', note: null },
    { ruleId: 'CUST-NAME', field: 'Counterparty', values: 'C002', note: 'Counterparty' },
    { ruleId: 'BY-JS', field: 'Preparer', values: 'JS', note: 'Preparer' },
  ];
  const NOTE = (field) =>
    `The ledger has no column mapped as ${field}: building the populations refuses this rule until one is mapped ` +
    'under Adjust the reading, or the rule is removed.';
  const rulesTable = 'main section[aria-labelledby="rule-heading"] table';

  it('notes at Add rule each rule on a field the ledger has no column for', async () => {
    await addAndOpenSection(driver, 'Sales', 'Sales occurred');
    await scopeAndGrade(driver, ['4000 Sales - Tiles', '4010 Sales - Grout', '5000 Purchases']);
    await toStage(driver, 'Method & rules');
    await waitForHeading(driver, 'Method & rules');
    for (const rule of RULES) {
      const named = { kind: 'Exact value set', ruleId: rule.ruleId, name: `Customer ${rule.values}` };
      await addRule(driver, { ...named, purpose: 'A customer named by the partner.' }, async (inForm, type) => {
        await choose(driver, await inForm('exactField'), rule.field);
        await type('keywords', rule.values);
      });
    }
    await idle(driver);
    const rows = await driver.executeScript(
      `return [...document.querySelectorAll(arguments[0] + ' tbody tr')].map((row) => row.cells[0].innerText);`,
      rulesTable,
    );
    assert.equal(rows.length, RULES.length);
    RULES.forEach((rule, at) => {
      assert.equal(rows[at].includes('The ledger has no column'), rule.note !== null, rows[at]);
      if (rule.note !== null) assert.ok(rows[at].includes(NOTE(rule.note)), rows[at]);
    });
    await screenshot(driver, '03-rules-noted');
  });

  it('names every rule on a missing field in the one refusal of the build', async () => {
    await toStage(driver, 'Method & rules');
    await waitForHeading(driver, 'Method & rules');
    await press(driver, await buttonNamed(driver, 'Save method and continue'));
    await waitForHeading(driver, 'Build the populations and see the selections');
    await press(driver, await buttonNamed(driver, 'Build both sides'));
    // The rules are the section's, for both sides: named once, as the section's, not under a side.
    await waitForText(
      driver,
      'main [role="alert"]',
      "The section's rules, for both sides: Rule 'CUST-NAME': the ledger has no column mapped as Counterparty. " +
        "Rule 'BY-JS': the ledger has no column mapped as Preparer. Map a column for each under Adjust the reading.",
    );
    const alert = (await textsMatching(driver, 'main [role="alert"]')).join('\n');
    assert.doesNotMatch(alert, /Debits side|Credits side/);
    assert.equal(alert.split("Rule 'CUST-NAME'").length, 2, alert);
    await idle(driver);
    await screenshot(driver, '04-build-names-both');
  });

  it('says the rule on the counterparty code by its field in the reasons of Stage 03', async () => {
    await press(driver, await buttonNamed(await driver.findElement(By.css('main [role="alert"]')), 'Dismiss'));
    await toStage(driver, 'Method & rules');
    await waitForHeading(driver, 'Method & rules');
    await idle(driver);
    for (const ruleId of ['BY-JS', 'CUST-NAME']) {
      await press(driver, await buttonNamed(driver, `Remove rule ${ruleId}`));
      await idle(driver);
    }
    await screenshot(driver, '05-rules-removed');
    await saveMethodAndBuild(driver);
    await waitForText(driver, 'main', 'Configured high-risk Counterparty code exact value matched.');
    const shown = (await textsMatching(driver, 'main')).join('\n');
    assert.equal(shown.includes('CounterpartyCode'), false);
    await driver.executeScript(
      `[...document.querySelectorAll('main td.reasons')].find((cell) => cell.innerText.includes('Counterparty code'))
         .scrollIntoView({ block: 'center' });`,
    );
    await screenshot(driver, '06-reason-named');
  });
});
