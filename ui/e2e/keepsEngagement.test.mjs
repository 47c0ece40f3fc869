// An engagement that no file holds is not lost to a close, walked in the real window: without a
// launch client, an engagement created and its save dialog cancelled is kept in this window only,
// and a close request asks first, naming it, with "Stay" taking the focus; staying keeps the
// window, and only "Close and lose them" ends the program.
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { STEP, buttonNamed, focused, idle, leavingQuestion, press, waitForButton, waitForText } from './support/actions.mjs';
import { PREPARER, newClient } from './support/client.mjs';
import { typeNewEngagement } from './support/section.mjs';
import { askToClose, closingBy, openWindow, programRunning, screenshot, waitForProgramExit } from './support/window.mjs';

const { home } = newClient('keeps-engagement');


describe('an engagement kept in this window only', () => {
  let opened;
  let driver;

  after(async () => {
    if (opened) await opened.close();
  });

  it('is kept in memory when its save dialog is cancelled', async () => {
    // No launch client: the first save shows its dialog, which the user cancels.
    opened = await openWindow({ dialogs: [null], environment: { HOME: home }, storeRoot: home });
    driver = opened.driver;
    await typeNewEngagement(driver, PREPARER, { overall: '10 000.00', performance: '7 500.00' });
    await press(driver, await waitForButton(driver, 'Create engagement'));
    await waitForText(driver, '.notice', 'Engagement save cancelled; it is kept in this window only.');
    await idle(driver);
  });

  it('asks before a close, naming the engagement, and staying keeps the window', async () => {
    await askToClose(driver);
    await driver.wait(async () => (await leavingQuestion(driver)) !== null, STEP, 'the close was not asked about');
    const asked = await leavingQuestion(driver);
    assert.match(asked, /^Engagement not saved/);
    assert.match(asked, /Acme Ltd has never been saved to a file; it is kept only in this window\./);
    assert.deepEqual((await focused(driver)).slice(0, 2), ['BUTTON', 'Stay']);
    await screenshot(driver, '01-close-asked');
    await press(driver, await buttonNamed(driver, 'Stay'));
    await driver.wait(async () => (await leavingQuestion(driver)) === null, STEP);
    assert.equal(programRunning(driver), true);
  });

  it('ends the program only when the user lets the engagement go', async () => {
    await askToClose(driver);
    await driver.wait(async () => (await leavingQuestion(driver)) !== null, STEP, 'the close was not asked about again');
    const leave = await buttonNamed(driver, 'Close and lose them');
    await closingBy(driver, () => press(driver, leave));
    await waitForProgramExit(driver);
  });
});
