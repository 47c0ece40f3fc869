// A journal printed by entry, walked in the real window as a new user would: each entry opens with a
// row of its date, number and memo alone, its lines beneath give the account and the amount on its
// side ("-" on the other), and a blank row parts the entries. The import reads each entry's date
// down to its lines (every entry balances, so the sheet proves it) and says so; the window is closed
// and opened again after the import and after a build on a reopened revision; the section's figures
// are read against the journal's own sums; and the paper of each finalised run is exported.
// Screenshots go under build/e2e-screens.
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import {
  buttonNamed,
  expand,
  idle,
  press,
  toStage,
  waitForButton,
  waitForHeading,
  waitToShow,
} from './support/actions.mjs';
import {
  addAndOpenSection,
  buildBothSides,
  createEngagement,
  exportNewPaper,
  finaliseBothSides,
  reopenProject,
  saveMethodAndBuild,
  scopeAndGrade,
  typeNewEngagement,
} from './support/section.mjs';
import { ENVIRONMENT, PREPARER, newClient } from './support/client.mjs';
import { dumpSheet } from './support/readback.mjs';
import { openWindow, screenshot, textsMatching } from './support/window.mjs';

const NAME = 'journal-print.xlsx';
const ACCOUNTS = { 1000: 'Bank', 1100: 'Debtors', 2200: 'VAT output', 4000: 'Sales' };

/** The journal's entries, every figure in cents: sales (some with VAT), receipts and a credit note. */
function entries() {
  const out = [];
  for (let i = 1; i <= 12; i += 1) {
    const month = ((i + 1) % 12) + 1;
    const year = month >= 3 ? 2025 : 2026;
    const date = `${year}-${String(month).padStart(2, '0')}-${String(2 + i).padStart(2, '0')}`;
    const net = 80000 + 17335 * i;
    const vat = i % 4 === 0 ? Math.round(net * 0.15) : 0;
    const lines = [['1100', net + vat]];
    lines.push(['4000', -net]);
    if (vat > 0) lines.push(['2200', -vat]);
    out.push({ date, number: `GJ-${100 + i}`, memo: `Sale to customer ${i}`, lines });
    if (i % 4 === 2) {
      out.push({
        date,
        number: `GJ-${200 + i}`,
        memo: `Receipt from customer ${i}`,
        lines: [
          ['1000', net],
          ['1100', -net],
        ],
      });
    }
  }
  out.push({
    date: '2025-11-20',
    number: 'GJ-300',
    memo: 'Credit note to customer 3',
    lines: [
      ['4000', 25000],
      ['1100', -25000],
    ],
  });
  return out;
}
const ENTRIES = entries();
const LINES = ENTRIES.flatMap((e) => e.lines.map(([code, cents]) => ({ date: e.date, number: e.number, code, cents })));
// What the card and the notice say the sheet holds.
const COUNTS =
  `${LINES.length} rows across ${new Set(LINES.map((l) => l.code)).size} accounts; ` +
  `${ENTRIES.length} headings and ${ENTRIES.length - 1} blank rows set aside`;

// Written by an independent writer (python3-xlsxwriter): two title rows, the headings, then each
// entry's row of date (a real date), number and memo, its lines and a blank row.
const WRITER = `import datetime, json, sys, xlsxwriter
entries, names = json.load(sys.stdin)
wb = xlsxwriter.Workbook(sys.argv[1])
sheet = wb.add_worksheet("Journal")
day = wb.add_format({"num_format": "yyyy-mm-dd"})
money = wb.add_format({"num_format": "#,##0.00"})
sheet.write_string(0, 0, "General Journal")
sheet.write_string(1, 0, "Acme Ltd - 1 March 2025 to 28 February 2026")
for col, heading in enumerate(["Date", "Journal No.", "Description", "Account", "Account Name", "Debit", "Credit"]):
    sheet.write_string(2, col, heading)
r = 3
for e in entries:
    sheet.write_datetime(r, 0, datetime.datetime.strptime(e["date"], "%Y-%m-%d"), day)
    sheet.write_string(r, 1, e["number"])
    sheet.write_string(r, 2, e["memo"])
    r += 1
    for code, cents in e["lines"]:
        sheet.write_string(r, 3, code)
        sheet.write_string(r, 4, names[code])
        for col, side in ((5, cents > 0), (6, cents < 0)):
            if side:
                sheet.write_number(r, col, abs(cents) / 100, money)
            else:
                sheet.write_string(r, col, "-")
        r += 1
    r += 1
wb.close()
`;

