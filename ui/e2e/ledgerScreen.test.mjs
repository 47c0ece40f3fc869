// The general-ledger section of the engagement screen in the real window, tried as a new user
// would: an engagement opened from the shared client paper, two files that are not ledgers picked
// and refused with nothing stored, a ledger whose dates read either way imported after one answer,
// the empty GL template saved, and a ledger with unknown headings described by hand with one row
// excluded. Screenshots of each view go under build/e2e-screens.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { DUPLICATED_ROW, EITHER_WAY, UNKNOWN_HEADINGS, writeLedgers } from './support/ledgers.mjs';
import { ENVIRONMENT, PREPARER, newClient } from './support/client.mjs';
import { dumpSheet } from './support/readback.mjs';
import { STEP, buttonNamed, expand, field, focused, idle, press, retype, waitToShow } from './support/actions.mjs';
import { openWindow, screenshot, textsMatching } from './support/window.mjs';

const PAPER_MESSAGE =
  'That file is the shared client paper — the name, year end and materiality. The Quarrow keeps its own work in ' +
  'audit-engagement.json in the same folder. Open or create that file, then import cleaned-gl.interchange.json.';
const NO_HEADER_PROMPT = 'No row in this sheet reads as a column header, so the layout must be described by hand.';
// Headings no word names, whose cells give the date, the amounts and the description but no account.
const NO_ACCOUNT_PROMPT =
  'Say where the account comes from: no account column was recognised and no section header rows were seen.';
const QUESTION_GROUP = 'One question about this ledger';

/** A client folder holding only the shared client paper, and the ledgers in the user's Downloads. */
function ledgerClient() {
  const client = newClient('ledger-screen', { overall: 100000, performance: 75000 });
  return { ...client, ledgers: writeLedgers(client.downloads) };
}

const textsOf = async (elements) => Promise.all(elements.map(async (e) => (await e.getText()).trim()));




/**
 * The number of rows the ledger card counts as usable (ready, or flagged for review and still
 * sampled), read from its summary line; null while no card shows one.
 */
function usableRows(driver) {
  return driver.executeScript(
    `for (const p of document.querySelectorAll('main p')) {
       const found = /^(\\d[\\d ]*) (transaction rows? ready\\.|rows? can be sampled \\()/.exec(p.textContent.trim());
       if (found) return Number(found[1].replace(/ /g, ''));
     }
     return null;`,
  );
}


/** Waits until the focus is on an element showing `text` (and, when given, of a tag `tag` matches). */
async function waitForFocusOn(driver, text, tag = /./) {
  let last = null;
  try {
    await driver.wait(async () => {
      last = await focused(driver);
      return last[1] === text && tag.test(last[0] ?? '');
    }, STEP);
  } catch {
    assert.fail(`the focus never reached "${text}"; it is on ${JSON.stringify(last)}`);
  }
}

/** The group of the pending question, found by its accessible name; null while none shows. */
function questionGroup(driver) {
  return driver.executeScript(
    `const named = (e) => {
       if (e.getAttribute('aria-label')) return e.getAttribute('aria-label');
       const ids = (e.getAttribute('aria-labelledby') || '').split(/\\s+/).filter(Boolean);
       if (ids.length > 0) return ids.map((id) => document.getElementById(id)?.innerText ?? '').join(' ').trim();
       return e.querySelector(':scope > legend')?.innerText.trim() ?? '';
     };
     return [...document.querySelectorAll('main [role="group"], main fieldset')]
       .find((e) => named(e) === arguments[0]) ?? null;`,
    QUESTION_GROUP,
  );
}

async function waitForQuestion(driver, prompt) {
  let group = null;
  await driver.wait(
    async () => {
      group = await questionGroup(driver);
      return group !== null && (await group.getText()).includes(prompt);
    },
    STEP,
    `no question "${prompt}"`,
  );
  return group;
}

/** The error panel's text once it shows `line`. */
async function waitForAlert(driver, line) {
  let shown = '';
  await driver.wait(
    async () => {
      for (const text of await textsMatching(driver, 'main [role="alert"]')) {
        shown = text;
        if (shown.includes(line)) return true;
      }
      return false;
    },
    STEP,
    `no alert with "${line}"`,
  );
  return shown;
}

