// A section whose rule carves every line of its debit side out for testing in full, walked in the
// real window by clicks and typing under the firm's default monetary-unit method: built,
// finalised and exported. The debit side stands on its risk-targeted items and says it has no
// residual left to sample; the credit side draws as planned. Screenshots of each view go under
// build/e2e-screens.
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { choose, idle, toStage, waitForHeading, waitForText } from './support/actions.mjs';
import {
  addRule,
  exportNewPaper,
  finaliseBothSides,
  openRevenueSection,
  saveMethodAndBuild,
} from './support/section.mjs';
import { ENVIRONMENT, newClient } from './support/client.mjs';
import { writeWorkbooks } from './support/ledgers.mjs';
import { dumpSheet } from './support/readback.mjs';
import { openWindow, screenshot } from './support/window.mjs';

/**
 * Twelve sales on Revenue (4000) against receivables, and four credit notes that debit Revenue:
 * the section's debit side is those four lines alone. Text dates whose days are all at most 12,
 * so the import asks which way they read.
 */
function carvedRows() {
  const rows = [];
  for (let i = 1; i <= 12; i += 1) {
    const date = `${String(i).padStart(2, '0')}/02/2026`;
    const amount = 1000 + 137.25 * i;
    rows.push([date, '4000', `Sale to customer ${i}`, `INV-${500 + i}`, 0, amount]);
    rows.push([date, '1100', `Sale to customer ${i}`, `INV-${500 + i}`, amount, 0]);
  }
  [250, 120.5, 310, 95.75].forEach((amount, at) => {
    const date = `${String(at + 3).padStart(2, '0')}/02/2026`;
    rows.push([date, '4000', `Credit note ${at + 1}`, `CN-${70 + at}`, amount, 0]);
    rows.push([date, '1100', `Credit note ${at + 1}`, `CN-${70 + at}`, 0, amount]);
  });
  return rows;
}

const LEDGER = {
  name: 'acme-gl-credit-notes.xlsx',
  sheet: 'GL',
  headings: ['Date', 'Account', 'Description', 'Reference', 'Debit', 'Credit'],
  realDates: false,
  rows: carvedRows(),
};
const CREDIT_NOTES = LEDGER.rows.filter(([, account, , , debit]) => account === '4000' && debit > 0);
// An amount rule: on Revenue a credit is the expected sign, so every debit line matches.
const RULE = {
  id: 'DEBITS-ON-REVENUE',
  name: 'Debits on revenue',
  purpose: 'A debit on revenue reverses a sale; each one is tested in full.',
};
const PAIR_ID = 'FY2026-REV';
const NOTHING_LEFT = /^No residual left to sample: every unit with a positive exposure is tested in full/;

const client = newClient('carved');
const { home, engagementFile, downloads } = client;
writeWorkbooks(downloads, { ledgers: [LEDGER] });
const paper = join(home, 'Documents', 'revenue-credit-notes.xlsx');

const revenueProject = () =>
  JSON.parse(readFileSync(engagementFile, 'utf8')).accounts.find((account) => account.accountId === 'acc-revenue')
    .project;

/** What the side panel `name` ("Debits" or "Credits") of the populations stage shows. */
function sidePanel(driver, name) {
  return driver.executeScript(
    `const heading = [...document.querySelectorAll('main .side-panel h3')].find((h) => h.textContent.trim() === arguments[0]);
     const panel = heading.closest('section');
     const tiles = {};
     for (const tile of panel.querySelectorAll('.metric')) {
       tiles[tile.querySelector('span').textContent.trim()] = tile.querySelector('strong').textContent.trim();
     }
     return {
       tiles,
       warnings: [...panel.querySelectorAll('.warning-line')].map((line) => line.textContent.trim()),
       reasons: [...panel.querySelectorAll('tbody td.reasons')].map((cell) => cell.textContent.trim()),
     };`,
    name,
  );
}

/** Scrolls the populations stage's side panel `name` to the top of the window, for its screenshot. */
function showPanel(driver, name) {
  return driver.executeScript(
    `[...document.querySelectorAll('main .side-panel h3')].find((h) => h.textContent.trim() === arguments[0])
       .closest('section').querySelector('.metric-grid').scrollIntoView({ block: 'start' });
     // Clear of the notice that stays at the top of the window.
     window.scrollBy(0, -220);`,
    name,
  );
}

/** A memo sheet of the exported paper as label to value. */
const memoOf = (sheet) =>
  new Map(dumpSheet(paper, sheet).map((row) => [String(row.cells[1]?.[1]), String(row.cells[2]?.[1])]));

