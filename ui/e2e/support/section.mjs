// The steps of a section's road that several window tests walk alike, by clicks and typing: the
// ledger imported with its dates read day first, a section added and opened, its accounts ticked
// and occurrence graded, the prefilled method saved and both sides built.
import {
  STEP,
  buttonNamed,
  field,
  idle,
  labelled,
  press,
  retype,
  tiles,
  toStage,
  waitForButton,
  waitForHeading,
  waitForText,
  waitToShow,
} from './actions.mjs';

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

/** Creates the engagement typed and waits until it is saved to `file`. */
export async function createEngagement(driver, file) {
  await press(driver, await buttonNamed(driver, 'Create engagement'));
  await waitForText(driver, '.engagement-status', file);
  await idle(driver);
}

/** Imports the ledger the next file dialog names, answering that its dates are day first. */
export async function importLedgerDayFirst(driver, ledger) {
  await press(driver, await waitForButton(driver, 'Import GL'));
  await press(driver, await waitForButton(driver, 'Day first (South African ledgers)'));
  await waitToShow(driver, `Imported ${ledger.name}: ${ledger.rows.length} rows across 2 accounts.`);
  await idle(driver);
}

/** Adds the section `name` on the engagement screen and opens it on its scope. */
export async function addAndOpenSection(driver, name, objective) {
  await field(driver, 'accountName').sendKeys(name);
  await field(driver, 'auditObjective').sendKeys(objective);
  await press(driver, await buttonNamed(driver, 'Add account'));
  await waitForText(driver, '.notice', `${name} added. Open it to import and sample.`);
  await idle(driver);
  await press(driver, await buttonNamed(driver, `Open ${name}`));
  await waitForHeading(driver, 'Which accounts, and how risky');
  await idle(driver);
}

/** Ticks the accounts of `codes` on the scope, grades occurrence and saves the judgement. */
export async function scopeAndGrade(driver, codes) {
  for (const code of codes) await press(driver, await labelled(driver, `Include ${code}`));
  await press(driver, await labelled(driver, 'Test Existence and occurrence'));
  await driver.wait(async () => (await tiles(driver))['Sampling interval'] !== undefined, STEP, 'no interval');
  await press(driver, await buttonNamed(driver, 'Save judgement and details'));
  await idle(driver);
}

/** Saves the method as it stands and builds both sides. */
export async function saveMethodAndBuild(driver) {
  await toStage(driver, 'Method & rules');
  await waitForHeading(driver, 'Method & rules');
  await press(driver, await buttonNamed(driver, 'Save method and continue'));
  await waitForHeading(driver, 'Build the populations and see the selections');
  await idle(driver);
  await press(driver, await buttonNamed(driver, 'Build both sides'));
  await waitForText(driver, '.notice', 'Both sides computed');
  await idle(driver);
}
