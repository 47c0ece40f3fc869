// The steps of a section's road that several window tests walk alike, by clicks and typing: the
// ledger imported with its dates read day first, a section added and opened, its accounts ticked
// and occurrence graded, the prefilled method saved, both sides built, finalised, reopened and
// exported. Each step answers how long its clicks took, by the button's name: from the click to
// its result shown, for the benchmark that walks the road on a large section.
import assert from 'node:assert/strict';
import { By } from 'selenium-webdriver';
import {
  buttonNamed,
  choose,
  field,
  idle,
  labelled,
  press,
  pressTimed,
  retype,
  stepOf,
  tiles,
  toStage,
  waitForButton,
  waitForHeading,
  waitForText,
  waitToShow,
  watchBusyPaint,
} from './actions.mjs';
import { PREPARER } from './client.mjs';

/**
 * From the welcome view, types Acme Ltd's engagement with the launch client's year end and the
 * materiality given as typed (`overall`, `performance`), ready for "Create engagement".
 */
export async function typeNewEngagement(driver, preparer, { overall, performance }) {
  await press(driver, await waitForButton(driver, 'Create a new engagement'));
  await waitForHeading(driver, 'Start a new engagement');
  await field(driver, 'entityName').sendKeys('Acme Ltd');
  await field(driver, 'engagementReference').sendKeys('ACME-26');
  await field(driver, 'preparer').sendKeys(preparer);
  await field(driver, 'financialYearEnd').sendKeys('2026-02-28');
  await retype(field(driver, 'overallMateriality'), overall);
  await retype(field(driver, 'performanceMateriality'), performance);
}

/** Presses the button `name` (found once the window shows it) and awaits `result`; answers { name: ms }. */
async function timed(driver, name, result) {
  return { [name]: await pressTimed(driver, await waitForButton(driver, name), result) };
}

/** Creates the engagement typed and waits until it is saved to `file`. */
export async function createEngagement(driver, file) {
  return timed(driver, 'Create engagement', async () => {
    await waitForText(driver, '.engagement-status', file);
    await idle(driver);
  });
}

/** A count as the window writes it, its thousands set apart by spaces. */
const count = (n) => String(n).replace(/\B(?=(\d{3})+$)/g, ' ');

/**
 * Imports the ledger the next file dialog names, answering that its dates are day first, and waits
 * for the notice: the postings, and apart from them the ledger's `unreadRows` (none unless it says).
 */
export async function importLedgerDayFirst(driver, ledger) {
  const dayFirst = 'Day first (South African ledgers)';
  const unread = ledger.unreadRows ?? 0;
  const rows = count(ledger.rows.length - unread);
  const accounts = count(new Set(ledger.rows.map((row) => row[1])).size);
  const apart = unread === 0 ? '' : `; ${count(unread)} ${unread === 1 ? 'row' : 'rows'} could not be read`;
  return {
    ...(await timed(driver, 'Import GL', () => waitForButton(driver, dayFirst))),
    ...(await timed(driver, dayFirst, async () => {
      await waitToShow(driver, `Imported ${ledger.name}: ${rows} rows across ${accounts} accounts${apart}.`);
      await idle(driver);
    })),
  };
}

/** Adds the section `name` on the engagement screen and opens it on its scope. */
export async function addAndOpenSection(driver, name, objective) {
  await field(driver, 'accountName').sendKeys(name);
  await field(driver, 'auditObjective').sendKeys(objective);
  return {
    ...(await timed(driver, 'Add account', async () => {
      await waitForText(driver, '.notice', `${name} added. Open it to import and sample.`);
      await idle(driver);
    })),
    ...(await timed(driver, `Open ${name}`, async () => {
      await waitForHeading(driver, 'Which accounts, and how risky');
      await idle(driver);
    })),
  };
}

/**
 * From the welcome view, creates Acme Ltd's engagement in `engagementFile` (materiality 10 000 and
 * 7 500), imports `ledger` day first, and adds and opens Revenue, scoped to 4000 and graded.
 */
export async function openRevenueSection(driver, engagementFile, ledger) {
  await waitForHeading(driver, 'Start with the engagement');
  await typeNewEngagement(driver, PREPARER, { overall: '10,000.00', performance: '7,500.00' });
  await createEngagement(driver, engagementFile);
  await importLedgerDayFirst(driver, ledger);
  await addAndOpenSection(driver, 'Revenue', 'Revenue occurred');
  await scopeAndGrade(driver, ['4000']);
}

