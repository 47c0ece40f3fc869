// Opens the test build of the program (the same shell and commands, with file dialogs answered
// from a script) in a real window driven through WebKitWebDriver. Every e2e file starts its own.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { basename, join, resolve } from 'node:path';
import { Capabilities, WebDriver } from 'selenium-webdriver';
import http from 'selenium-webdriver/http/index.js';

export const binary = resolve(
  process.env.QUARROW_E2E_BINARY ?? new URL('../../../build/quarrow_e2e', import.meta.url).pathname,
);
export const ORIGIN = 'quarrow://localhost';

function freePort() {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

async function waitForDriver(url, deadline) {
  while (Date.now() < deadline) {
    try {
      const response = await fetch(`${url}/status`);
      if (response.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`WebKitWebDriver did not start at ${url}`);
}

/**
 * Page code: the import request of a scanned workbook's sheet under its proposed layout, with
 * plain conventions (point decimals, dates proven from the values), line units and no decisions.
 */
export const IMPORT_REQUEST = `(scanned, proposal, sheetName) => {
  const columns = proposal.columns;
  return {
    path: scanned.path,
    expectedWorkbookFingerprint: scanned.scan.fileFingerprint,
    sheetName,
    headerRow: proposal.headerRow,
    mapping: {
      accountAssignment: proposal.accountAssignment,
      rowJoin: proposal.rowJoin,
      amount: proposal.amount,
      transactionDate: columns.date,
      accountCode: columns.account_code,
      description: columns.description,
      documentNumber: columns.reference,
      customRiskColumns: {},
    },
    conventions: {
      decimal: { decimalSeparator: '.', thousandsSeparator: null },
      acceptedCurrencyTokens: [],
      dates: { convention: 'auto_safe', requiredField: null, expectedFrom: null, expectedTo: null,
               outsideRangeAction: 'review' },
    },
    requirements: { samplingUnit: 'line', requireDescriptionOrReference: false },
    decisions: { userExclusions: [], structuralInclusionOverrides: [] },
  };
}`;

/**
 * Saves what the window shows as `<name>.png`, in a folder named after the running test file,
 * under $QUARROW_E2E_SCREENS or build/e2e-screens; answers the file's path. For looking at, not
 * for comparing: nothing here is checked in.
 */
export async function screenshot(driver, name) {
  const root = process.env.QUARROW_E2E_SCREENS ?? new URL('../../../build/e2e-screens', import.meta.url).pathname;
  const folder = join(resolve(root), basename(process.argv[1] ?? 'e2e', '.test.mjs'));
  mkdirSync(folder, { recursive: true });
  const file = join(folder, `${name}.png`);
  // Two frames, so that what the page last changed has been painted.
  await driver.executeAsyncScript(
    'const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));',
  );
  writeFileSync(file, Buffer.from(await driver.takeScreenshot(), 'base64'));
  return file;
}

/**
 * The shown text of every element matching `css`, read in the page in one step: the view may
 * render an element again between a find and a read of it.
 */
export function textsMatching(driver, css) {
  return driver.executeScript(
    'return Array.from(document.querySelectorAll(arguments[0]), (element) => element.innerText);',
    css,
  );
}

/** Runs `body` in the page and hands back what it resolves with (or its error's message). */
export function inPage(driver, body, ...args) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const args = Array.prototype.slice.call(arguments, 0, -1);
     Promise.resolve().then(() => (${body})(...args)).then(
       (value) => done({ ok: true, value: value === undefined ? null : value }),
       (error) => done({ ok: false, error: error instanceof Error ? error.message : error }));`,
    ...args,
  );
}

/**
 * Starts the driver and the window. `dialogs` is the list of answers the file dialogs give in
 * turn, `environment` the variables the commands see (or `environmentFile` a file of them, for
 * variables too long for one of Node's strings), `now` the stopped clock, and `storeRoot` (when
 * given) the folder outside which the commands may touch no file.
 * Resolves with { driver, close }.
 */
export async function openWindow({
  dialogs = [],
  environment = {},
  environmentFile = undefined,
  now = '2025-02-28T10:15:00+02:00',
  storeRoot = undefined,
} = {}) {
  const scratch = mkdtempSync(join(tmpdir(), 'quarrow-e2e-'));
  const script = join(scratch, 'dialogs.json');
  writeFileSync(script, JSON.stringify(dialogs));
  if (environmentFile === undefined) {
    environmentFile = join(scratch, 'environment.json');
    writeFileSync(environmentFile, JSON.stringify(environment));
  }

  const port = await freePort();
  const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`], { stdio: ['ignore', 'inherit', 'inherit'] });
  const close = async (driver) => {
    if (driver) await driver.quit().catch(() => {});
    driverProcess.kill();
  };
  try {
    const url = `http://127.0.0.1:${port}`;
    await waitForDriver(url, Date.now() + 15000);
    const capabilities = new Capabilities({
      'webkitgtk:browserOptions': {
        binary,
        args: [
          '--automation',
          `--dialog-script=${script}`,
          `--now=${now}`,
          `--environment=${environmentFile}`,
          ...(storeRoot === undefined ? [] : [`--store-root=${storeRoot}`]),
        ],
      },
    });
    const driver = await WebDriver.createSession(new http.Executor(new http.HttpClient(url)), capabilities);
    await driver.manage().setTimeouts({ script: 10000 });
    await driver.wait(async () => (await driver.executeScript('return document.readyState')) === 'complete', 10000);
    return { driver, close: () => close(driver) };
  } catch (error) {
    await close(undefined);
    throw error;
  }
}
