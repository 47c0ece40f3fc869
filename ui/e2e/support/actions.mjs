// What a user does and sees in the window, for the tests that walk through it by clicks and
// typing: find a button or field, wait for a text, wait until nothing runs. Every read happens in
// the page in one step, since the view may render an element again between a find and a read.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { By, Key, until } from 'selenium-webdriver';
import {
  ElementClickInterceptedError,
  ElementNotInteractableError,
  NoSuchElementError,
  StaleElementReferenceError,
  WebDriverError,
} from 'selenium-webdriver/lib/error.js';
import { textsMatching } from './window.mjs';

export const STEP = 20000;

// How long the waits below give a window, where a benchmark on a large section asked for longer.
const patience = new WeakMap();

/** Lets each wait below on `driver` take up to `ms` instead of STEP. */
export function waitUpTo(driver, ms) {
  patience.set(driver, ms);
}

/** How long a wait on `driver` may take. */
export const stepOf = (driver) => patience.get(driver) ?? STEP;

/** The button showing `text`, or labelled so, inside `scope` (the driver or an element). */
export function buttonNamed(scope, text) {
  const name = JSON.stringify(text);
  return scope.findElement(By.xpath(`.//button[normalize-space(.)=${name} or @aria-label=${name}]`));
}

/** The button showing `text` (or labelled so) once the window shows one. */
export function waitForButton(driver, text) {
  const name = JSON.stringify(text);
  return driver.wait(
    until.elementLocated(By.xpath(`//button[normalize-space(.)=${name} or @aria-label=${name}]`)),
    stepOf(driver),
    `no button "${text}"`,
  );
}

/**
 * Clicks an element as a user would, once it is in the middle of the window: scrolled to the top
 * edge, as the driver would leave it, it lies under the sticky header.
 */
export async function press(driver, element) {
  for (let tries = 1; ; tries++) {
    await centre(driver, element);
    try {
      await element.click();
      return;
    } catch (error) {
      // Something drawn over it for a moment (a message pinned above it still growing): the
      // element is brought to the middle again once that has settled.
      if (!(error instanceof ElementClickInterceptedError) || tries === 5) throw error;
      await driver.sleep(300);
    }
  }
}

/**
 * Chooses the option shown as `label` in the drop-down list `select`, as a user would, and waits
 * until the list holds it: the page draws what the choice brings (a rule kind's own fields) from
 * the value it holds.
 */
export async function choose(driver, select, label) {
  await press(driver, select);
  const option = await select.findElement(By.xpath(`./option[normalize-space(.)=${JSON.stringify(label)}]`));
  const wanted = await option.getAttribute('value');
  await option.click();
  await driver.wait(
    async () => (await select.getAttribute('value')) === wanted,
    stepOf(driver),
    `the list never held "${label}"`,
  );
}

/**
 * Brings the element to the middle of the window and waits until it stays put for two frames: a
 * step's messages pinned above it may still be changing height, and the page follows them.
 */
async function centre(driver, element) {
  try {
    await bringToMiddle(driver, element);
  } catch (error) {
    // WebKitWebDriver now and then answers a script it ran with a result it cannot read back. The
    // script only scrolls and watches, so running it again is harmless; a page that is really gone
    // then fails with the driver's own words.
    if (!(error instanceof WebDriverError) || error.message !== 'Could not parse script result') throw error;
    await bringToMiddle(driver, element);
  }
}

const bringToMiddle = (driver, element) =>
  driver.executeAsyncScript(
    `const [element, done] = arguments;
     element.scrollIntoView({ block: 'center' });
     let last = null;
     let still = 0;
     let ended = false;
     const end = () => {
       if (!ended) done();
       ended = true;
     };
     // A window starved of frames (a loaded machine) paints none for a while: the wait ends anyway.
     setTimeout(end, 2000);
     const look = () => {
       if (ended) return;
       const { top, left } = element.getBoundingClientRect();
       still = last !== null && last.top === top && last.left === left ? still + 1 : 0;
       last = { top, left };
       if (still >= 2) end();
       else requestAnimationFrame(look);
     };
     requestAnimationFrame(look);`,
    element,
  );

