// A new user's walk, by clicks and typing only, through the two rules that look across a
// section's two sides: a sale on Revenue reversed two days later (the sale a credit, its reversal a
// debit) and a customer seen once in the whole section. Each side of the section finds its own
// member of the pair and names the other; the customer count runs over both sides, so customers
// with many sales but a single credit note are not "rare". The ledger as the client sent it heads
// its customers "Customer", which the read does not take; the user heads the column "Counterparty",
// as the rule form names it, and replaces the ledger. Screenshots go under build/e2e-screens.
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import {
  STEP,
  buttonNamed,
  choose,
  expand,
  idle,
  press,
  retype,
  tiles,
  toStage,
  waitForButton,
  waitForHeading,
  waitForText,
  waitToShow,
} from './support/actions.mjs';
import {
  addAndOpenSection,
  addRule,
  createEngagement,
  finaliseBothSides,
  saveMethodAndBuild,
  scopeAndGrade,
  typeNewEngagement,
} from './support/section.mjs';
import { ENVIRONMENT, PREPARER, newClient } from './support/client.mjs';
import { writeWorkbooks } from './support/ledgers.mjs';
import { openWindow, screenshot, textsMatching } from './support/window.mjs';

const NOW = '2026-03-10T09:00:00+02:00';
const PAIR_ID = 'FY2026-REV-RULES';

/**
 * Revenue lines against the debtors' account, each with its customer. Sales are credits on 4000;
 * the debit side holds four lines only: the reversal of the 4 321.00 sale, a credit note to Bolt,
 * one to Cato (Cato's only line in the whole ledger) and a January reversal of a sale to Dune. On
 * the debit side alone Acme, Bolt, Dune and Cato each appear once; over the section only Cato does.
 */
function salesLines() {
  const lines = [
    // date, customer, invoice, amount, on 4000's debit side
    ['2025-12-03', 'Acme', 'INV-501', 2140.1, false],
    ['2025-12-09', 'Bolt', 'INV-502', 1388.4, false],
    ['2025-12-15', 'Dune', 'INV-503', 960.75, false],
    ['2025-12-22', 'Eland', 'INV-504', 3105.2, false],
    ['2026-01-05', 'Dune', 'INV-505', 1875.5, false],
    ['2026-01-08', 'Acme', 'INV-506', 2689.35, false],
    ['2026-01-13', 'Bolt', 'INV-507', 1544.6, false],
    ['2026-01-19', 'Eland', 'INV-508', 798.15, false],
    ['2026-01-22', 'Cato', 'CN-71', 389.15, true],
    ['2026-01-26', 'Acme', 'INV-509', 1212.8, false],
    ['2026-01-30', 'Dune', 'CN-72', 1875.5, true],
    ['2026-02-03', 'Bolt', 'INV-510', 2277.45, false],
    ['2026-02-06', 'Eland', 'INV-511', 1433.9, false],
    ['2026-02-10', 'Acme', 'INV-512', 4321, false],
    ['2026-02-12', 'Acme', 'CN-73', 4321, true],
    ['2026-02-16', 'Dune', 'INV-513', 1650.25, false],
    ['2026-02-18', 'Bolt', 'CN-74', 612.4, true],
    ['2026-02-19', 'Bolt', 'INV-514', 3390.7, false],
    ['2026-02-23', 'Acme', 'INV-515', 1098.65, false],
    ['2026-02-24', 'Eland', 'INV-516', 2511.3, false],
    ['2026-02-26', 'Bolt', 'INV-517', 874.2, false],
    ['2026-02-27', 'Dune', 'INV-518', 1321.55, false],
  ];
  return lines.flatMap(([date, customer, reference, amount, debit]) => {
    const what = debit ? `Credit note to ${customer}` : `Sale to ${customer}`;
    return [
      [date, '4000', what, reference, debit ? amount : 0, debit ? 0 : amount, customer],
      [date, '1100', what, reference, debit ? 0 : amount, debit ? amount : 0, customer],
    ];
  });
}

// As the client sent it: the customer under a heading of its own.
const SENT = {
  name: 'acme-sales-2026.xlsx',
  sheet: 'GL',
  headings: ['Date', 'Account', 'Description', 'Reference', 'Debit', 'Credit', 'Customer'],
  realDates: true,
  rows: salesLines(),
};
// The same ledger with the customer column headed as the rule form names it.
const LEDGER = {
  ...SENT,
  name: 'acme-sales-2026-counterparty.xlsx',
  headings: [...SENT.headings.slice(0, 6), 'Counterparty'],
};
/** The sheet row (the heading is row 1) of the 4000 line with `reference`. */
const rowOf = (reference) => LEDGER.rows.findIndex((row) => row[1] === '4000' && row[3] === reference) + 2;
const SALE_ROW = rowOf('INV-512');
const REVERSAL_ROW = rowOf('CN-73');
const CATO_ROW = rowOf('CN-71');

