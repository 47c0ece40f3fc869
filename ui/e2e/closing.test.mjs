// Closing the real window: the shell asks the page first (a cancelable `quarrow-close-request`
// on window), so that a page holding unsaved work can keep the window open and close it later on
// the user's word through the bridge's closeWindow(). Independent of what the page itself does:
// the listeners are the test's own.
import { afterEach, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { askToClose, closingBy, inPage, openWindow, programRunning, waitForProgramExit } from './support/window.mjs';

/** Page code: keeps the window open on every close request, counting them in window.__asked. */
const KEEP_OPEN = `() => {
  window.__asked = 0;
  window.addEventListener('quarrow-close-request', (event) => {
    window.__asked += 1;
    event.preventDefault();
  });
}`;

const asked = (driver) => driver.executeScript('return window.__asked;');

/** Whether the page still answers a command through the bridge. */
async function answers(driver) {
  const answer = await inPage(driver, `() => window.__QUARROW_BRIDGE__.invoke('e2e_services', { variable: 'HOME' })`);
  return answer.ok === true;
}

describe('closing the window', () => {
  let opened;

  afterEach(async () => {
    if (opened) await opened.close();
    opened = undefined;
  });

  it('closes, and the program ends, when nothing in the page cancels the request', async () => {
    opened = await openWindow();
    const { driver } = opened;
    assert.equal(programRunning(driver), true);
    await askToClose(driver);
    await waitForProgramExit(driver);
  });

  it('stays open while the page cancels, and closes on the page’s word', async () => {
    opened = await openWindow();
    const { driver } = opened;
    await inPage(driver, KEEP_OPEN);

    await askToClose(driver);
    await driver.wait(async () => (await asked(driver)) === 1, 10000, 'the page was never asked');
    assert.equal(await answers(driver), true, 'the page answers after keeping the window');
    assert.equal((await driver.getAllWindowHandles()).length, 1);
    assert.equal(programRunning(driver), true);

    // Asked again, it is asked again: a refusal is not remembered.
    await askToClose(driver);
    await driver.wait(async () => (await asked(driver)) === 2, 10000, 'the page was not asked a second time');
    assert.equal(programRunning(driver), true);

    // The user's word: closed without asking the page again.
    await closingBy(driver, driver.executeScript('window.__QUARROW_BRIDGE__.closeWindow();'));
    await waitForProgramExit(driver);
  });

  it('asks once while a request is being answered, and ignores a second one meanwhile', async () => {
    opened = await openWindow();
    const { driver } = opened;
    // The listener makes a second request and then holds the page, so that the second request
    // reaches the shell while the first is still being answered.
    await inPage(
      driver,
      `() => {
        window.__asked = 0;
        window.addEventListener('quarrow-close-request', (event) => {
          window.__asked += 1;
          event.preventDefault();
          if (window.__asked > 1) return;
          window.__QUARROW_BRIDGE__.invoke('e2e_close_window', {});
          const until = performance.now() + 1000;
          while (performance.now() < until) {}
        });
      }`,
    );
    await askToClose(driver);
    await driver.wait(async () => (await asked(driver)) >= 1, 10000, 'the page was never asked');
    // A round trip through the shell after the first answer: a second question, had one been
    // put, would have reached the page before it.
    assert.equal(await answers(driver), true);
    assert.equal(await asked(driver), 1);
    assert.equal(programRunning(driver), true);
  });

  it('takes no other message to the window for a close', async () => {
    opened = await openWindow();
    const { driver } = opened;
    await driver.executeScript(`
      const channel = window.webkit.messageHandlers.quarrowWindow;
      for (const message of ['open', 'Close', ' close', { close: true }, ['close'], null, 1]) {
        channel.postMessage(message);
      }`);
    assert.equal(await answers(driver), true, 'a message other than close closed the window');
    assert.equal(programRunning(driver), true);
  });
});