/** Opens the <details> of the main panel whose summary starts with `summaryStart`; answers it. */
export async function expand(driver, summaryStart) {
  const summary = await driver.findElement(
    By.xpath(`//main//details/summary[starts-with(normalize-space(.), ${JSON.stringify(summaryStart)})]`),
  );
  const details = await summary.findElement(By.xpath('..'));
  if ((await details.getAttribute('open')) === null) await press(driver, summary);
  await driver.wait(async () => (await details.getAttribute('open')) !== null, stepOf(driver));
  return details;
}

/**
 * Presses `element`, then awaits `result` (a wait for what the click brings); answers the
 * milliseconds from the click to that result shown.
 */
export async function pressTimed(driver, element, result) {
  await centre(driver, element);
  const started = performance.now();
  await element.click();
  await result();
  return performance.now() - started;
}

/** The form field of the main panel named `name`. */
export const field = (driver, name) => driver.findElement(By.css(`main [name="${name}"]`));

/** The check box or field labelled `label` for assistive technology. */
export const labelled = (driver, label) => driver.findElement(By.css(`main [aria-label=${JSON.stringify(label)}]`));

/**
 * Replaces what a field holds by typing, as a user would: to its end, deleting, then the new text.
 * `element` is the field itself, or a function that finds it: then a field the page drew again
 * meanwhile is found again. Typing starts once the field is shown and enabled, and is done again
 * when the driver failed on a field still being drawn (it then answers with no message); typing
 * again deletes what the field holds first, so it is harmless.
 */
export async function retype(element, text, ...after) {
  const locate = typeof element === 'function' ? element : async () => element;
  const driver = typeof element === 'function' ? null : element.getDriver();
  let failure = null;
  const typed = async () => {
    try {
      const field = await locate();
      const window = driver ?? field.getDriver();
      if (!(await field.isDisplayed()) || !(await field.isEnabled())) return false;
      await press(window, field);
      const held = (await field.getAttribute('value')) ?? '';
      await field.sendKeys(Key.END, ...Array.from({ length: held.length }, () => Key.BACK_SPACE), text, ...after);
      return true;
    } catch (error) {
      if (!passing(error)) throw error;
      failure = error;
      return false;
    }
  };
  const window = driver ?? (await locate()).getDriver();
  await window.wait(typed, stepOf(window), `could not type "${text}"`).catch((error) => {
    throw failure ?? error;
  });
}

/** Whether a driver's failure is one of a field not yet (or no longer) there to type into. */
const passing = (error) =>
  error instanceof StaleElementReferenceError ||
  error instanceof NoSuchElementError ||
  error instanceof ElementNotInteractableError ||
  (error instanceof WebDriverError && !error.message);

/** The text of the main panel's first heading. */
export const heading = (driver) =>
  driver.executeScript("const h = document.querySelector('main h2'); return h ? h.innerText : null;");

/** Waits until no action runs: the main panel is no longer marked busy. */
export async function idle(driver) {
  await driver.wait(
    async () => (await driver.findElement(By.css('main')).getAttribute('aria-busy')) === 'false',
    stepOf(driver),
  );
}

/** Whether some element of the main panel shows exactly `text` (spaces collapsed). */
export function shows(driver, text) {
  return driver.executeScript(
    `const wanted = arguments[0];
     for (const element of document.querySelectorAll('main *')) {
       if (element.innerText && element.innerText.replace(/\\s+/g, ' ').trim() === wanted) return true;
     }
     return false;`,
    text,
  );
}

export async function waitToShow(driver, text) {
  await driver.wait(() => shows(driver, text), stepOf(driver), `nothing in the window shows "${text}"`);
}

/** Waits until an element matching `css` shows `text` within what it shows. */
export async function waitForText(driver, css, text) {
  let seen = [];
  try {
    await driver.wait(async () => {
      seen = await textsMatching(driver, css);
      return seen.some((shown) => shown.includes(text));
    }, stepOf(driver));
  } catch {
    // What the error panel says is most often why.
    const alerts = await textsMatching(driver, 'main [role="alert"]');
    assert.fail(`no ${css} with "${text}"; shown: ${JSON.stringify(seen)}; alerts: ${JSON.stringify(alerts)}`);
  }
}

/** The text and tag of the focused element, read in the page in one step. */
export const focused = (driver) =>
  driver.executeScript(
    `const e = document.activeElement;
     return e ? [e.tagName, e.textContent.replace(/\\s+/g, ' ').trim(), e.getAttribute('name')] : [null, null, null];`,
  );

