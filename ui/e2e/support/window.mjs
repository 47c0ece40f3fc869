// Opens the test build of the program (the same shell and commands, with file dialogs answered
// from a script) in a real window driven through WebKitWebDriver. Every e2e file starts its own.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { basename, join, resolve } from 'node:path';
import { Capabilities, WebDriver } from 'selenium-webdriver';
import { WebDriverError } from 'selenium-webdriver/lib/error.js';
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
 * The state letter, parent and start time of process `pid` from /proc, or null when there is no
 * such process. The name in the line may hold spaces and parentheses, so the fields are read after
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

/** Every process there is now: its number, parent and start time. */
function allProcesses() {
  const found = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const status = processStatus(name);
    if (status !== null) found.push({ pid: Number(name), parent: status.parent, started: status.started });
  }
  return found;
}

/** The processes under `pid`: its children, theirs and so on, as they are now. */
function descendantsOf(pid) {
  const everyone = allProcesses();
  const found = [];
  for (let parents = new Set([pid]); parents.size > 0; ) {
    const children = everyone.filter((one) => parents.has(one.parent));
    found.push(...children);
    parents = new Set(children.map((child) => child.pid));
  }
  return found;
}

/** The program WebKitWebDriver (`driverPid`) started: its child running `binary`, or null. */
function findProgram(driverPid) {
  for (const child of allProcesses()) {
    if (child.parent !== driverPid) continue;
    let command;
    try {
      command = readFileSync(`/proc/${child.pid}/cmdline`, 'utf8').split('\0')[0];
    } catch {
      continue;
    }
    if (command === binary) return { pid: child.pid, started: child.started };
  }
  return null;
}

/**
 * Whether a process noted earlier (number and start time) still runs: its number is there, the
 * same process (a number used again starts at another time), and not a zombie waiting to be reaped.
 */
function stillRunning(noted) {
  const status = processStatus(noted.pid);
  return status !== null && status.started === noted.started && status.state !== 'Z';
}

/** Sends `signal` to a noted process that still runs, and never to one that took its number since. */
function signalIfRunning(noted, signal) {
  if (!stillRunning(noted)) return;
  try {
    process.kill(noted.pid, signal);
  } catch {
    // it ended meanwhile
  }
}

const pause = (ms) => new Promise((done) => setTimeout(done, ms));

/** Resolves true once none of `noted` runs, or false after `timeout` ms. */
async function allEnded(noted, timeout) {
  for (const deadline = Date.now() + timeout; noted.some(stillRunning); await pause(50)) {
    if (Date.now() >= deadline) return false;
  }
  return true;
}

/**
 * Every window opened here and not yet closed: its driver, the program (once found) and how the
 * driver ended (once it has). A test that fails, a file that ends without closing its window, a
 * driver that dies midway: each must still end the program, by its own process number, or the
 * program lives on after the test and the suite waits on it.
 */
const sessions = new Set();

/** Every process behind `session` that may still run: the driver, the program and their children. */
function processesOf(session) {
  // A number's children are read only while it is still the noted process: a number used again
  // belongs to someone else's.
  const withChildren = (noted) => (stillRunning(noted) ? [noted, ...descendantsOf(noted.pid)] : []);
  const noted = [...withChildren(session.driver), ...(session.program === null ? [] : withChildren(session.program))];
  return noted.filter(
    (one, index) => stillRunning(one) && noted.findIndex((other) => other.pid === one.pid) === index,
  );
}

/** At once and without waiting, for a file whose process ends with windows still open. */
function killAllNow() {
  for (const session of sessions) for (const noted of processesOf(session)) signalIfRunning(noted, 'SIGKILL');
  sessions.clear();
}

process.on('exit', killAllNow);
// The runner ends a file past its time limit with SIGTERM, and a terminal's interrupt reaches the
// file as SIGINT; the programs go first, then the signal is raised again to end the file as it would have.
for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) {
  process.once(signal, () => {
    killAllNow();
    process.kill(process.pid, signal);
  });
}

/**
 * Ends the window of `session`: asks the driver to quit (not waiting on one that no longer answers),
 * then ends, first asked and then forced, the driver and whatever it started that still runs.
 * Rejects, once all has ended, when the driver had ended on its own before, saying how.
 */
async function endSession(session, driver) {
  // Noted while the driver runs: once it has gone, what it started is no longer known as its own.
  session.program ??= findProgram(session.driver.pid);
  const lost = !stillRunning(session.driver);
  const started = processesOf(session);
  if (driver && !lost && (await Promise.race([driver.quit().then(() => true, () => false), pause(10000)]))) {
    // A quit session closes the program itself: a moment is given for that.
    await allEnded(started.filter((noted) => noted !== session.driver), 5000);
  }
  for (const noted of started) signalIfRunning(noted, 'SIGTERM');
  if (!(await allEnded(started, 5000))) {
    for (const noted of started) signalIfRunning(noted, 'SIGKILL');
    await allEnded(started, 5000);
  }
  sessions.delete(session);
  const left = started.filter(stillRunning);
  if (left.length > 0) throw new Error(`processes ${left.map((one) => one.pid).join(', ')} still run after SIGKILL`);
  if (lost) {
    await session.driverExit;
    throw new Error(
      `WebKitWebDriver (process ${session.driver.pid}) had ended ${session.driverEnded} before the window was closed`,
    );
  }
}

