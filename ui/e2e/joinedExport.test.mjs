// A year kept in two sheets of one workbook, joined as one ledger in the real window, carried to
// an exported working paper: a section built on both sides, finalised as a pair and exported. The
// export reads the paper back natively and refuses one whose cells differ from what the native
// side expects, so an export that succeeds is a paper both sides agree on. The second sheet's
// headings stand a row lower than the first's, and the Mapping and Import Issues sheet states each
// finding once for each sheet with that sheet's own heading row. Screenshots go under
// build/e2e-screens.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { STEP, buttonNamed, idle, importAsked, press, questionGroup, toStage, waitForHeading, waitToShow } from './support/actions.mjs';
import { ENVIRONMENT } from './support/client.mjs';
import { YEAR_IN_TWO_SHEETS, clientWithWorkbook } from './support/ledgers.mjs';
import { dumpSheet } from './support/readback.mjs';
import { addAndOpenSection, buildBothSides, chooseRandom, exportNewPaper, finaliseBothSides, scopeAndGrade } from './support/section.mjs';
import { openWindow, screenshot } from './support/window.mjs';

const NAME = 'year-in-two-sheets-export.xlsx';
// The second sheet's headings one row lower (its fifth row), below a blank row.
const WRITER = YEAR_IN_TWO_SHEETS.replace('("GL Sep-Feb", 2025, 9, 3)', '("GL Sep-Feb", 2025, 9, 4)');
const SHEETS = [
  ['GL Mar-Aug', 4],
  ['GL Sep-Feb', 5],
];
const PROMPT_START = 'This workbook holds 2 sheets that each read as a ledger:';

describe('a year joined from two sheets, exported as a working paper', () => {
  const client = clientWithWorkbook('joined-export', NAME, WRITER);
  const paper = join(client.home, 'Documents', 'revenue-joined.xlsx');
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

  it('joins the two sheets as one ledger', async () => {
    await importAsked(driver, client.engagementFile, PROMPT_START);
    await buttonNamed(await questionGroup(driver), 'Join them as one ledger').click();
    await driver.wait(() => existsSync(client.ledgerFile), STEP, 'no ledger was stored after the answer');
    await waitToShow(driver, `Imported ${NAME}: 72 rows across 2 accounts.`);
    await idle(driver);
  });

  it('builds a section of both accounts on both sides', async () => {
    await addAndOpenSection(driver, 'Revenue', 'Revenue occurred');
    await scopeAndGrade(driver, ['1000', '4000']);
    await toStage(driver, 'Method & rules');
    await waitForHeading(driver, 'Method & rules');
    await chooseRandom(driver, '3', 'Three a side at the partner’s request.');
    await press(driver, await buttonNamed(driver, 'Save method and continue'));
    await waitForHeading(driver, 'Build the populations and see the selections');
    await idle(driver);
    await buildBothSides(driver);
    await screenshot(driver, 'joined-export-01-both-sides');
  });

  it('finalises both sides and exports a paper the native read-back accepts', async () => {
    await toStage(driver, 'Finalised run');
    await waitForHeading(driver, 'Finalise or reopen the paired run');
    await finaliseBothSides(driver, 'FY2026-JOINED');
    await toStage(driver, 'Export');
    await waitForHeading(driver, 'Export the finalised testing workbook');
    await screenshot(driver, 'joined-export-02-export');
    await exportNewPaper(driver, paper);
    await idle(driver);
    await screenshot(driver, 'joined-export-03-exported');
    assert.ok(existsSync(paper));
    assert.ok(existsSync(paper.replace(/\.xlsx$/, '.json')));
  });

  it('names each sheet with its own heading row on the Mapping and Import Issues sheet', () => {
    const rows = dumpSheet(paper, 'Mapping and Import Issues')
      .filter((row) => row.row > 4)
      .map((row) => row.cells.map(([, value]) => value));
    for (const cells of rows) assert.equal(cells[8], NAME);
    // The last four columns: the source workbook, worksheet, row and row ID.
    const named = rows.map((cells) => ({ id: cells[0], sheet: cells[9], row: Number(cells[10]), rowId: cells[11] }));
    const headingOf = new Map(SHEETS);
    for (const { id, sheet } of named) assert.ok(headingOf.has(sheet), `${id} names the worksheet ${JSON.stringify(sheet)}`);

    // The mapping, the conventions, the requirements and each heading: found on the headings, so
    // stated once for each sheet, in the sheets' order, on that sheet's own heading row.
    const onHeadings = named.filter(({ id }) => /^(mapping|import|header)-/.test(id));
    const ids = [...new Set(onHeadings.map(({ id }) => id))];
    assert.ok(ids.includes('mapping-definition') && ids.includes('header-7'), ids.join(', '));
    for (const id of ids) {
      const stated = onHeadings.filter((each) => each.id === id);
      assert.deepEqual(
        stated.map(({ sheet, row, rowId }) => [sheet, row, rowId]),
        SHEETS.map(([sheet, row]) => [sheet, row, `header-row-${row}`]),
        id,
      );
    }

    // A finding on a posting names the posting's own sheet and a row below that sheet's headings.
    const onPostings = named.filter((each) => !onHeadings.includes(each));
    for (const [sheet] of SHEETS) assert.ok(onPostings.some((each) => each.sheet === sheet), sheet);
    for (const { id, sheet, row } of onPostings) assert.ok(row > headingOf.get(sheet), `${id} on ${sheet} row ${row}`);
  });
});
