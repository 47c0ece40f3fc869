// A revenue section of 18 lines, ten sales, five credit notes and three lines of 0.00, walked in the
// real window by clicks and typing: built on both sides, finalised as a pair and exported, once by
// reproducible random draws and once under the firm's default monetary-unit method. Every line of
// the section is on each side's paper: the other side's lines and the lines of no movement are
// counted on rows of their own, and the three lines of 0.00 are listed once on the exclusions, since
// neither side holds them. The export reads each paper back natively, so an export that succeeds is
// a paper that states the run. Screenshots of each view go under build/e2e-screens.
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { buttonNamed, idle, press, toStage, waitForHeading } from './support/actions.mjs';
import {
  buildBothSides,
  chooseRandom,
  exportNewPaper,
  finaliseBothSides,
  openRevenueSection,
  saveMethodAndBuild,
} from './support/section.mjs';
import { ENVIRONMENT, newClient } from './support/client.mjs';
import { dumpSheet } from './support/readback.mjs';
import { openWindow, screenshot } from './support/window.mjs';

const SALES = 10;
const CREDIT_NOTES = 5;
const STILL = 3;

/**
 * Sales credit Revenue (4000), credit notes debit it, and three lines on Revenue move nothing; each
 * moving line has its receivable (1100) beside it. Text dates whose days are all at most 12.
 */
function ledgerRows() {
  const rows = [];
  for (let i = 1; i <= SALES; i += 1) {
    const date = `${String(i).padStart(2, '0')}/02/2026`;
    const amount = 1000 + 137.25 * i;
    rows.push([date, '4000', `Sale to customer ${i}`, `INV-${500 + i}`, null, amount]);
    rows.push([date, '1100', `Sale to customer ${i}`, `INV-${500 + i}`, amount, null]);
  }
  [250, 120.5, 310, 95.75, 410].forEach((amount, at) => {
    const date = `${String(at + 3).padStart(2, '0')}/02/2026`;
    rows.push([date, '4000', `Credit note ${at + 1}`, `CN-${70 + at}`, amount, null]);
    rows.push([date, '1100', `Credit note ${at + 1}`, `CN-${70 + at}`, null, amount]);
  });
  for (let at = 0; at < STILL; at += 1) {
    rows.push([`${String(at + 8).padStart(2, '0')}/02/2026`, '4000', `Reclass reversed ${at + 1}`, `JV-${90 + at}`, 0, null]);
  }
  return rows;
}

/**
 * Writes the ledger with python3-xlsxwriter: every amount given is a number cell, 0 included, so a
 * line of 0.00 is a line that states its amount; an amount not given (null) leaves its cell empty.
 */
function writeLedger(folder, ledger) {
  execFileSync('/usr/bin/python3', [
    '-c',
    `import json, sys, xlsxwriter
ledger = json.loads(sys.argv[2])
wb = xlsxwriter.Workbook(sys.argv[1])
gl = wb.add_worksheet(ledger["sheet"])
for col, heading in enumerate(ledger["headings"]):
    gl.write_string(0, col, heading)
for r, row in enumerate(ledger["rows"], start=1):
    for col, cell in enumerate(row):
        if cell is None:
            continue
        if isinstance(cell, str):
            gl.write_string(r, col, cell)
        else:
            gl.write_number(r, col, cell)
wb.close()`,
    join(folder, ledger.name),
    JSON.stringify(ledger),
  ]);
}

const LEDGER = {
  name: 'acme-gl-still-lines.xlsx',
  sheet: 'GL',
  headings: ['Date', 'Account', 'Description', 'Reference', 'Debit', 'Credit'],
  realDates: false,
  rows: ledgerRows(),
};
const SECTION_LINES = SALES + CREDIT_NOTES + STILL;
const NO_MOVEMENT_REASON =
  "A line of 0.00 moves neither the debit nor the credit side, so neither side's population holds it.";

/** A sheet's data rows (after the headings of row four) as their cells' texts, column by column. */
function rowsOf(paper, sheet) {
  return dumpSheet(paper, sheet)
    .filter((row) => row.row > 4)
    .map((row) => row.cells.map(([, value]) => (value === null || value === undefined ? '' : String(value))));
}

/** The Population Summary of a side: each row's label with its figures and notes. */
function summaryOf(paper, prefix) {
  return new Map(
    rowsOf(paper, `${prefix} — Population Summary`).map((cells) => [
      cells[1],
      {
        type: cells[0],
        population: Number(cells[2]),
        eligible: Number(cells[4]),
        excluded: Number(cells[6]),
        blocked: Number(cells[8]),
        notes: cells[13] ?? '',
      },
    ]),
  );
}

/** What a side panel's bridge on the populations stage says, line by line: label and rows. */
function bridgeOf(driver, name) {
  return driver.executeScript(
    `const group = document.querySelector('[aria-label="' + arguments[0] + ' population bridge"]');
     return [...group.children].map((line) => [line.children[0].textContent, line.children[1].textContent]);`,
    name,
  );
}