/**
 * Sends the session's commands to the driver. A command that fails for want of any answer while
 * the driver has ended says so, rather than failing with the empty or garbled error the broken
 * connection gives.
 */
class DriverExecutor extends http.Executor {
  constructor(client, session) {
    super(client);
    this.session = session;
  }

  async execute(command) {
    try {
      return await super.execute(command);
    } catch (error) {
      // The driver's own answers (no such element, a stale one…) carry a code of their own.
      const unanswered = !(error instanceof WebDriverError) || error.name === 'WebDriverError';
      if (unanswered && (await Promise.race([this.session.driverExit, pause(200)]))) {
        throw new Error(
          `WebKitWebDriver (process ${this.session.driver.pid}) ended ${this.session.driverEnded} during ${command.getName()}`,
          { cause: error },
        );
      }
      throw error;
    }
  }
}

/** The session behind each open window, by its driver. */
const sessionsByDriver = new WeakMap();

function programOf(driver) {
  const session = sessionsByDriver.get(driver);
  if (session === undefined) throw new Error('not a driver of openWindow');
  return session.program;
}

/**
 * The processes behind the window that `driver` drives, as they are now: the driver's and the
 * program's process numbers, and the program's own children (its web processes).
 */
export function windowProcesses(driver) {
  const session = sessionsByDriver.get(driver);
  if (session === undefined) throw new Error('not a driver of openWindow');
  return {
    driver: session.driver.pid,
    program: session.program.pid,
    children: descendantsOf(session.program.pid).map((child) => child.pid),
  };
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

/** The folder named after the running test file, under $QUARROW_E2E_SCREENS or build/e2e-screens. */
export function screensFolder() {
  const root = process.env.QUARROW_E2E_SCREENS ?? new URL('../../../build/e2e-screens', import.meta.url).pathname;
  return join(resolve(root), basename(process.argv[1] ?? 'e2e', '.test.mjs'));
}

/**
 * Saves what the window shows as `<name>.png`, in a folder named after the running test file,
 * under $QUARROW_E2E_SCREENS or build/e2e-screens; answers the file's path. For looking at, not
 * for comparing: nothing here is checked in.
 */
export async function screenshot(driver, name) {
  const folder = screensFolder();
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
 * Resolves with { driver, close }; `close()` ends the session, the driver and every process they
 * started, quietly also once the window has closed, and rejects (after ending all) when the driver
 * had ended on its own midway.
 */
export async function openWindow({
  dialogs = [],
  environment = {},
  environmentFile = undefined,
  now = '2025-02-28T10:15:00+02:00',
  storeRoot = undefined,
  bridge = undefined,
  args = [],
  // An X display of the window's own (see privateScreen), rather than the runner's.
  display = undefined,
} = {}) {
  const scratch = mkdtempSync(join(tmpdir(), 'quarrow-e2e-'));
  const script = join(scratch, 'dialogs.json');
  writeFileSync(script, JSON.stringify(dialogs));
  if (environmentFile === undefined) {
    environmentFile = join(scratch, 'environment.json');
    writeFileSync(environmentFile, JSON.stringify(environment));
  }

  const port = await freePort();
  // The driver and the program it starts write into pipes of this file's process, never into the
  // runner's: the runner reads a file's output to its end, and a program outliving its driver
  // would hold that open. Unreferenced, they keep no file from ending.
  const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`], {
    stdio: ['ignore', 'pipe', 'pipe'],
    env: display === undefined ? process.env : { ...process.env, DISPLAY: display },
  });
  if (driverProcess.pid === undefined) {
    const failed = await new Promise((reported) => driverProcess.once('error', reported));
    throw new Error(`WebKitWebDriver could not be started: ${failed.message}`);
  }
  for (const output of [driverProcess.stdout, driverProcess.stderr]) {
    output.on('data', (chunk) => process.stderr.write(chunk));
    output.unref();
  }
  driverProcess.unref();
  const session = {
    driver: { pid: driverProcess.pid, started: processStatus(driverProcess.pid)?.started },
    program: null,
    driverEnded: null,
    driverExit: null,
  };
  session.driverExit = new Promise((ended) =>
    driverProcess.once('exit', (code, signal) => {
      session.driverEnded = signal === null ? `with exit status ${code}` : `by ${signal}`;
      ended(true);
    }),
  );
  sessions.add(session);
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
    driver = await WebDriver.createSession(new DriverExecutor(new http.HttpClient(url), session), capabilities);
    // The session is made in the background (createSession does not wait for it); once it is,
    // the program runs, and is noted at once, before anything else can go wrong.
    await driver.getSession();
    session.program = findProgram(session.driver.pid);
    if (session.program === null) throw new Error(`WebKitWebDriver started no ${binary}`);
    sessionsByDriver.set(driver, session);
    await driver.manage().setTimeouts({ script: 10000 });
    // A page loaded again meanwhile (a slow start that a short silence limit takes for a stuck
    // page) answers nothing for a moment: asked again, not failed.
    const readyState = () => driver.executeScript('return document.readyState').catch(() => null);
    await driver.wait(async () => (await readyState()) === 'complete', 10000);
    // Closed once: a second close (a test's own, then its file's hook) waits on the first, and
    // leaves saying what went wrong to it.
    let closing;
    const close = () => (closing === undefined ? (closing = endSession(session, driver)) : closing.catch(() => {}));
    return { driver, close };
  } catch (error) {
    await endSession(session, driver).catch(() => {});
    throw error;
  }
}