const REVERSALS = {
  kind: 'Reversal pair',
  ruleId: 'REV-FEB',
  name: 'February reversals',
  purpose: 'A sale reversed soon after it was booked may not have occurred.',
};
const RARE = {
  kind: 'Rare counterparty',
  ruleId: 'RARE-CUST',
  name: 'Rare customers',
  purpose: 'A customer met once in the year may not exist.',
};
const WINDOW = 'Unit has an exact opposite-sign candidate within configured reversal window 2026-02-01 to 2026-02-28.';
const RARE_REASON =
  'Counterparty occurrence count is at or below user-provided threshold 1. ' +
  'Units counted over both sides of the section: Cato (1).';

const client = newClient('section-rules');
const { home, engagementFile, downloads } = client;
writeWorkbooks(downloads, { ledgers: [SENT, LEDGER] });
const stored = () => JSON.parse(readFileSync(engagementFile, 'utf8'));
const revenueProject = () => stored().accounts.find((account) => account.accountName === 'Revenue').project;

/** Each selected item a side's panel lists, as { reasons, rows } the way its cells show them. */
function listedItems(driver, side) {
  return driver.executeScript(
    `const table = [...document.querySelectorAll('main table')]
       .find((t) => t.caption && t.caption.textContent === 'The first selected items on the ' + arguments[0] + ' side');
     if (!table) return null;
     return [...table.querySelectorAll('tbody tr')].map((row) => {
       const cells = [...row.querySelectorAll('td')].map((cell) => cell.innerText.trim());
       return { reasons: cells[1], rows: cells[3] };
     });`,
    side,
  );
}