/** Waits until the launch from the paper has created and saved the engagement, and nothing runs. */
async function engagementOpened(driver, client) {
  await driver.wait(
    async () =>
      (await driver.executeScript("const h = document.querySelector('main h2'); return h ? h.innerText : null;")) ===
      'Acme Ltd',
    STEP,
  );
  await driver.wait(
    async () => (await driver.findElement(By.css('.engagement-status')).getText()).includes(client.engagementFile),
    STEP,
  );
  await idle(driver);
  await driver.wait(() => existsSync(client.engagementFile), STEP);
}

describe('files that are not ledgers, the GL template, then a ledger whose dates read either way', () => {
  const client = ledgerClient();
  const template = join(client.home, 'Documents', 'gl-template.xlsx');
  let opened;
  let driver;
  let engagementBytes;

  before(async () => {
    opened = await openWindow({
      dialogs: [client.ledgers.prose, client.paper, template, client.ledgers.eitherWay],
      environment: ENVIRONMENT(client.home),
      storeRoot: client.home,
    });
    driver = opened.driver;
  });

  after(async () => {
    if (opened) await opened.close();
  });

  const paperBytes = readFileSync(client.paper);

  /** Nothing was stored: no ledger file, and the engagement file and the paper as they were. */
  const assertNothingStored = () => {
    assert.equal(existsSync(client.ledgerFile), false, 'a ledger file was written');
    assert.ok(readFileSync(client.engagementFile).equals(engagementBytes), 'the engagement file changed');
    assert.ok(readFileSync(client.paper).equals(paperBytes), 'the shared client paper changed');
  };

  it('offers the import on an engagement without a ledger', async () => {
    await engagementOpened(driver, client);
    await waitToShow(
      driver,
      'Import the client’s GL once. Every section then pulls its own accounts from it — you never import per ' +
        'section.',
    );
    assert.equal(await buttonNamed(driver, 'Import GL').isEnabled(), true);
    assert.equal(await buttonNamed(driver, 'Download GL template').isEnabled(), true);
    engagementBytes = readFileSync(client.engagementFile);
  });

  it('asks how to read a sheet of prose, offering only a hand description, and stores nothing on Cancel', async () => {
    await buttonNamed(driver, 'Import GL').click();
    const group = await waitForQuestion(driver, NO_HEADER_PROMPT);
    // The eyebrow is shown in capitals by its style; its text is as written.
    assert.match(await group.getAttribute('textContent'), /^One question before importing/);
    assert.deepEqual(await textsOf(await group.findElements(By.css('button'))), [
      'Describe the layout by hand',
      'Cancel',
    ]);
    await waitForFocusOn(driver, NO_HEADER_PROMPT);
    await idle(driver);
    await screenshot(driver, '01-no-header-question');

    await buttonNamed(group, 'Cancel').click();
    await driver.wait(async () => (await questionGroup(driver)) === null, STEP, 'the question stayed after Cancel');
    await waitForFocusOn(driver, 'Import GL', /^BUTTON$/);
    assertNothingStored();
  });

  let refusal = '';

  it('refuses the shared client paper picked as the ledger, in the error panel', async () => {
    await idle(driver);
    await buttonNamed(driver, 'Import GL').click();
    refusal = await waitForAlert(driver, PAPER_MESSAGE);
    await idle(driver);
    await screenshot(driver, '02-paper-refused');
    assert.equal(await questionGroup(driver), null);
    assertNothingStored();
  });

  it('heads the error panel “Resolve before continuing”', () => {
    assert.match(refusal, /^Resolve before continuing/);
  });

  it('saves the GL template as a workbook the native reader reads', async () => {
    await idle(driver);
    await buttonNamed(driver, 'Download GL template').click();
    await waitToShow(
      driver,
      `Template saved to ${template}. Paste the ledger into it — a template import can never fail.`,
    );
    const [headings] = dumpSheet(template, 'GL');
    assert.equal(headings.row, 1);
    assert.deepEqual(
      headings.cells.map(([kind, text]) => [kind, text]),
      ['Date', 'Account code', 'Account name', 'Description', 'Reference', 'Debit', 'Credit'].map((h) => ['text', h]),
    );
  });

  it('asks the date order, imports on “Day first” and shows the ledger card', async () => {
    await idle(driver);
    await buttonNamed(driver, 'Import GL').click();
    const prompt =
      "Is '03/04/2025' the 3rd of month 4 (day first) or the 4th of month 3 (month first)? Every date in this " +
      'ledger is written this way, so the sheet cannot answer for itself.';
    const group = await waitForQuestion(driver, prompt);
    assert.deepEqual(await textsOf(await group.findElements(By.css('button'))), [
      'Day first (South African ledgers)',
      'Month first',
      'Adjust the reading',
      'Cancel',
    ]);
    await waitForFocusOn(driver, prompt);
    await idle(driver);
    await screenshot(driver, '03-date-order-question');

    await buttonNamed(group, 'Day first (South African ledgers)').click();
    const rows = EITHER_WAY.rows.length;
    await waitToShow(driver, `${EITHER_WAY.name} — ${rows} rows across 2 accounts · imported by ${PREPARER}`);
    await waitToShow(driver, `Imported ${EITHER_WAY.name}: ${rows} rows across 2 accounts.`);
    await idle(driver);
    await waitForFocusOn(driver, 'Replace GL', /^BUTTON$/);
    assert.equal(await questionGroup(driver), null);
    assert.equal(await buttonNamed(driver, 'Replace GL').isEnabled(), true);
    assert.equal(await buttonNamed(driver, 'Remove').isEnabled(), true);
    assert.equal(await usableRows(driver), rows);
    const read = await expand(driver, 'How this file was read');
    assert.ok(
      (await textsOf(await read.findElements(By.css('li')))).includes(
        'Date order could not be proven from the sheet and was chosen by the auditor: day first.',
      ),
    );
    await screenshot(driver, '04-ledger-card');

    assert.ok(existsSync(client.ledgerFile), 'no audit-engagement.ledger.json beside the engagement file');
    const stored = JSON.parse(readFileSync(client.engagementFile, 'utf8'));
    assert.equal(stored.ledger.sourceFileName, EITHER_WAY.name);
    assert.equal(stored.ledger.sidecarFileName, 'audit-engagement.ledger.json');
    assert.equal(stored.ledger.importedBy, PREPARER);
  });
});