describe('a section whose rule carves out its whole debit side, under monetary-unit sampling', () => {
  let opened;
  let driver;

  after(async () => {
    if (opened) await opened.close();
  });

  it('opens the revenue section, scoped to 4000 and graded, of a ledger with four credit notes', async () => {
    opened = await openWindow({ dialogs: [join(downloads, LEDGER.name), paper], environment: ENVIRONMENT(home), storeRoot: home });
    driver = opened.driver;
    await openRevenueSection(driver, engagementFile, LEDGER);
    await screenshot(driver, '01-scope-and-risk');
  });

  it('adds an unusual-sign rule that catches every debit line, keeping the prefilled method', async () => {
    await toStage(driver, 'Method & rules');
    await waitForHeading(driver, 'Method & rules');
    const method = await driver.findElement(By.css('main form[aria-label="Method"] [name="method"]'));
    assert.equal(await method.getAttribute('value'), 'mus');
    const rule = { kind: 'Unusual sign', ruleId: RULE.id, name: RULE.name, purpose: RULE.purpose };
    await addRule(driver, rule, async (inForm) => choose(driver, await inForm('expectedSign'), 'Credit'));
    await screenshot(driver, '02-rule-added');
  });

  it('builds both sides: the debits stand on their four risk-targeted items and have nothing left to sample', async () => {
    await saveMethodAndBuild(driver);
    await waitForText(
      driver,
      '.notice',
      'Both sides computed with monetary-unit sampling: credits carry their own interval and size; debits have no ' +
        'residual left to sample, every unit being tested in full.',
    );
    const debits = await sidePanel(driver, 'Debits');
    assert.deepEqual(
      [debits.tiles.Selected, debits.tiles['Risk-targeted'], debits.tiles['Random/representative']],
      [String(CREDIT_NOTES.length), String(CREDIT_NOTES.length), '0'],
    );
    assert.equal(debits.warnings.filter((line) => NOTHING_LEFT.test(line)).length, 1, JSON.stringify(debits.warnings));
    assert.equal(debits.reasons.length, CREDIT_NOTES.length);
    assert.ok(debits.reasons.every((reason) => !reason.includes('Monetary unit')), JSON.stringify(debits.reasons));

    const credits = await sidePanel(driver, 'Credits');
    assert.ok(!credits.warnings.some((line) => NOTHING_LEFT.test(line)), JSON.stringify(credits.warnings));
    assert.equal(credits.tiles['Risk-targeted'], undefined);
    assert.ok(Number(credits.tiles['Random/representative']) > 0, JSON.stringify(credits.tiles));
    assert.ok(credits.reasons.every((reason) => reason.startsWith('Monetary unit')), JSON.stringify(credits.reasons));
    await screenshot(driver, '03-both-sides');
    await showPanel(driver, 'Debits');
    await screenshot(driver, '03b-debits');
    await showPanel(driver, 'Credits');
    await screenshot(driver, '03c-credits');
  });

  it(`finalises both sides as ${PAIR_ID}, the debit side with no plan and its reason recorded`, async () => {
    await toStage(driver, 'Finalised run');
    await waitForHeading(driver, 'Finalise or reopen the paired run');
    await finaliseBothSides(driver, PAIR_ID);
    const [debits, credits, ...others] = revenueProject().finalisedSnapshots;
    assert.deepEqual(others, []);
    assert.deepEqual(
      [debits.sampleRun.runId, debits.sampleRun.musPlan, credits.sampleRun.runId],
      [`${PAIR_ID} — Debits`, undefined, `${PAIR_ID} — Credits`],
    );
    assert.ok(debits.sampleRun.issues.some((issue) => issue.code === 'no_residual_to_sample'));
    assert.deepEqual(
      debits.sampleRun.selectedUnits.map((unit) => unit.primaryCategory),
      CREDIT_NOTES.map(() => 'risk_targeted'),
    );
    assert.ok(credits.sampleRun.musPlan, 'the credit side was planned');
    assert.ok(!credits.sampleRun.issues.some((issue) => issue.code === 'no_residual_to_sample'));
    await screenshot(driver, '04-finalised');
  });

  it('exports a paper whose debit memo and summary say nothing was left to sample', async () => {
    await toStage(driver, 'Export');
    await waitForHeading(driver, 'Export the finalised testing workbook');
    // The debit side's samples are its four credit notes, in full.
    await waitForText(driver, 'main .side-panel h4', 'Debits · 4 selected items · 776.25 in total');
    await screenshot(driver, '05-export');
    await exportNewPaper(driver, paper);
    await idle(driver);
    assert.ok(existsSync(paper));

    const debitMemo = memoOf('DR — Selection Memo');
    assert.deepEqual(
      ['Selection method', 'Requested representative residual sample size', 'Population sampled'].map((label) =>
        debitMemo.get(label),
      ),
      ['monetary_unit', '0', 'Nothing left to sample'],
    );
    const creditMemo = memoOf('CR — Selection Memo');
    assert.equal(creditMemo.get('Selection method'), 'monetary_unit');
    assert.notEqual(creditMemo.get('Population sampled'), 'Nothing left to sample');

    const notes = dumpSheet(paper, 'DR — Population Summary').flatMap((row) =>
      row.cells.map((cell) => String(cell[1])).filter((text) => text.includes('residual left to sample')),
    );
    assert.equal(notes.length, 1, JSON.stringify(notes));
    assert.ok(!notes[0].includes('planned 0 hits'), notes[0]);
  });
});