describe('reversal pairs and rare customers across a section’s two sides, through the screens', () => {
  let opened;
  let driver;

  after(async () => {
    if (opened) await opened.close();
  });

  it('creates the engagement and imports the ledger as the client sent it', async () => {
    opened = await openWindow({
      dialogs: [join(downloads, SENT.name), join(downloads, LEDGER.name)],
      environment: ENVIRONMENT(home),
      storeRoot: home,
      now: NOW,
    });
    driver = opened.driver;
    await waitForHeading(driver, 'Start with the engagement');
    await typeNewEngagement(driver, PREPARER, { overall: '10,000.00', performance: '7,500.00' });
    await createEngagement(driver, engagementFile);
    await press(driver, await waitForButton(driver, 'Import GL'));
    await waitToShow(driver, `Imported ${SENT.name}: ${SENT.rows.length} rows across 2 accounts.`);
    await idle(driver);
    const read = await expand(driver, 'How this file was read');
    await screenshot(driver, '01-ledger-as-sent');
    // Seven columns, six read: the customer heading is not one the reader knows.
    assert.ok(
      (await read.getText()).includes('Row 1 is the column header, naming 6 recognised fields.'),
      await read.getText(),
    );
  });

  it('replaces it with the customer column headed "Counterparty", which the read takes', async () => {
    await press(driver, await buttonNamed(driver, 'Replace GL'));
    await waitToShow(driver, `Imported ${LEDGER.name}: ${LEDGER.rows.length} rows across 2 accounts.`);
    await idle(driver);
    const read = await expand(driver, 'How this file was read');
    assert.ok(
      (await read.getText()).includes('Row 1 is the column header, naming 7 recognised fields.'),
      await read.getText(),
    );
    await screenshot(driver, '02-ledger-replaced');
  });

  it('adds the Revenue section, scopes 4000 and grades it', async () => {
    await addAndOpenSection(driver, 'Revenue', 'Revenue occurred');
    await scopeAndGrade(driver, ['4000']);
    await toStage(driver, 'Method & rules');
    await waitForHeading(driver, 'Method & rules');
  });

  it('adds a reversal-pair and a rare-counterparty rule through the rule form', async () => {
    await addRule(driver, REVERSALS, async (inForm, type) => {
      await type('fromDate', '2026-02-01');
      await type('toDate', '2026-02-28');
      assert.equal(await inForm('requireSameAccount').isSelected(), true, 'same account is not ticked');
    });
    await addRule(driver, RARE, async (inForm) => {
      await retype(await inForm('maximumPopulationOccurrences'), '1');
    });
    await screenshot(driver, '03-rules-added');
    await saveMethodAndBuild(driver);
  });

  it('shows each side targeting its own member of the pair, naming the other, and Cato alone as rare', async () => {
    const debits = await listedItems(driver, 'debits');
    const credits = await listedItems(driver, 'credits');
    const withText = (items, text) => items.filter((item) => item.reasons.includes(text));
    const pairs = [
      [debits, `GL!${REVERSAL_ROW}`, `${WINDOW} Counterpart: row ${SALE_ROW} on the Credits side.`],
      [credits, `GL!${SALE_ROW}`, `${WINDOW} Counterpart: row ${REVERSAL_ROW} on the Debits side.`],
    ];
    for (const [items, row, reason] of pairs) {
      assert.deepEqual(
        withText(items, WINDOW).map((item) => [item.rows, item.reasons.includes(reason)]),
        [[row, true]],
        JSON.stringify(items),
      );
    }
    // Acme, Bolt and Dune each have one line on the debit side but many over the section.
    const rare = 'Counterparty occurrence count';
    assert.deepEqual(
      withText(debits, rare).map((item) => [item.rows, item.reasons.includes(RARE_REASON)]),
      [[`GL!${CATO_ROW}`, true]],
      JSON.stringify(debits),
    );
    assert.deepEqual(withText(credits, rare), []);
    // The tiles count the lines the rules drew on each side: the reversal and Cato; the sale.
    const panel = (side) => `main section[aria-labelledby="populations-${side}-heading"]`;
    assert.equal((await tiles(driver, panel('debits')))['Risk-targeted'], '2');
    assert.equal((await tiles(driver, panel('credits')))['Risk-targeted'], '1');
    // The build's notice set aside, so that it covers nothing.
    await press(driver, await buttonNamed(driver, 'Dismiss'));
    for (const side of ['debits', 'credits']) {
      // As a user scrolls: the side's tiles at the top, its first selections under them.
      await driver.executeScript(
        `document.querySelector(arguments[0] + ' .metric-grid').scrollIntoView({ block: 'start' });
         window.scrollBy(0, -120);`,
        panel(side),
      );
      await screenshot(driver, `04-${side}-selected`);
    }
  });

  it(`finalises both sides as ${PAIR_ID} with no validation issue`, async () => {
    await toStage(driver, 'Finalised run');
    await waitForHeading(driver, 'Finalise or reopen the paired run');
    await finaliseBothSides(driver, PAIR_ID);
    assert.deepEqual(await textsMatching(driver, '.validation-panel'), []);
    await screenshot(driver, '05-finalised');

    const project = revenueProject();
    assert.deepEqual(
      project.riskConfig.rules.map(({ control, definition }) => [control.ruleId, control.name, definition]),
      [
        [
          REVERSALS.ruleId,
          REVERSALS.name,
          {
            kind: 'reversal_pair',
            dateField: 'transaction',
            from: '2026-02-01',
            to: '2026-02-28',
            requireSameAccount: true,
            requireSameDocumentReference: false,
          },
        ],
        [
          RARE.ruleId,
          RARE.name,
          { kind: 'rare_counterparty', field: 'name', maximumPopulationOccurrences: 1, caseSensitive: false },
        ],
      ],
    );
    // Each side was drawn with the other in view, and drew its own members by the rules.
    const snapshots = project.finalisedSnapshots;
    assert.deepEqual(
      snapshots.map((snapshot) => snapshot.sampleRun.sectionOtherSide),
      ['credits', 'debits'],
    );
    const rowsBy = (snapshot, ruleId) =>
      snapshot.sampleRun.selectedUnits
        .filter((unit) => unit.reasons.some((r) => r.reason_type === 'risk_rule' && r.matched.ruleId === ruleId))
        .flatMap((unit) => unit.underlyingSourceRows.map((row) => row.originalRowNumber));
    assert.deepEqual(
      snapshots.map((snapshot) => [rowsBy(snapshot, REVERSALS.ruleId), rowsBy(snapshot, RARE.ruleId)]),
      [
        [[REVERSAL_ROW], [CATO_ROW]],
        [[SALE_ROW], []],
      ],
    );
  });

  it('opens the finalised section again at the next launch with no validation issue', async () => {
    await opened.close();
    opened = await openWindow({ environment: ENVIRONMENT(home), storeRoot: home });
    driver = opened.driver;
    await waitForHeading(driver, 'Acme Ltd');
    await idle(driver);
    await press(driver, await waitForButton(driver, 'Open Revenue'));
    await waitForHeading(driver, 'Finalise or reopen the paired run');
    await idle(driver);
    assert.deepEqual(await textsMatching(driver, '.validation-panel'), []);
    await screenshot(driver, '06-reopened-window');
  });
});