/** An amount in cents as the window writes it: thousands set apart by spaces, two decimals. */
const shown = (cents) => {
  const sign = cents < 0 ? '-' : '';
  const whole = String(Math.floor(Math.abs(cents) / 100)).replace(/\B(?=(\d{3})+$)/g, ' ');
  return `${sign}${whole}.${String(Math.abs(cents) % 100).padStart(2, '0')}`;
};

const client = newClient('grouped-journal');
const { home, engagementFile, ledgerFile, downloads } = client;
const source = join(downloads, NAME);
execFileSync('/usr/bin/python3', ['-c', WRITER, source], { input: JSON.stringify([ENTRIES, ACCOUNTS]) });
const paper = join(home, 'Documents', 'sales-journal.xlsx');
const revisionPaper = join(home, 'Documents', 'sales-journal-r2.xlsx');
const PAIR_ID = 'FY2026-JNL';

const stored = () => JSON.parse(readFileSync(engagementFile, 'utf8'));
const salesProject = () => stored().accounts.find((account) => account.accountName === 'Sales').project;

/** Opens the window on the client's home, the file dialogs answering with `dialogs` in turn. */
const launch = (dialogs) => openWindow({ dialogs, environment: ENVIRONMENT(home), storeRoot: home });

/** The items of a paper's selected-items sheet, below its heading rows. */
const itemsOf = (file, prefix) => dumpSheet(file, `${prefix} — Selected Items`).filter((row) => row.row > 4);