/** Walks one road: the section built, its bridges checked, finalised as `pairId` and exported to `paper`. */
function road({ label, clientName, pairId, method }) {
  const client = newClient(clientName);
  const { home, engagementFile, downloads } = client;
  writeLedger(downloads, LEDGER);
  const paper = join(home, 'Documents', `revenue-${clientName}.xlsx`);

  describe(label, () => {
    let opened;
    let driver;

    after(async () => {
      if (opened) await opened.close();
    });

    it('opens the revenue section of a ledger with three lines of 0.00 on Revenue', async () => {
      opened = await openWindow({ dialogs: [join(downloads, LEDGER.name), paper], environment: ENVIRONMENT(home), storeRoot: home });
      driver = opened.driver;
      await openRevenueSection(driver, engagementFile, LEDGER);
    });

    it('builds both sides, each bridge stating the lines of 0.00 on neither side', async () => {
      if (method === 'random') {
        await toStage(driver, 'Method & rules');
        await waitForHeading(driver, 'Method & rules');
        await chooseRandom(driver, '3', 'Three a side at the partner’s request.');
        await press(driver, await buttonNamed(driver, 'Save method and continue'));
        await waitForHeading(driver, 'Build the populations and see the selections');
        await idle(driver);
        await buildBothSides(driver);
      } else {
        await saveMethodAndBuild(driver);
      }
      const debits = new Map(await bridgeOf(driver, 'Debits'));
      const credits = new Map(await bridgeOf(driver, 'Credits'));
      assert.equal(debits.get('− Other side of the ledger'), `${SALES} rows`);
      assert.equal(credits.get('− Other side of the ledger'), `${CREDIT_NOTES} rows`);
      for (const bridge of [debits, credits]) {
        assert.equal(bridge.get('− Lines of no movement (on neither side)'), `${STILL} rows`);
      }
      assert.equal(debits.get("= This side's rows"), `${CREDIT_NOTES} rows`);
      assert.equal(credits.get("= This side's rows"), `${SALES} rows`);
      await screenshot(driver, `${clientName}-01-both-sides`);
      await driver.executeScript(
        `document.querySelector('[aria-label="Debits population bridge"]').scrollIntoView({ block: 'start' });
         // Clear of the notice that stays at the top of the window.
         window.scrollBy(0, -220);`,
      );
      await screenshot(driver, `${clientName}-01b-debits-bridge`);
    });

    it(`finalises both sides as ${pairId} and exports a paper the native read-back accepts`, async () => {
      await toStage(driver, 'Finalised run');
      await waitForHeading(driver, 'Finalise or reopen the paired run');
      await finaliseBothSides(driver, pairId);
      await toStage(driver, 'Export');
      await waitForHeading(driver, 'Export the finalised testing workbook');
      await screenshot(driver, `${clientName}-02-export`);
      await exportNewPaper(driver, paper);
      await idle(driver);
      assert.ok(existsSync(paper));
      assert.ok(existsSync(paper.replace(/\.xlsx$/, '.json')));
    });

    it('accounts on each side’s summary for every line of the section', () => {
      const sides = [
        { prefix: 'DR', own: CREDIT_NOTES, other: 'Credits', others: SALES },
        { prefix: 'CR', own: SALES, other: 'Debits', others: CREDIT_NOTES },
      ];
      for (const { prefix, own, other, others } of sides) {
        const summary = summaryOf(paper, prefix);
        const overall = summary.get('Overall finalised population');
        assert.equal(overall.population, SECTION_LINES, prefix);
        assert.equal(overall.eligible + overall.excluded + overall.blocked, SECTION_LINES, prefix);
        assert.equal(overall.eligible, own, prefix);
        assert.match(
          overall.notes,
          new RegExp(` Excluded items hold ${others} lines on the ${other} side and ${STILL} lines of no movement\\.$`),
        );
        const otherSide = summary.get(`Lines on the ${other} side`);
        assert.deepEqual(
          [otherSide.type, otherSide.population, otherSide.eligible, otherSide.excluded],
          ['other_side', others, 0, others],
        );
        assert.match(otherSide.notes, new RegExp(`^The ${other} side's own sheets sample these lines`));
        const still = summary.get('Lines of no movement');
        assert.deepEqual([still.type, still.population, still.eligible, still.excluded], ['no_movement', STILL, 0, STILL]);
      }
    });

    it('lists each line of 0.00 once on the exclusions, with its source row and its own reason', () => {
      const listed = rowsOf(paper, 'Exclusions and Blocked Rows').filter((cells) => cells[2] === 'no_movement');
      assert.equal(listed.length, STILL);
      for (const cells of listed) {
        assert.deepEqual([cells[1], cells[3], cells[10]], ['excluded', NO_MOVEMENT_REASON, 'No movement']);
        assert.ok(Number(cells[14]) > 1, JSON.stringify(cells));
        assert.ok(cells[15], JSON.stringify(cells));
      }
      const memo = new Map(rowsOf(paper, 'DR — Selection Memo').map((cells) => [cells[1], cells[2]]));
      assert.match(memo.get('Exclusion policy'), /3 lines of no movement were on neither side/);
    });
  });
}

road({ label: 'a section with lines of 0.00, drawn at random on both sides', clientName: 'still-random', pairId: 'FY2026-RND', method: 'random' });
road({
  label: 'a section with lines of 0.00, under the firm’s default monetary-unit method',
  clientName: 'still-mus',
  pairId: 'FY2026-MUS',
  method: 'mus',
});