/** Waits until the main panel's first heading reads `text`. */
export async function waitForHeading(driver, text) {
  let shown = null;
  try {
    await driver.wait(async () => (shown = await heading(driver)) === text, stepOf(driver));
  } catch {
    assert.fail(`the heading never read "${text}"; it reads ${JSON.stringify(shown)}`);
  }
}

/** Clicks the stage rail's button for a stage, by its label. */
export async function toStage(driver, label) {
  const rail = await driver.findElement(By.css('nav[aria-label="Quarrow stages"]'));
  await press(driver, await rail.findElement(By.xpath(`.//button[contains(normalize-space(.), ${JSON.stringify(label)})]`)));
}

/**
 * The tiles inside `scope` (a CSS selector), label to figure, as written: their style shows the
 * labels in capitals.
 */
export function tiles(driver, scope = 'main') {
  return driver.executeScript(
    `const shown = {};
     for (const tile of document.querySelectorAll(arguments[0] + ' .metric')) {
       shown[tile.querySelector('span').textContent.trim()] = tile.querySelector('strong').textContent.trim();
     }
     return shown;`,
    scope,
  );
}

/** The text of the question asked before work is let go (the alert dialog), or null while none is asked. */
export const leavingQuestion = (driver) =>
  driver.executeScript("const d = document.querySelector('[role=alertdialog]'); return d ? d.innerText : null;");

/**
 * Watches, from the frames the page paints, how the next step shows that it was taken. Call it
 * while nothing runs, just before the press; the function it answers, called once the step has
 * ended, answers what the first frame painted with the busy label showed ({ label, pressedDisabled },
 * or null when no frame showed one) and whether that frame was painted before the step wrote its
 * first command. A task queued from a frame runs after that frame's paint; the watcher's frame
 * callback, asked for a frame ahead, runs before any the step asks for in the same frame, so its
 * task comes before the step's own.
 */
export async function watchBusyPaint(driver, pressed) {
  await driver.executeScript(
    `const pressed = arguments[0];
     const watch = { since: performance.now(), painted: null, stopped: false };
     window.__quarrowBusyPaint = watch;
     const frame = () => {
       if (watch.stopped) return;
       const overlay = document.querySelector('.zelvik-busy');
       if (overlay === null) return requestAnimationFrame(frame);
       const button = [...document.querySelectorAll('main button')].find((b) => b.textContent.trim() === pressed);
       const seen = { label: overlay.innerText.trim(), pressedDisabled: button ? button.disabled : null };
       setTimeout(() => (watch.painted = { ...seen, at: performance.now() }), 0);
     };
     requestAnimationFrame(frame);`,
    pressed,
  );
  return async () => {
    const { painted, firstCommand } = await driver.executeScript(
      `const watch = window.__quarrowBusyPaint;
       watch.stopped = true;
       const written = performance
         .getEntriesByType('measure')
         .filter((m) => m.name.startsWith('call ') && m.name.endsWith(' write') && m.startTime >= watch.since)
         .map((m) => m.startTime);
       return { painted: watch.painted, firstCommand: written.length === 0 ? null : Math.min(...written) };`,
    );
    return {
      shown: painted === null ? null : { label: painted.label, pressedDisabled: painted.pressedDisabled },
      beforeWork: painted !== null && firstCommand !== null && painted.at <= firstCommand,
    };
  };
}

const QUESTION_GROUP = 'One question about this ledger';

/** The ledger read's pending question, found by its accessible name; null while none shows. */
export function questionGroup(driver) {
  return driver.executeScript(
    `return [...document.querySelectorAll('main [role="group"]')]
       .find((e) => e.getAttribute('aria-label') === arguments[0]) ?? null;`,
    QUESTION_GROUP,
  );
}

/**
 * Clicks Import GL once the launch's engagement is stored and waits for the read's question
 * holding `prompt`: its group and the labels of its buttons.
 */
export async function importAsked(driver, engagementFile, prompt) {
  await driver.wait(() => existsSync(engagementFile), STEP, 'the engagement was never created');
  await idle(driver);
  await buttonNamed(driver, 'Import GL').click();
  let group = null;
  await driver.wait(
    async () => {
      group = await questionGroup(driver);
      return group !== null && (await group.getText()).includes(prompt);
    },
    STEP,
    'the question never showed',
  );
  const buttons = await Promise.all((await group.findElements(By.css('button'))).map((b) => b.getText()));
  return { group, buttons: buttons.map((b) => b.trim()) };
}
