// The tables of a section at the window's own size, reached by clicks from scope to the export of a
// finalised run: each table's columns fit its frame or scroll inside it, every amount shows whole,
// and no scrollbar lies over a last row. Screenshots of each view go under build/e2e-screens.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { buttonNamed, idle, press, toStage, waitForHeading, waitForText } from './support/actions.mjs';
import {
  addAndOpenSection,
  finaliseBothSides,
  importLedgerDayFirst,
  saveMethodAndBuild,
  scopeAndGrade,
} from './support/section.mjs';
import { ENVIRONMENT, newClient } from './support/client.mjs';
import { ROAD_LEDGER, writeRoadWorkbooks } from './support/ledgers.mjs';
import { inPage, openWindow, screenshot } from './support/window.mjs';

// What the program opens its window at (src/commands/app_config.cpp).
const DEFAULT_SIZE = { width: 1180, height: 760 };

/**
 * In-page check of every table of the stage panel, each closed <details> opened first so that its
 * table is laid out. A frame may scroll its table sideways, but the frame itself stays inside the
 * panel; an amount is whole (its text no wider than its cell, on one line) and, in a frame that
 * does not scroll sideways, inside the frame; a click on the last row, scrolled into sight, reaches
 * the row (its check box where it has one), not a scrollbar. Answers the tables' names, the faults
 * found, and the frames that scroll sideways.
 */
const MEASURE_TABLES = `() => {
  const panel = document.querySelector('main .stage-panel');
  for (const details of panel.querySelectorAll('details:not([open])')) details.open = true;
  const edge = panel.getBoundingClientRect();
  const tables = [];
  const faults = [];
  const sideways = [];
  const round = (value) => Math.round(value * 10) / 10;
  if (edge.right > document.documentElement.clientWidth + 0.5) {
    faults.push('the panel (' + round(edge.left) + '–' + round(edge.right) + ') runs past the window');
  }
  for (const frame of panel.querySelectorAll('.table-wrap')) {
    const table = frame.querySelector('table');
    const name = table.caption
      ? table.caption.textContent.trim()
      : [...table.rows[0].cells].map((cell) => cell.textContent.trim()).join(' | ');
    tables.push(name);
    const fault = (text) => faults.push(name + ': ' + text);
    const bounds = frame.getBoundingClientRect();
    if (bounds.left < edge.left - 0.5 || bounds.right > edge.right + 0.5) {
      fault('its frame (' + round(bounds.left) + '–' + round(bounds.right) + ') runs past the panel (' +
        round(edge.left) + '–' + round(edge.right) + ')');
    }
    const scrolls = frame.scrollWidth > frame.clientWidth;
    if (scrolls && !['auto', 'scroll'].includes(getComputedStyle(frame).overflowX)) {
      fault('its columns (' + frame.scrollWidth + ' px) are cut at its frame (' + frame.clientWidth + ' px)');
    }
    const inside = bounds.left + frame.clientLeft + frame.clientWidth;
    for (const cell of table.querySelectorAll('td.num')) {
      const text = cell.textContent;
      const range = document.createRange();
      range.selectNodeContents(cell);
      const lines = new Set([...range.getClientRects()].map((rect) => Math.round(rect.top))).size;
      if (cell.scrollWidth > cell.clientWidth || lines > 1) {
        fault('the amount "' + text + '" does not fit its cell (' + cell.scrollWidth + ' px in ' +
          cell.clientWidth + ' px, ' + lines + ' lines)');
      }
      if (!scrolls && cell.getBoundingClientRect().right > inside + 0.5) {
        fault('the amount "' + text + '" ends past its frame');
      }
    }
    // Where a click on the last row goes once press() has scrolled it to the middle of the window
    // (its frame scrolled as far as it goes): low in its first cell, and on its check box.
    const last = table.rows[table.rows.length - 1];
    const tick = last.querySelector('input[type="checkbox"]');
    (tick ?? last).scrollIntoView({ block: 'center' });
    const row = last.getBoundingClientRect();
    const first = last.cells[0].getBoundingClientRect();
    const spots = [[first.left + first.width / 2, row.bottom - 3, (hit) => last.contains(hit)]];
    if (tick !== null) {
      const mark = tick.getBoundingClientRect();
      spots.push([mark.left + mark.width / 2, mark.top + mark.height / 2, (hit) => hit === tick]);
    }
    for (const [x, y, reached] of spots) {
      const hit = document.elementFromPoint(x, y);
      if (hit === null || !reached(hit)) {
        fault('a click at (' + round(x) + ', ' + round(y) + ') on its last row lands on ' +
          (hit === null ? 'nothing' : hit.tagName.toLowerCase() + '.' + hit.className));
      }
    }
    if (scrolls) sideways.push(name + ': ' + frame.scrollWidth + ' px of columns in ' + frame.clientWidth + ' px');
  }
  window.scrollTo(0, 0);
  return { tables, faults, sideways };
}`;