/** On the engagement screen, opens the section `name` on the stage whose heading is `heading`. */
export function openSection(driver, name, heading) {
  return timed(driver, `Open ${name}`, async () => {
    await waitForHeading(driver, heading);
    await idle(driver);
  });
}

/** On the method form, chooses reproducible random sampling of `size` items a side on the `basis` given. */
export async function chooseRandom(driver, size, basis) {
  await choose(driver, await field(driver, 'method'), 'Reproducible random');
  await retype(await field(driver, 'sampleSize'), size);
  await retype(await field(driver, 'sampleSizeBasis'), basis);
}

/** Ticks the accounts of `codes` on the scope, grades occurrence and saves the judgement. */
export async function scopeAndGrade(driver, codes) {
  for (const code of codes) await press(driver, await labelled(driver, `Include ${code}`));
  const grade = await pressTimed(driver, await labelled(driver, 'Test Existence and occurrence'), () =>
    driver.wait(async () => (await tiles(driver))['Sampling interval'] !== undefined, stepOf(driver), 'no interval'),
  );
  return {
    'Test Existence and occurrence': grade,
    ...(await timed(driver, 'Save judgement and details', async () => {
      await waitForText(driver, '.notice', 'Judgement and project details saved.');
      await idle(driver);
    })),
  };
}

/**
 * Builds both sides on the populations stage. The click shows at once that it was taken: the busy
 * label and the disabled button are painted before the build writes its first command.
 */
export async function buildBothSides(driver) {
  const painted = await watchBusyPaint(driver, 'Build both sides');
  const took = await timed(driver, 'Build both sides', async () => {
    await waitForText(driver, '.notice', 'Both sides computed');
    await idle(driver);
  });
  assert.deepEqual(await painted(), {
    shown: { label: 'Building both sides…', pressedDisabled: true },
    beforeWork: true,
  });
  return took;
}

/** Saves the method as it stands and builds both sides. */
export async function saveMethodAndBuild(driver) {
  await toStage(driver, 'Method & rules');
  await waitForHeading(driver, 'Method & rules');
  return {
    ...(await timed(driver, 'Save method and continue', async () => {
      await waitForHeading(driver, 'Build the populations and see the selections');
      await idle(driver);
    })),
    ...(await buildBothSides(driver)),
  };
}

/** On the finalised run stage, finalises both sides as `runId`. */
export async function finaliseBothSides(driver, runId) {
  await retype(field(driver, 'runId'), runId);
  return timed(driver, 'Finalise both sides', async () => {
    await waitForText(driver, '.notice', 'Both sides finalised as immutable evidence.');
    await idle(driver);
  });
}

/** On the finalised run stage, reopens the finalised project for `reason`. */
export async function reopenProject(driver, reason) {
  await retype(field(driver, 'reopenReason'), reason);
  return timed(driver, 'Reopen project', async () => {
    await waitForText(driver, '.notice', 'Project reopened.');
    await idle(driver);
  });
}

/** On the export stage, exports the working paper to `file`, the path the next file dialog names. */
export function exportNewPaper(driver, file) {
  return timed(driver, 'Choose new export file', async () => {
    await waitForText(
      driver,
      '.notice',
      `Exported a new workbook to ${file}. The JSON packet sits beside it. The source workbook was not overwritten.`,
    );
    await idle(driver);
  });
}

/**
 * Adds a rule through the rule form: its kind, names and purpose, then `fill(inForm, type)` for its
 * own boxes. Each box is found afresh and typed into once it is shown: choosing the kind draws the
 * form's boxes again.
 */
export async function addRule(driver, rule, fill) {
  const inForm = (name) =>
    driver.findElement(By.css('main form[aria-label="Add transparent rule"]')).findElement(By.css(`[name="${name}"]`));
  const type = (name, text) => retype(() => inForm(name), text);
  await choose(driver, await inForm('kind'), rule.kind);
  await type('ruleId', rule.ruleId);
  await type('name', rule.name);
  await type('purpose', rule.purpose);
  await fill(inForm, type);
  const form = await driver.findElement(By.css('main form[aria-label="Add transparent rule"]'));
  await press(driver, await buttonNamed(form, 'Add rule'));
  await waitForText(driver, 'main section[aria-labelledby="rule-heading"] table', rule.ruleId);
}
