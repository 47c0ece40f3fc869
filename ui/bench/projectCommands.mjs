// Times the project commands in the real window, as the page calls them through its DesktopApi,
// on a section with one finalised run, and finds how long a text the window can send and take back.
// Run from ui/ after `bash scripts/build.sh` (it needs build/quarrow_e2e and build/command_scale_bench):
//   GSETTINGS_BACKEND=memory xvfb-run -a -s "-screen 0 1600x1000x24" node bench/projectCommands.mjs \
//     [--rows 20000] [--limits]
// It writes one JSON line of figures per command (or the limits found) on its standard output.
// At 100 000 rows, and with --limits, the window and the native side hold several GB: run it under
// `flock /tmp/quarrow-bigrun.lock`. QUARROW_E2E_BINARY names another test build of the program.
//
// The section's project comes from the native benchmark (command_scale_bench, which writes each
// call's arguments when QUARROW_SCALE_ARGUMENTS_DIR is set); the same texts are handed to the page,
// which reads them into objects and calls each command once. Each call is timed from the call to
// the object answered, with the page's JSON.stringify of the arguments and JSON.parse of the answer
// timed apart; the peak resident sizes of the web process and of the program are taken over the
// call alone (the kernel's peak counters are started again before it). The native benchmark's own
// time for the same call, without the window, is given beside it.
//
// With --limits the window is asked, by trying, for the longest string the page can make, the
// longest JSON.stringify can write and JSON.parse read, and the longest text that passes the bridge
// to the native side and back.
import { spawnSync } from 'node:child_process';
import { closeSync, mkdtempSync, openSync, readSync, rmSync, statSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { binary, inPage, openWindow } from '../e2e/support/window.mjs';
import { JSON_APART, option, peaksOver } from './support.mjs';

const rows = Number(option('--rows', '20000'));
const scaleBench = process.env.QUARROW_SCALE_BENCH ?? join(dirname(binary), 'command_scale_bench');
// The native benchmark's clock, so that the window's answers come at the same moment.
const NOW = '2025-03-04T09:00:00Z';
const MIB = 1024 * 1024;
const GIB = 1024 * MIB;

// Each command as the page calls it: its operation and its arguments in the operation's order.
const CALLS = [
  {
    command: 'finalise_audit_selection',
    operation: 'finaliseSelection',
    keys: ['project', 'runId', 'actor', 'firmPolicyOverride'],
    bench: 'BM_FinaliseAuditSelection',
  },
  {
    command: 'reopen_audit_project',
    operation: 'reopenProject',
    keys: ['project', 'actor', 'reason'],
    bench: 'BM_ReopenAuditProject',
  },
  {
    command: 'update_audit_project_details',
    operation: 'updateProjectDetails',
    keys: ['project', 'details', 'actor'],
    bench: 'BM_UpdateAuditProjectDetails',
  },
  {
    command: 'preview_audit_selection',
    operation: 'createPreview',
    keys: ['project', 'actor'],
    bench: 'BM_PreviewAuditSelection',
  },
];

// ---- handing a text to the page ------------------------------------------------------------

// WebDriver carries a script's arguments at a few MB a second, and Node's strings stop short of a
// GB: the arguments' text goes to the page as a variable of the test build's fixed environment,
// written here as a JSON string, which the page fetches through the bridge and reads. Each command
// has a window of its own, so that one call's peaks are not another's leftover; the program holds
// the variable's text throughout (its resident size before the call counts it).
const VARIABLE = 'QUARROW_BENCH_ARGUMENTS';

function writeEnvironment(argumentsFile, environmentFile) {
  const out = openSync(environmentFile, 'w');
  const input = openSync(argumentsFile, 'r');
  const piece = Buffer.alloc(16 * MIB);
  writeSync(out, `{"${VARIABLE}":"`);
  for (let read; (read = readSync(input, piece, 0, piece.length, null)) > 0; ) {
    // Byte for byte: latin1 keeps every byte of the UTF-8 text as one character.
    writeSync(out, Buffer.from(piece.toString('latin1', 0, read).replace(/["\\]/g, '\\$&'), 'latin1'));
  }
  writeSync(out, '"}');
  closeSync(input);
  closeSync(out);
}

async function handToPage(driver) {
  const answer = await inPage(
    driver,
    `async (variable) => {
      const started = performance.now();
      const text = (await window.__QUARROW_BRIDGE__.invoke('e2e_services', { variable })).value;
      const ms = performance.now() - started;
      window.__quarrowBenchArgs = JSON.parse(text);
      return { chars: text.length, ms };
    }`,
    VARIABLE,
  );
  if (!answer.ok) throw new Error(JSON.stringify(answer.error));
  return answer.value;
}

// ---- the calls -----------------------------------------------------------------------------

/** In-page: one call through the DesktopApi, with the page's own JSON work timed apart. */
const TIMED_CALL = `async (operation, keys) => {
  const api = window.quarrowDesktopApi;
  const args = window.__quarrowBenchArgs;
  window.__quarrowBenchArgs = null;
  const positional = keys.map((key) => args[key]);
  const { value: reply, ...spent } = await (${JSON_APART})(() => api[operation](...positional));
  const issues = reply && Array.isArray(reply.validationIssues) ? reply.validationIssues.length : -1;
  const runs = reply && reply.project ? reply.project.finalisedSnapshots.length : -1;
  return { ...spent, issues, finalisedRuns: runs };
}`;

/** The native benchmark's calls, writing their arguments into `folder`: its time of each call. */
function makeArguments(folder) {
  const result = spawnSync(
    scaleBench,
    ['--benchmark_filter=Audit', '--benchmark_format=json'],
    {
      env: { ...process.env, QUARROW_PROJECT_ROWS: String(rows), QUARROW_SCALE_ARGUMENTS_DIR: folder },
      encoding: 'utf8',
      maxBuffer: 64 * MIB,
      stdio: ['ignore', 'pipe', 'inherit'],
    },
  );
  if (result.status !== 0) throw new Error(`${scaleBench} failed (${result.status ?? result.signal})`);
  const native = new Map();
  for (const run of JSON.parse(result.stdout).benchmarks) native.set(run.name.split('/')[0], run);
  return native;
}

const round = (ms) => Math.round(ms) / 1000;

async function timeCommands() {
  const folder = mkdtempSync(join(tmpdir(), 'quarrow-window-bench-'));
  try {
    const started = Date.now();
    const native = makeArguments(folder);
    console.error(`arguments of ${rows} rows made in ${round(Date.now() - started)} s`);
    for (const { command, operation, keys, bench } of CALLS) {
      const file = join(folder, `${command}.json`);
      const environmentFile = join(folder, 'environment.json');
      writeEnvironment(file, environmentFile);
      const opened = await openWindow({ now: NOW, environmentFile });
      try {
        await opened.driver.manage().setTimeouts({ script: 3600000 });
        // The same text brought back by a command that does nothing else: the bridge's own cost.
        const handed = await handToPage(opened.driver);
        const { value: answer, peaks } = await peaksOver(() => inPage(opened.driver, TIMED_CALL, operation, keys));
        if (!answer.ok) throw new Error(`${command}: ${JSON.stringify(answer.error).slice(0, 400)}`);
        const value = answer.value;
        const jsonMs = value.stringifyMs + value.parseMs;
        console.log(
          JSON.stringify({
            command,
            rows,
            argumentsMB: Math.round(statSync(file).size / 1e5) / 10,
            seconds: round(value.totalMs),
            stringifySeconds: round(value.stringifyMs),
            parseSeconds: round(value.parseMs),
            jsonShare: Math.round((jsonMs / value.totalMs) * 1000) / 1000,
            nativeAndTransferSeconds: round(value.totalMs - jsonMs),
            bridgeTakeBackSeconds: round(handed.ms),
            benchSeconds: Math.round((native.get(bench)?.seconds ?? 0) * 1000) / 1000,
            benchPeakMiB: Math.round((native.get(bench)?.peak_GB ?? 0) * 1024),
            sentChars: value.sentChars,
            answerChars: value.answerChars,
            finalisedRuns: value.finalisedRuns,
            issues: value.issues,
            ...peaks,
          }),
        );
      } finally {
        await opened.close();
        rmSync(environmentFile, { force: true });
      }
    }
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// ---- the limits ----------------------------------------------------------------------------

/**
 * The largest n in [low, high] for which `fits(n)` holds, `fits(low)` known to hold and fits taken
 * to hold below any n that fits; found to within `step`, as one probe of a GB text takes minutes.
 * The top is tried first: past the longest string nothing can fit.
 */
async function largest(what, low, high, fits, step = 1) {
  if (await fits(high)) return high;
  while (high - low > step) {
    const middle = low + Math.floor((high - low) / 2);
    if (await fits(middle)) low = middle;
    else high = middle;
  }
  console.error(`${what}: ${low}`);
  return low;
}

/**
 * Runs `body` in a window of its own; a window that dies on the way counts as a refusal, but one
 * that does not open (the display refused it, say) is tried again and then ends the search.
 */
async function inOwnWindow(body, args = [], environmentFile = undefined) {
  let opened;
  for (let attempt = 0; !opened; attempt += 1) {
    try {
      opened = await openWindow({ now: NOW, environmentFile });
    } catch (error) {
      if (attempt > 0) throw error;
    }
  }
  try {
    await opened.driver.manage().setTimeouts({ script: 1800000 });
    return await inPage(opened.driver, body, ...args);
  } catch (error) {
    return { ok: false, error: `the window failed: ${error.message}` };
  } finally {
    await opened.close();
  }
}

/** A text of `n` characters made in the page. */
const MAKE_STRING = `async (n) => 'x'.repeat(n).length`;

/**
 * JSON.stringify writing a text of `n` characters from a record of many rows of 9 000 characters
 * each, as a project is, and JSON.parse reading it back.
 */
const STRINGIFY_AND_PARSE = `async (n, parseToo) => {
  const row = { text: 'r'.repeat(8970) };
  const each = JSON.stringify(row).length;
  // {"rows":[row,row,…],"tail":"ttt"}: 21 characters besides the rows, their commas and the tail.
  const count = Math.max(0, Math.floor((n - 20) / (each + 1)));
  const record = { rows: new Array(count).fill(row), tail: 't'.repeat(n - 21 - count * each - Math.max(count - 1, 0)) };
  const text = JSON.stringify(record);
  if (text.length !== n) throw new Error('wrote ' + text.length + ' characters, not ' + n);
  if (!parseToo) return n;
  const back = JSON.parse(text);
  return back.rows.length === count ? n : 'read back wrongly';
}`;

/** The bridge carrying `n` characters to the native side (the arguments' text), answered briefly. */
const SEND = `async (n) => {
  const overhead = JSON.stringify({ variable: '' }).length;
  const answer = await window.__QUARROW_BRIDGE__.invoke('e2e_services', { variable: 'v'.repeat(n - overhead) });
  return answer.value === null ? n : 'answered wrongly';
}`;

/** The bridge bringing back an answer of `length` characters (the envelope's text). */
const TAKE_BACK = `async (length) => {
  const answer = await window.__QUARROW_BRIDGE__.invoke('e2e_services', { variable: 'BIG' });
  return answer.value.length === length ? 'ok' : 'answered wrongly';
}`;

/** The environment file whose variable BIG makes the answer's envelope `n` characters long. */
function writeBigEnvironment(folder, n) {
  const envelope = `{"ok":true,"value":{"now":"${NOW}","value":""}}`.length;
  const length = n - envelope;
  const file = join(folder, 'environment.json');
  const fd = openSync(file, 'w');
  writeSync(fd, '{"BIG":"');
  const piece = Buffer.alloc(64 * MIB, 'b');
  for (let left = length; left > 0; left -= piece.length) writeSync(fd, piece, 0, Math.min(left, piece.length));
  writeSync(fd, '"}');
  closeSync(fd);
  return { file, length };
}

async function findLimits() {
  const MAX = 2 ** 32;
  const outcome = (what, n, answer) => {
    console.error(`${what} ${n}: ${answer.ok ? 'yes' : `no (${String(answer.error).slice(0, 200)})`}`);
    return answer.ok && answer.value === n;
  };
  // Each probe in a window of its own: a refusal may take the web process down with it.
  const probe = (body, what, ...rest) => async (n) => outcome(what, n, await inOwnWindow(body, [n, ...rest]));
  // Garbage strings of GBs outrun the collector: each probe's string has a window of its own, and
  // the engine's stated bound (2^31 - 1 characters) is tried first.
  const bound = 2 ** 31 - 1;
  const string =
    (await probe(MAKE_STRING, 'string')(bound)) && !(await probe(MAKE_STRING, 'string')(bound + 1))
      ? bound
      : await largest('string', 1, MAX, probe(MAKE_STRING, 'string'));
  const stringify = await largest('stringify', GIB, string, probe(STRINGIFY_AND_PARSE, 'stringify', false), MIB);
  const parse = await largest('stringify and parse', GIB, stringify, probe(STRINGIFY_AND_PARSE, 'parse', true), MIB);
  const send = await largest('send', GIB, parse, probe(SEND, 'send'), MIB);
  const folder = mkdtempSync(join(tmpdir(), 'quarrow-window-limits-'));
  let takeBack;
  try {
    takeBack = await largest('take back', GIB, parse, async (n) => {
      const { file, length } = writeBigEnvironment(folder, n);
      const answer = await inOwnWindow(TAKE_BACK, [length], file);
      rmSync(file, { force: true });
      return outcome('take back', n, { ...answer, value: answer.ok && answer.value === 'ok' ? n : answer.value });
    }, MIB);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
  console.log(
    JSON.stringify({
      longestStringChars: string,
      stringifyChars: stringify,
      parseChars: parse,
      sendChars: send,
      takeBackChars: takeBack,
    }),
  );
}

await (process.argv.includes('--limits') ? findLimits() : timeCommands());