describe('a journal printed by entry, from its import to the paper of a reopened revision', () => {
  let opened;
  let driver;

  after(async () => {
    if (opened) await opened.close();
  });

  it('imports every line under its entry’s date, proven by the entries balancing, and says so', async () => {
    opened = await launch([source]);
    driver = opened.driver;
    await waitForHeading(driver, 'Start with the engagement');
    await typeNewEngagement(driver, PREPARER, { overall: '10,000.00', performance: '7,500.00' });
    await createEngagement(driver, engagementFile);
    await press(driver, await waitForButton(driver, 'Import GL'));
    // Each entry's opening row is no posting: it is set aside as a heading, and said, as is each
    // blank row between two entries.
    await waitToShow(driver, `Imported ${NAME}: ${COUNTS}.`);
    await idle(driver);
    const read = await expand(driver, 'How this file was read');
    const said = await Promise.all((await read.findElements(By.css('li'))).map((li) => li.getText()));
    assert.ok(
      said.some((text) => text.startsWith(`${ENTRIES.length} rows open entries`) && text.includes('balancing')),
      `the card does not say how the entries were read: ${JSON.stringify(said)}`,
    );
    await screenshot(driver, 'grouped-journal-01-imported');

    // Every line carries its entry's date and its own side, and nothing else was stored.
    const rows = JSON.parse(readFileSync(ledgerFile, 'utf8')).accepted.import.rows.filter(
      (r) => r.normalized.accountCode !== null,
    );
    const got = rows.map((r) => [
      r.normalized.dates.transaction,
      r.normalized.accountCode,
      r.normalized.amount.debit,
      r.normalized.amount.credit,
    ]);
    const cents = (c) => (c === 0 ? '0' : (c / 100).toFixed(2).replace(/\.00$/, '').replace(/(\.\d)0$/, '$1'));
    const want = LINES.map((l) => [l.date, l.code, cents(Math.max(l.cents, 0)), cents(Math.max(-l.cents, 0))]);
    assert.deepEqual(got, want);
  });

  it('shows the same ledger after the window is closed and opened again', async () => {
    await opened.close();
    opened = await launch([paper]);
    driver = opened.driver;
    await waitForHeading(driver, 'Acme Ltd');
    await idle(driver);
    await waitToShow(driver, `${NAME} — ${COUNTS} · imported by ${PREPARER}`);
    await screenshot(driver, 'grouped-journal-02-relaunched');
  });

  it('builds the sales section whose bridge states the journal’s own sums on 4000', async () => {
    await addAndOpenSection(driver, 'Sales', 'Sales occurred');
    await scopeAndGrade(driver, ['4000 Sales']);
    await toStage(driver, 'Method & rules');
    await waitForHeading(driver, 'Method & rules');
    await press(driver, await buttonNamed(driver, 'Save method and continue'));
    await waitForHeading(driver, 'Build the populations and see the selections');
    await idle(driver);
    await buildBothSides(driver);
    const sales = LINES.filter((l) => l.code === '4000');
    const net = sales.reduce((sum, l) => sum + l.cents, 0);
    const absolute = sales.reduce((sum, l) => sum + Math.abs(l.cents), 0);
    const bridges = await textsMatching(driver, 'main [aria-label$=" population bridge"]');
    assert.equal(bridges.length, 2);
    for (const bridge of bridges) {
      const flat = bridge.replace(/\s+/g, ' ');
      assert.ok(
        flat.includes(`Source rows ${sales.length} rows Net ${shown(net)} Absolute ${shown(absolute)}`),
        `the bridge does not state the journal's sums on 4000: ${flat}`,
      );
    }
    await screenshot(driver, 'grouped-journal-03-both-sides');
  });

  it('finalises both sides and exports a paper whose items are the run’s selections', async () => {
    await toStage(driver, 'Finalised run');
    await waitForHeading(driver, 'Finalise or reopen the paired run');
    await finaliseBothSides(driver, PAIR_ID);
    await toStage(driver, 'Export');
    await waitForHeading(driver, 'Export the finalised testing workbook');
    await exportNewPaper(driver, paper);
    assert.ok(existsSync(paper));
    const [debits, credits] = salesProject().finalisedSnapshots;
    assert.equal(itemsOf(paper, 'DR').length, debits.sampleRun.selectedUnits.length);
    assert.equal(itemsOf(paper, 'CR').length, credits.sampleRun.selectedUnits.length);
    await screenshot(driver, 'grouped-journal-04-exported');
  });

  it('reopens, builds a revision, and after a relaunch builds it again, finalises and exports it', async () => {
    await toStage(driver, 'Finalised run');
    await waitForHeading(driver, 'Finalise or reopen the paired run');
    await reopenProject(driver, 'The partner asked for the revision after the credit note');
    await saveMethodAndBuild(driver);
    await opened.close();

    opened = await launch([revisionPaper]);
    driver = opened.driver;
    await waitForHeading(driver, 'Acme Ltd');
    await idle(driver);
    await press(driver, await waitForButton(driver, 'Open Sales'));
    await idle(driver);
    // The built preview went with the page; the revision's method stands, and is built again.
    await toStage(driver, 'Populations & preview');
    await waitForHeading(driver, 'Build the populations and see the selections');
    await buildBothSides(driver);
    await toStage(driver, 'Finalised run');
    await waitForHeading(driver, 'Finalise or reopen the paired run');
    await finaliseBothSides(driver, `${PAIR_ID}-R2`);
    await toStage(driver, 'Export');
    await waitForHeading(driver, 'Export the finalised testing workbook');
    await exportNewPaper(driver, revisionPaper);
    const snapshots = salesProject().finalisedSnapshots;
    assert.equal(snapshots.length, 4);
    assert.equal(itemsOf(revisionPaper, 'DR').length, snapshots[2].sampleRun.selectedUnits.length);
    assert.equal(itemsOf(revisionPaper, 'CR').length, snapshots[3].sampleRun.selectedUnits.length);
    await screenshot(driver, 'grouped-journal-05-revision-exported');
  });
});
