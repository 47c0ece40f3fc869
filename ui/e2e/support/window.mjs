// Opens the test build of the program (the same shell and commands, with file dialogs answered
// from a script) in a real window driven through WebKitWebDriver. Every e2e file starts its own.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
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
 * The state letter and start time of process `pid` from /proc, or null when there is no such
 * process. The name in the line may hold spaces and parentheses, so the fields are read after
 * its last ')'.
 */
function processStatus(pid) {
  let line;
  try {
    line = readFileSync(`/proc/${pid}/stat`, 'utf8');
  } catch {
    return null;
  }
  const fields = line.slice(line.lastIndexOf(')') + 2).split(' ');
  return { state: fields[0], parent: Number(fields[1]), started: fields[19] };
}

/** Whether the process `pid` runs: it is there and not a zombie waiting to be reaped. */
export function processAlive(pid) {
  const status = processStatus(pid);
  return status !== null && status.state !== 'Z';
}

/** The program WebKitWebDriver (`driverPid`) started: its child running `binary`, or null. */
function findProgram(driverPid) {
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const status = processStatus(name);
    if (status === null || status.parent !== driverPid) continue;
    let command;
    try {
      command = readFileSync(`/proc/${name}/cmdline`, 'utf8').split('\0')[0];
    } catch {
      continue;
    }
    if (command === binary) return { pid: Number(name), started: status.started };
  }
  return null;
}

/**
 * Whether the program is still running: its process is there, the same one (a number used again
 * starts at another time), and not a zombie waiting to be reaped.
 */
function stillRunning(program) {
  const status = processStatus(program.pid);
  return status !== null && status.started === program.started && status.state !== 'Z';
}

/** The program each open session drives, by its driver. */
const programs = new WeakMap();

function programOf(driver) {
  const program = programs.get(driver);
  if (program === undefined) throw new Error('not a driver of openWindow');
  return program;
}

/** Whether the program that `driver` drives still runs: false once its window has closed. */
export function programRunning(driver) {
  return stillRunning(programOf(driver));
}

/** Resolves once the program that `driver` drives has ended; rejects after `timeout` ms. */
export async function waitForProgramExit(driver, timeout = 10000) {
  const program = programOf(driver);
  const deadline = Date.now() + timeout;
  while (stillRunning(program)) {
    if (Date.now() >= deadline) throw new Error(`the program (process ${program.pid}) still runs after ${timeout} ms`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

/**
 * Awaits `action` (a promise of a WebDriver call, or a function giving one) by which the window may
 * close, such as a click on a button that calls closeWindow(). The session loses the window midway
 * and the call may fail for that: its error is dropped when the program ends within `timeout` ms,
 * and thrown when the program still runs. Resolves with the call's value, or undefined.
 */
export async function closingBy(driver, action, timeout = 10000) {
  try {
    return await (typeof action === 'function' ? action() : action);
  } catch (error) {
    try {
      await waitForProgramExit(driver, timeout);
    } catch {
      throw error;
    }
    return undefined;
  }
}

/**
 * Asks the window to close as the window manager's close button does, through the page's bridge
 * (the test build's e2e_close_window). The page is asked first and may keep the window open; this
 * resolves once the request is made, without waiting for the page's answer. Then
 * programRunning / waitForProgramExit tell what the page decided.
 */
export async function askToClose(driver) {
  const answer = await closingBy(driver, () =>
    inPage(driver, `() => window.__QUARROW_BRIDGE__.invoke('e2e_close_window', {})`),
  );
  if (answer !== undefined && !answer.ok) {
    throw new Error(`e2e_close_window was refused: ${JSON.stringify(answer.error)}`);
  }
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
 * variables too long for one of Node's strings), `now` the stopped clock, `storeRoot` (when
 * given) the folder outside which the commands may touch no file, and `bridge` (when given) the
 * transport of the page's calls ('script': WebKit's script messages), `args` more of the test
 * build's options.
 * Resolves with { driver, close }; `close()` ends the session and the driver, quietly also once
 * the window has closed.
 */
export async function openWindow({
  dialogs = [],
  environment = {},
  environmentFile = undefined,
  now = '2025-02-28T10:15:00+02:00',
  storeRoot = undefined,
  bridge = undefined,
  args = [],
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
  let driver;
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
          ...(bridge === undefined ? [] : [`--bridge=${bridge}`]),
          ...args,
        ],
      },
    });
    driver = await WebDriver.createSession(new http.Executor(new http.HttpClient(url)), capabilities);
    await driver.manage().setTimeouts({ script: 10000 });
    // A page loaded again meanwhile (a slow start that a short silence limit takes for a stuck
    // page) answers nothing for a moment: asked again, not failed.
    const readyState = () => driver.executeScript('return document.readyState').catch(() => null);
    await driver.wait(async () => (await readyState()) === 'complete', 10000);
    // The session (made in the background: createSession does not wait for it) has started the program.
    const program = findProgram(driverProcess.pid);
    if (program === null) throw new Error(`WebKitWebDriver started no ${binary}`);
    programs.set(driver, program);
    return { driver, close: () => close(driver) };
  } catch (error) {
    await close(driver);
    throw error;
  }
}