/**
 * Checks the stage panel's tables, expecting those named by `expected` (a pattern each, in order);
 * at this size none of them needs to scroll sideways. Each is screenshot before the verdict, so
 * that a failing run leaves them to look at.
 */
async function checkTables(driver, stage, expected) {
  const answer = await inPage(driver, MEASURE_TABLES);
  assert.equal(answer.ok, true, JSON.stringify(answer));
  const { tables, faults, sideways } = answer.value;
  assert.equal(tables.length, expected.length, `tables shown: ${JSON.stringify(tables)}`);
  expected.forEach((pattern, at) => assert.match(tables[at], pattern));
  for (let at = 0; at < tables.length; at += 1) {
    await driver.executeScript(
      "document.querySelectorAll('main .stage-panel .table-wrap')[arguments[0]].scrollIntoView({ block: 'center' });",
      at,
    );
    await screenshot(driver, `${stage}-table-${at + 1}`);
  }
  assert.deepEqual(faults, []);
  assert.deepEqual(sideways, [], 'at the window’s own size every table fits its frame');
}

describe('a section’s tables at the window’s own size', () => {
  const client = newClient('layout', { overall: 10000, performance: 7500 });
  const workbooks = writeRoadWorkbooks(client.downloads);
  let opened;
  let driver;

  before(async () => {
    opened = await openWindow({
      dialogs: [workbooks.ledger, workbooks.trialBalance],
      environment: ENVIRONMENT(client.home),
      storeRoot: client.home,
    });
    driver = opened.driver;
  });

  after(async () => {
    if (opened) await opened.close();
  });

  it('opens at the configured size', async () => {
    const { width, height } = await driver.manage().window().getRect();
    assert.deepEqual({ width, height }, DEFAULT_SIZE);
    const inner = await driver.executeScript('return [window.innerWidth, window.innerHeight];');
    assert.deepEqual(inner, [DEFAULT_SIZE.width, DEFAULT_SIZE.height]);
  });

  it('fits the scope’s accounts, the assertion grid and the factor’s derivation', async () => {
    await waitForHeading(driver, 'Acme Ltd');
    await idle(driver);
    await importLedgerDayFirst(driver, ROAD_LEDGER);
    await addAndOpenSection(driver, 'Revenue', 'Revenue occurred');
    await scopeAndGrade(driver, ['4000']);
    await checkTables(driver, '01-scope', [
      /^Accounts in the imported ledger/,
      /^Assertion risk grid/,
      /^Assertion \| RMM factor/,
    ]);
  });

  it('fits the ledger’s movement, the trial balance and both sides’ first selections', async () => {
    await saveMethodAndBuild(driver);
    await press(driver, await buttonNamed(driver, 'Choose trial balance'));
    await waitForText(driver, '.notice', `The population reconciles to ${workbooks.trialBalance}: every account agrees.`);
    await idle(driver);
    await checkTables(driver, '03-populations', [
      /^The first selected items on the debits side$/,
      /^The first selected items on the credits side$/,
      /^Each tested account’s debit and credit rows/,
      /^Each account code, what the trial balance states/,
    ]);
  });

  it('fits the finalised run’s snapshots', async () => {
    await toStage(driver, 'Finalised run');
    await waitForHeading(driver, 'Finalise or reopen the paired run');
    await finaliseBothSides(driver, 'FY2025-REV');
    await checkTables(driver, '04-finalised', [/^Snapshot \| Run \| Revision/]);
  });

  it('fits the selected items the export carries, on both sides', async () => {
    await toStage(driver, 'Export');
    await waitForHeading(driver, 'Export the finalised testing workbook');
    await idle(driver);
    await checkTables(driver, '05-export', [
      /^Selected items on the debits side, as the export prints them$/,
      /^Selected items on the credits side, as the export prints them$/,
    ]);
  });
});