describe('a ledger with headings the reader does not know, described by hand', () => {
  const client = ledgerClient();
  const reason = 'Posted twice; the client reversed it in April';
  let opened;
  let driver;

  before(async () => {
    opened = await openWindow({
      dialogs: [client.ledgers.unknownHeadings],
      environment: ENVIRONMENT(client.home),
      storeRoot: client.home,
    });
    driver = opened.driver;
  });

  after(async () => {
    if (opened) await opened.close();
  });

  it('opens the hand-layout panel from the question where the account comes from', async () => {
    await engagementOpened(driver, client);
    await buttonNamed(driver, 'Import GL').click();
    const group = await waitForQuestion(driver, NO_ACCOUNT_PROMPT);
    await idle(driver);
    await buttonNamed(group, 'Describe the layout by hand').click();
    await waitForFocusOn(driver, 'Describe the layout by hand', /^H[1-6]$/);
    await idle(driver);
    // While the panel is open the question is hidden.
    assert.equal(await questionGroup(driver), null);
    assert.equal(await field(driver, 'headerRow').getAttribute('value'), '1');
    assert.equal(await field(driver, 'amountMode').getAttribute('value'), 'debit_credit');
    await screenshot(driver, '05-adjust-panel');
  });

  it('takes the typed columns and one exclusion with its reason, refusing a second decision for that row', async () => {
    const columns = {
      transactionDateColumn: '1',
      accountColumn: '2',
      descriptionColumn: '3',
      documentColumn: '4',
      debitColumn: '5',
      creditColumn: '6',
    };
    // The columns the cells proposed may stand filled in already: each is typed anew.
    for (const [name, column] of Object.entries(columns)) await retype(await field(driver, name), column);
    for (const [name, column] of Object.entries(columns)) {
      assert.equal(await field(driver, name).getAttribute('value'), column, name);
    }

    const decisions = await expand(driver, 'Exclude or restore a specific row');
    assert.equal(await field(driver, 'decisionKind').getAttribute('value'), 'exclude');
    await field(driver, 'decisionRow').sendKeys(String(DUPLICATED_ROW));
    await field(driver, 'decisionReason').sendKeys(reason);
    await buttonNamed(decisions, 'Add decision').click();
    const listed = async () =>
      (await textsOf(await decisions.findElements(By.css('li')))).map((text) => text.replace(/\s+/g, ' '));
    // Each decision is listed with its removal button.
    const decision = `Row ${DUPLICATED_ROW}: ${reason} · ${PREPARER} Remove`;
    await driver.wait(async () => (await listed()).length > 0, STEP, 'no decision was listed');
    assert.deepEqual(await listed(), [decision]);
    assert.equal(await field(driver, 'decisionRow').getAttribute('value'), '');
    assert.equal(await field(driver, 'decisionReason').getAttribute('value'), '');
    assert.match(
      await decisions.findElement(By.css('summary')).getText(),
      /^Exclude or restore a specific row · 1 recorded$/,
    );
    assert.equal(await buttonNamed(decisions, `Remove decision for row ${DUPLICATED_ROW}`).isEnabled(), true);
    await idle(driver);
    await screenshot(driver, '06-row-decision');

    await field(driver, 'decisionRow').sendKeys(String(DUPLICATED_ROW));
    await field(driver, 'decisionReason').sendKeys('Typed again by mistake', Key.TAB);
    await buttonNamed(decisions, 'Add decision').click();
    await waitForAlert(driver, `Row ${DUPLICATED_ROW} already has a decision in this list.`);
    // Nothing typed is lost, and the list still holds the one decision.
    assert.equal(await field(driver, 'decisionReason').getAttribute('value'), 'Typed again by mistake');
    assert.deepEqual(await listed(), [decision]);
    await idle(driver);
    await screenshot(driver, '07-second-decision-refused');
  });

  it('imports with this mapping, discloses it and leaves the excluded row out of the usable rows', async () => {
    // The refusal stays pinned over the top of the form: the button is brought to the middle first.
    await press(driver, await buttonNamed(driver, 'Import with this mapping'));
    const rows = UNKNOWN_HEADINGS.rows.length;
    // The row excluded by decision is no posting imported.
    await waitToShow(driver, `${UNKNOWN_HEADINGS.name} — ${rows - 1} rows across 2 accounts · imported by ${PREPARER}`);
    await idle(driver);
    await waitForFocusOn(driver, 'Replace GL', /^BUTTON$/);
    const panelHeading = By.xpath('//main//*[normalize-space(.)="Describe the layout by hand"]');
    assert.equal((await driver.findElements(panelHeading)).length, 0, 'the panel stayed open');
    assert.equal(await usableRows(driver), rows - 1, 'the excluded row counts as usable');
    const read = await expand(driver, 'How this file was read');
    // The five days of postings stop short of the year ending 2026-02-28, and the disclosure says so.
    assert.deepEqual(await textsOf(await read.findElements(By.css('li'))), [
      'Mapping set by the auditor on the adjust panel.',
      'The postings run from 2025-03-01 to 2025-03-05, but the financial year runs from 2025-03-01 to 2026-02-28: ' +
        'nothing is posted from 2025-03-06 to 2026-02-28. A section sliced from this ledger samples only part of ' +
        'the year, not the whole year.',
    ]);
    await screenshot(driver, '08-hand-described-card');

    // The exclusion is the preparer's, with its reason, in the stored ledger.
    const stored = JSON.parse(readFileSync(client.ledgerFile, 'utf8')).accepted.import.decisions;
    assert.deepEqual(
      stored.userExclusions.map(({ rowNumber, reason: why, actor }) => ({ rowNumber, why, actor })),
      [{ rowNumber: DUPLICATED_ROW, why: reason, actor: PREPARER }],
    );
    assert.deepEqual(stored.structuralInclusionOverrides, []);
  });
});
